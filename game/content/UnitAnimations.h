#pragma once
// The units' animation clips as the rules need them: durations and the moments at which the
// clips call back into the code.
#include <memory>

#include "engine/AnimatorController.h"

namespace game {

struct UnitAnimations {
    // The hero's strike and slash: the spear lands, then the clip ends.
    static constexpr float HERO_ATTACK_DURATION = 0.4f;
    static constexpr float HERO_ATTACK_IMPACT = 0.2f;
    static constexpr float HERO_BLOCK_DURATION = 0.3f;
    static constexpr float HERO_DIE_DURATION = 1.0f;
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
