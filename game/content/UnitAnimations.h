#pragma once
// The units' animation clips as the rules need them: durations, the moments at which the clips
// call back into the code, and the motion of each unit's figure.
//
// Every unit draws its body on a child object named FIGURE; the clips move only that child
// (and the parts under it), never the unit's own transform, which the rules tween from cell to
// cell. Facing is the unit's scale x, so "forward" is the figure's local +x.
#include <memory>

#include "engine/AnimatorController.h"

namespace game {

struct UnitAnimations {
    // The child that carries the unit's pictures.
    static constexpr const char* FIGURE = "Figure";
    // The hero's parts under the figure.
    static constexpr const char* HERO_SPEAR = "Spear";
    static constexpr const char* HERO_GUARD_FLASH = "GuardFlash";
    // The event at the start of the block clips that sounds the shield.
    static constexpr const char* HERO_BLOCK_SOUND = "BlockSound";

    // The hero's strike and slash: the spear lands, then the clip ends.
    static constexpr float HERO_ATTACK_DURATION = 0.4f;
    static constexpr float HERO_ATTACK_IMPACT = 0.2f;
    static constexpr float HERO_BLOCK_DURATION = 0.3f;
    static constexpr float HERO_DIE_DURATION = 1.0f;
    static constexpr float HERO_RESURRECT_DURATION = 1.0f;
    static constexpr float HERO_RESURRECT_HEAL = 0.5f;
    static constexpr float HERO_VANISH_DURATION = 0.5f;
    static constexpr float HERO_VANISH_EXPLOSION = 0.3f;

    static constexpr float MINOTAUR_ATTACK_DURATION = 0.5f;
    static constexpr float MINOTAUR_ATTACK_IMPACT = 0.3f;
    static constexpr float JUMP_DURATION = 0.3f;

    static constexpr float SKELETON_ATTACK_DURATION = 0.5f;
    static constexpr float SKELETON_ATTACK_SHOOT = 0.3f;
    static constexpr float SKELETON_VANISH_DURATION = 0.6f;
    static constexpr float SKELETON_VANISH_REAPPEAR = 0.3f;

    static constexpr float ENEMY_DIE_DURATION = 0.8f;

    // The hero's abilities: each clip calls the rules at its moment.
    static constexpr float HERO_THROW_DURATION = 0.45f;
    static constexpr float HERO_THROW_RELEASE = 0.2f;
    static constexpr float HERO_BASH_DURATION = 0.4f;
    static constexpr float HERO_BASH_IMPACT = 0.15f;
    static constexpr float HERO_JUDGMENT_DURATION = 0.5f;
    static constexpr float HERO_JUDGMENT_CAST = 0.25f;
    static constexpr float HERO_RECALL_DURATION = 0.5f;
    static constexpr float HERO_RECALL_CATCH = 0.3f;
    static constexpr float HERO_ICEMAGE_RETURN_DURATION = 0.4f;
    static constexpr float HERO_ICEMAGE_RETURN_CATCH = 0.2f;

    static constexpr float HERO_TELEPORT_DURATION = 0.4f;
    static constexpr float HERO_TELEPORT_MOMENT = 0.2f;

    static constexpr float DEMON_ATTACK_DURATION = 0.5f;
    static constexpr float DEMON_ATTACK_SHOOT = 0.3f;
    static constexpr float DEMON_VANISH_DURATION = 0.3f;
    static constexpr float DEMON_VANISH_MOMENT = 0.1f;
    static constexpr float DEMON_DIE_DURATION = 0.8f;

    static constexpr float ORK_THROW_DURATION = 0.5f;
    static constexpr float ORK_THROW_RELEASE = 0.25f;

    static std::shared_ptr<const engine::AnimatorController> Hero();
    static std::shared_ptr<const engine::AnimatorController> Minotaur();
    static std::shared_ptr<const engine::AnimatorController> Skeleton();
    static std::shared_ptr<const engine::AnimatorController> Demon();
    static std::shared_ptr<const engine::AnimatorController> Ork();
};

} // namespace game
