#include "game/content/UnitAnimations.h"

#include <string>

namespace game {

using engine::AnimationClip;
using engine::AnimatorBool;
using engine::AnimatorController;

namespace {

const char* const DIRECTION_WORDS[] = {"Straight", "Up", "Down", "UpForward", "DownForward"};

// One clip per direction word, each played by the trigger of the same name.
void AddDirectional(AnimatorController& c, const std::string& type, float duration,
                    const std::vector<engine::AnimationEvent>& events) {
    for (const char* word : DIRECTION_WORDS) {
        const std::string name = type + word;
        c.AddClip({.name = name, .duration = duration, .events = events});
        c.AddTrigger(name, name);
    }
}

void AddOneShot(AnimatorController& c, const std::string& name, float duration,
                std::vector<engine::AnimationEvent> events = {}, bool holdAtEnd = false) {
    c.AddClip({.name = name, .duration = duration, .events = std::move(events), .holdAtEnd = holdAtEnd});
    c.AddTrigger(name, name);
}

} // namespace

std::shared_ptr<const AnimatorController> UnitAnimations::Hero() {
    static const auto controller = [] {
        auto c = std::make_shared<AnimatorController>();
        c->AddClip({.name = "Idle", .duration = 1.0f, .loop = true});
        c->AddClip({.name = "IdleSpear", .duration = 1.0f, .loop = true});
        c->SetDefaultClip("Idle");
        c->AddBool({.name = "HoldingSpear", .clipWhenTrue = "IdleSpear", .clipWhenFalse = "Idle", .interrupts = false});
        const std::vector<engine::AnimationEvent> strike{{HERO_ATTACK_IMPACT, "SpearStraightHit"},
                                                         {HERO_ATTACK_DURATION, "FinishedAttack"}};
        AddDirectional(*c, "Attack", HERO_ATTACK_DURATION, strike);
        AddDirectional(*c, "Slash", HERO_ATTACK_DURATION, strike);
        AddDirectional(*c, "Block", HERO_BLOCK_DURATION, {});
        AddOneShot(*c, "Die", HERO_DIE_DURATION, {}, true);
        AddOneShot(*c, "Vanish", HERO_VANISH_DURATION, {{HERO_VANISH_EXPLOSION, "VanishExplosion"}}, true);
        AddOneShot(*c, "Teleport", HERO_TELEPORT_DURATION, {{HERO_TELEPORT_MOMENT, "Teleport"}});
        c->Validate();
        return std::shared_ptr<const AnimatorController>(c);
    }();
    return controller;
}

std::shared_ptr<const AnimatorController> UnitAnimations::Minotaur() {
    static const auto controller = [] {
        auto c = std::make_shared<AnimatorController>();
        c->AddClip({.name = "Idle", .duration = 1.0f, .loop = true});
        c->AddClip({.name = "StunnedIdle", .duration = 1.0f, .loop = true});
        c->AddBool({.name = "Stunned", .clipWhenTrue = "StunnedIdle", .clipWhenFalse = "Idle"});
        AddDirectional(*c, "Attack", MINOTAUR_ATTACK_DURATION,
                       {{MINOTAUR_ATTACK_IMPACT, "Hit"}, {MINOTAUR_ATTACK_DURATION, "FinishAttack"}});
        AddOneShot(*c, "Jump", JUMP_DURATION);
        AddOneShot(*c, "Die", ENEMY_DIE_DURATION, {}, true);
        c->Validate();
        return std::shared_ptr<const AnimatorController>(c);
    }();
    return controller;
}

std::shared_ptr<const AnimatorController> UnitAnimations::Skeleton() {
    static const auto controller = [] {
        auto c = std::make_shared<AnimatorController>();
        c->AddClip({.name = "Idle", .duration = 1.0f, .loop = true});
        c->AddClip({.name = "StunnedIdle", .duration = 1.0f, .loop = true});
        c->AddBool({.name = "Stunned", .clipWhenTrue = "StunnedIdle", .clipWhenFalse = "Idle"});
        AddOneShot(*c, "Attack", SKELETON_ATTACK_DURATION, {{SKELETON_ATTACK_SHOOT, "Shoot"}});
        AddOneShot(*c, "Vanish", SKELETON_VANISH_DURATION,
                   {{SKELETON_VANISH_REAPPEAR, "SkeletonMoveToHex"}, {SKELETON_VANISH_DURATION, "SkeletonFinishedMove"}});
        AddOneShot(*c, "Die", ENEMY_DIE_DURATION, {}, true);
        c->Validate();
        return std::shared_ptr<const AnimatorController>(c);
    }();
    return controller;
}

std::shared_ptr<const AnimatorController> UnitAnimations::Demon() {
    static const auto controller = [] {
        auto c = std::make_shared<AnimatorController>();
        c->AddClip({.name = "Idle", .duration = 1.0f, .loop = true});
        c->AddClip({.name = "StunnedIdle", .duration = 1.0f, .loop = true});
        c->AddBool({.name = "Stunned", .clipWhenTrue = "StunnedIdle", .clipWhenFalse = "Idle"});
        AddDirectional(*c, "Attack", DEMON_ATTACK_DURATION, {{DEMON_ATTACK_SHOOT, "Shoot"}});
        AddOneShot(*c, "VanishIn", DEMON_VANISH_DURATION, {{DEMON_VANISH_MOMENT, "Vanish"}});
        AddOneShot(*c, "Die", DEMON_DIE_DURATION, {{DEMON_DIE_DURATION, "DieVanish"}}, true);
        c->Validate();
        return std::shared_ptr<const AnimatorController>(c);
    }();
    return controller;
}

std::shared_ptr<const AnimatorController> UnitAnimations::Ork() {
    static const auto controller = [] {
        auto c = std::make_shared<AnimatorController>();
        c->AddClip({.name = "Idle", .duration = 1.0f, .loop = true});
        c->AddClip({.name = "StunnedIdle", .duration = 1.0f, .loop = true});
        c->AddBool({.name = "Stunned", .clipWhenTrue = "StunnedIdle", .clipWhenFalse = "Idle"});
        AddDirectional(*c, "Attack", ORK_THROW_DURATION, {{ORK_THROW_RELEASE, "Shoot"}});
        AddOneShot(*c, "Jump", JUMP_DURATION);
        AddOneShot(*c, "Die", ENEMY_DIE_DURATION, {}, true);
        c->Validate();
        return std::shared_ptr<const AnimatorController>(c);
    }();
    return controller;
}

} // namespace game
