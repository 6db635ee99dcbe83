#pragma once
// With no monster left the hero teleports to any walkable cell instead of hopping.
#include "engine/Object.h"
#include "engine/Component.h"
#include "engine/audio/AudioClip.h"

namespace game {

class Hex;
class Player;

class Freewalk : public engine::Component {
public:
    engine::AudioClipPtr TeleportClip;

    // Animation event of the hero's teleport.
    void Teleport();

    Hex* SelectedHex() const { return _selectedHex; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    // Cells live as long as the scene.
    Hex* _selectedHex = nullptr;
    engine::Ref<Player> _player;
};

} // namespace game
