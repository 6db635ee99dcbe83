#pragma once
// The Ork: while it holds a bomb it throws it onto a free cell next to the hero, up to three
// steps away; it then needs three hero turns to take up a new one and keeps its distance.
#include "engine/Object.h"
#include "engine/Event.h"
#include "engine/audio/AudioClip.h"
#include "game/enemies/BaseEnemy.h"

namespace engine {
class SpriteRenderer;
}

namespace game {

class Ork : public BaseEnemy {
public:
    bool HoldingBomb = true;
    // Hero turns counted since the last throw.
    int TurnsSinceThrow = 0;
    engine::Ref<engine::SpriteRenderer> HandBomb;
    engine::AudioClipPtr ThrowClip;

    void GatherAttackHexes() override;
    void CalculatePaths() override;
    void Attack() override;
    void FindPath() override;
    void BomberFindPath(bool excludePlayerAttackHexes);
    void OnPlayerTurn();
    // Animation event of the throw.
    void Shoot();

    Hex* BombTarget() const { return _bombTarget; }

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    // Cells live as long as the scene.
    Hex* _bombTarget = nullptr;
    engine::EventToken _playerTurnToken = 0;
    bool _listening = false;
};

} // namespace game
