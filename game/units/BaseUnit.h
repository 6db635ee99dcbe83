#pragma once
// What the hero and the monsters share: animator, facing, directional animation names, hit
// sounds and the four attack-cell patterns.
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/audio/AudioClip.h"
#include "game/turn/Common.h"
#include "game/units/FieldItem.h"

namespace engine {
class Animator;
}

namespace game {

class BaseUnit : public FieldItem {
public:
    // On the unit's own object.
    engine::Animator* Animator = nullptr;
    game::Common Common;
    // Cells live as long as the scene.
    Hex* HexToMoveTo = nullptr;
    std::vector<engine::AudioClipPtr> HitSounds;

    void BaseUnitInit();
    // Faces the picture from one position towards another (scale x of -1 looks left).
    void ChangeDirection(engine::Vec2 from, engine::Vec2 to);
    static std::string ChooseAnimDirection(engine::Vec2 from, engine::Vec2 to, PlayerAnimType animType);
    void PlayHitSound();
    void SetTrigger(const std::string& name);

    // Attack patterns around the unit's own cell.
    std::vector<Hex*> MinotaurAttackHexs() const;
    std::vector<Hex*> SkeletonAttackHexes() const;
    std::vector<Hex*> DemonAttackHexes() const;
    std::vector<Hex*> OrkAttackHexes() const;

protected:
    int _hitSoundIndex = 0;

private:
    // The six straight lines from the adjacent ring outwards: the second to fifth cells out.
    std::vector<Hex*> LineHexes() const;
};

} // namespace game
