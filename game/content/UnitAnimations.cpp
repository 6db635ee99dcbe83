#include "game/content/UnitAnimations.h"

#include <string>
#include <utility>
#include <vector>

namespace game {

using engine::AnimatedProperty;
using engine::AnimationClip;
using engine::AnimationCurve;
using engine::AnimationEvent;
using engine::AnimatorBool;
using engine::AnimatorController;
using engine::CurveInterpolation;
using engine::CurveKey;

namespace {

using Curves = std::vector<AnimationCurve>;
using Keys = std::vector<CurveKey>;

// The five directions the rules name a directional clip after, as a unit vector in the figure's
// own frame (forward is +x: the unit faces its target before it strikes).
struct Direction {
    const char* word;
    float x, y;
};
constexpr Direction DIRECTIONS[] = {
    {"Straight", 1.0f, 0.0f}, {"Up", 0.0f, 1.0f}, {"Down", 0.0f, -1.0f},
    {"UpForward", 0.866f, 0.5f}, {"DownForward", 0.866f, -0.5f},
};

AnimationCurve On(std::string path, AnimatedProperty property, Keys keys,
                  CurveInterpolation interpolation = CurveInterpolation::Smooth) {
    return {.path = std::move(path), .property = property, .keys = std::move(keys), .interpolation = interpolation};
}
AnimationCurve Figure(AnimatedProperty property, Keys keys, CurveInterpolation interpolation = CurveInterpolation::Smooth) {
    return On(UnitAnimations::FIGURE, property, std::move(keys), interpolation);
}
std::string Part(const char* name) { return std::string(UnitAnimations::FIGURE) + "/" + name; }

// Keys scaled by a factor (the x or y share of a lunge).
Keys Along(const Keys& keys, float factor) {
    Keys out = keys;
    for (CurveKey& k : out) k.value *= factor;
    return out;
}

// A move of the figure along a direction: the keys give the distance forward at each time.
// The lean turns the figure's top towards the move (clockwise for forward), more for a
// sideways move than for one straight up or down.
Curves Lunge(const Direction& d, const Keys& distance, const Keys& lean) {
    Curves c{Figure(AnimatedProperty::OffsetX, Along(distance, d.x))};
    if (d.y != 0.0f) c.push_back(Figure(AnimatedProperty::OffsetY, Along(distance, d.y)));
    c.push_back(Figure(AnimatedProperty::Rotation, Along(lean, -(0.4f + 0.6f * d.x))));
    return c;
}

Curves Join(Curves a, const Curves& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A slow rise and fall of the chest: a little taller and narrower half way, at rest at the ends.
Curves Breathing(float period, float depth) {
    return {Figure(AnimatedProperty::ScaleY, {{0.0f, 1.0f}, {period / 2.0f, 1.0f + depth}, {period, 1.0f}}),
            Figure(AnimatedProperty::ScaleX, {{0.0f, 1.0f}, {period / 2.0f, 1.0f - depth / 2.0f}, {period, 1.0f}})};
}

// Dazed: the figure rocks from side to side and sways.
Curves Wobble(float period) {
    return {Figure(AnimatedProperty::Rotation,
                   {{0.0f, 0.0f}, {period * 0.25f, 9.0f}, {period * 0.75f, -9.0f}, {period, 0.0f}}),
            Figure(AnimatedProperty::OffsetX,
                   {{0.0f, 0.0f}, {period * 0.25f, -0.04f}, {period * 0.75f, 0.04f}, {period, 0.0f}})};
}

// Squash on take-off, stretch in the air, squash on landing: the rules' tween draws the arc.
Curves Hop(float d) {
    return {Figure(AnimatedProperty::ScaleY, {{0.0f, 1.0f}, {d * 0.12f, 0.82f}, {d * 0.4f, 1.14f}, {d * 0.8f, 1.0f},
                                              {d * 0.92f, 0.88f}, {d, 1.0f}}),
            Figure(AnimatedProperty::ScaleX, {{0.0f, 1.0f}, {d * 0.12f, 1.14f}, {d * 0.4f, 0.9f}, {d * 0.8f, 1.0f},
                                              {d * 0.92f, 1.1f}, {d, 1.0f}})};
}

// Topples backwards, sinks into the cell and shrinks away: nothing of the unit stays in view
// (the parts under the figure go with it).
Curves Fall(float d) {
    return {Figure(AnimatedProperty::Rotation, {{0.0f, 0.0f}, {d * 0.1f, -8.0f}, {d * 0.5f, 85.0f}}),
            Figure(AnimatedProperty::OffsetY, {{0.0f, 0.0f}, {d * 0.5f, -0.12f}, {d, -0.45f}}),
            Figure(AnimatedProperty::Alpha, {{0.0f, 1.0f}, {d * 0.4f, 1.0f}, {d, 0.0f}}),
            Figure(AnimatedProperty::ScaleX, {{0.0f, 1.0f}, {d * 0.6f, 1.0f}, {d, 0.0f}}),
            Figure(AnimatedProperty::ScaleY, {{0.0f, 1.0f}, {d * 0.6f, 1.0f}, {d, 0.0f}})};
}

void AddLoop(AnimatorController& c, const std::string& name, float duration, Curves curves) {
    c.AddClip({.name = name, .duration = duration, .loop = true, .curves = std::move(curves)});
}

void AddOneShot(AnimatorController& c, const std::string& name, float duration, std::vector<AnimationEvent> events,
                Curves curves, bool holdAtEnd = false) {
    c.AddClip({.name = name, .duration = duration, .events = std::move(events), .holdAtEnd = holdAtEnd,
               .curves = std::move(curves)});
    c.AddTrigger(name, name);
}

// One clip per direction word, each played by the trigger of the same name.
template <class MakeCurves>
void AddDirectional(AnimatorController& c, const std::string& type, float duration,
                    const std::vector<AnimationEvent>& events, MakeCurves curvesFor) {
    for (const Direction& d : DIRECTIONS) AddOneShot(c, type + d.word, duration, events, curvesFor(d));
}

void AddStunnable(AnimatorController& c, float breathPeriod, float breathDepth) {
    AddLoop(c, "Idle", breathPeriod, Breathing(breathPeriod, breathDepth));
    AddLoop(c, "StunnedIdle", 1.0f, Wobble(1.0f));
    c.AddBool({.name = "Stunned", .clipWhenTrue = "StunnedIdle", .clipWhenFalse = "Idle"});
}

std::shared_ptr<const AnimatorController> Finish(std::shared_ptr<AnimatorController> c) {
    c->Validate();
    return c;
}

} // namespace

std::shared_ptr<const AnimatorController> UnitAnimations::Hero() {
    static const auto controller = [] {
        auto c = std::make_shared<AnimatorController>();
        AddLoop(*c, "Idle", 1.2f, Breathing(1.2f, 0.03f));
        AddLoop(*c, "IdleSpear", 1.2f, Breathing(1.2f, 0.03f));
        c->SetDefaultClip("Idle");
        c->AddBool({.name = "HoldingSpear", .clipWhenTrue = "IdleSpear", .clipWhenFalse = "Idle", .interrupts = false});

        constexpr float D = HERO_ATTACK_DURATION, I = HERO_ATTACK_IMPACT;
        const std::vector<AnimationEvent> strike{{I, "SpearStraightHit"}, {D, "FinishedAttack"}};
        // Draw back, thrust so the spear is furthest out at the hit, hold the blow a moment so it
        // reads, step back to the cell.
        constexpr float HOLD = I + 0.06f;
        AddDirectional(*c, "Attack", D, strike, [&](const Direction& d) {
            return Lunge(d, {{0.0f, 0.0f}, {I * 0.5f, -0.1f}, {I, 0.4f}, {HOLD, 0.37f}, {D, 0.0f}},
                         {{0.0f, 0.0f}, {I * 0.5f, -8.0f}, {I, 16.0f}, {HOLD, 14.0f}, {D, 0.0f}});
        });
        // The slash sweeps: a wider turn and a stretch along the blow.
        AddDirectional(*c, "Slash", D, strike, [&](const Direction& d) {
            return Join(Lunge(d, {{0.0f, 0.0f}, {I * 0.5f, -0.08f}, {I, 0.3f}, {D, 0.0f}},
                              {{0.0f, 0.0f}, {I * 0.5f, -25.0f}, {I, 30.0f}, {D, 0.0f}}),
                        {Figure(AnimatedProperty::ScaleX, {{0.0f, 1.0f}, {I, 1.15f}, {D, 1.0f}})});
        });
        // Pushed back from the attacker (the direction names the attacker's side) while the
        // shield flares up in front.
        constexpr float B = HERO_BLOCK_DURATION;
        AddDirectional(*c, "Block", B, {{0.0f, HERO_BLOCK_SOUND}}, [&](const Direction& d) {
            return Join(Lunge(d, {{0.0f, 0.0f}, {B * 0.2f, -0.16f}, {B, 0.0f}}, {{0.0f, 0.0f}, {B * 0.2f, -10.0f}, {B, 0.0f}}),
                        {On(Part(HERO_GUARD_FLASH), AnimatedProperty::Alpha,
                            {{0.0f, 0.0f}, {B * 0.15f, 1.0f}, {B * 0.5f, 0.8f}, {B, 0.0f}}),
                         On(Part(HERO_GUARD_FLASH), AnimatedProperty::ScaleX, {{0.0f, 1.0f}, {B * 0.15f, 1.2f}, {B, 1.0f}}),
                         On(Part(HERO_GUARD_FLASH), AnimatedProperty::ScaleY, {{0.0f, 1.0f}, {B * 0.15f, 1.2f}, {B, 1.0f}})});
        });
        // The throw: the arm draws far back, the spear leaves at the release, the body follows
        // through and settles.
        constexpr float TD = HERO_THROW_DURATION, TR = HERO_THROW_RELEASE;
        AddDirectional(*c, "Throw", TD, {{TR, "ThrowSpear"}}, [&](const Direction& d) {
            return Join(Lunge(d, {{0.0f, 0.0f}, {TR * 0.7f, -0.18f}, {TR, 0.22f}, {TR + 0.08f, 0.18f}, {TD, 0.0f}},
                              {{0.0f, 0.0f}, {TR * 0.7f, -18.0f}, {TR, 20.0f}, {TD, 0.0f}}),
                        {Figure(AnimatedProperty::ScaleY, {{0.0f, 1.0f}, {TR * 0.7f, 1.06f}, {TR, 0.94f}, {TD, 1.0f}})});
        });
        // The bash: a short crouch, the shield shoves forward hard at the impact, a step back.
        constexpr float BD = HERO_BASH_DURATION, BI = HERO_BASH_IMPACT;
        AddDirectional(*c, "Bash", BD, {{BI, "ExecuteBash"}}, [&](const Direction& d) {
            return Join(Lunge(d, {{0.0f, 0.0f}, {BI * 0.6f, -0.08f}, {BI, 0.34f}, {BI + 0.1f, 0.3f}, {BD, 0.0f}},
                              {{0.0f, 0.0f}, {BI * 0.6f, -6.0f}, {BI, 6.0f}, {BD, 0.0f}}),
                        {On(Part(HERO_GUARD_FLASH), AnimatedProperty::Alpha,
                            {{0.0f, 0.0f}, {BI, 1.0f}, {BI + 0.1f, 0.8f}, {BD, 0.0f}}),
                         On(Part(HERO_GUARD_FLASH), AnimatedProperty::OffsetX, {{0.0f, 0.0f}, {BI, 0.25f}, {BD, 0.0f}})});
        });
        // Judgment: he rises on his toes and glows as the beam leaves, then comes down.
        constexpr float JD = HERO_JUDGMENT_DURATION, JC = HERO_JUDGMENT_CAST;
        AddOneShot(*c, "Judgment", JD, {{JC, "FireJudgment"}},
                   {Figure(AnimatedProperty::OffsetY, {{0.0f, 0.0f}, {JC, 0.18f}, {JD, 0.0f}}),
                    Figure(AnimatedProperty::ScaleY, {{0.0f, 1.0f}, {JC * 0.6f, 0.92f}, {JC, 1.1f}, {JD, 1.0f}}),
                    On(Part(HERO_GUARD_FLASH), AnimatedProperty::Alpha, {{0.0f, 0.0f}, {JC, 0.9f}, {JD, 0.0f}})});
        // The recall: an open hand raised, the spear arrives at the catch, the turn ends with the clip.
        constexpr float RD = HERO_RECALL_DURATION, RC = HERO_RECALL_CATCH;
        AddOneShot(*c, "Recall", RD, {{RC, "Recall"}, {RD, "FinishRecall"}},
                   {Figure(AnimatedProperty::Rotation, {{0.0f, 0.0f}, {RC * 0.7f, -10.0f}, {RC, 6.0f}, {RD, 0.0f}}),
                    Figure(AnimatedProperty::OffsetX, {{0.0f, 0.0f}, {RC, -0.1f}, {RD, 0.0f}})});
        constexpr float ID = HERO_ICEMAGE_RETURN_DURATION, IC = HERO_ICEMAGE_RETURN_CATCH;
        AddOneShot(*c, "IcemageReturn", ID, {{IC, "IcemageReturnEffect"}, {ID, "FinishedIcemageReturn"}},
                   {Figure(AnimatedProperty::Rotation, {{0.0f, 0.0f}, {IC, -8.0f}, {ID, 0.0f}})});
        AddOneShot(*c, "Die", HERO_DIE_DURATION, {}, Fall(HERO_DIE_DURATION), true);
        // The Valkyn's rise: from where the fall left him (every clip starts at rest, so the
        // first instant drops him back there), up again, the hearts back at the top of it.
        constexpr float RS = HERO_RESURRECT_DURATION, RF = 0.02f;
        AddOneShot(*c, "Resurrect", RS, {{HERO_RESURRECT_HEAL, "RestoreHearts"}, {RS, "ResurrectFinished"}},
                   {Figure(AnimatedProperty::Rotation, {{0.0f, 0.0f}, {RF, 85.0f}, {RS * 0.5f, -8.0f}, {RS, 0.0f}}),
                    Figure(AnimatedProperty::OffsetY, {{0.0f, 0.0f}, {RF, -0.45f}, {RS * 0.5f, 0.1f}, {RS, 0.0f}}),
                    Figure(AnimatedProperty::Alpha, {{0.0f, 1.0f}, {RF, 0.0f}, {RS * 0.4f, 1.0f}, {RS, 1.0f}}),
                    Figure(AnimatedProperty::ScaleX, {{0.0f, 1.0f}, {RF, 0.0f}, {RS * 0.4f, 1.0f}, {RS, 1.0f}}),
                    Figure(AnimatedProperty::ScaleY, {{0.0f, 1.0f}, {RF, 0.0f}, {RS * 0.4f, 1.0f}, {RS, 1.0f}})});
        // The level is won: the hero spins up and away while the rules fade him out.
        constexpr float V = HERO_VANISH_DURATION;
        AddOneShot(*c, "Vanish", V, {{HERO_VANISH_EXPLOSION, "VanishExplosion"}},
                   {Figure(AnimatedProperty::OffsetY, {{0.0f, 0.0f}, {V, 0.7f}}),
                    Figure(AnimatedProperty::Rotation, {{0.0f, 0.0f}, {V, 360.0f}}),
                    Figure(AnimatedProperty::ScaleX, {{0.0f, 1.0f}, {V * 0.4f, 1.15f}, {V, 0.0f}}),
                    Figure(AnimatedProperty::ScaleY, {{0.0f, 1.0f}, {V * 0.4f, 1.15f}, {V, 0.0f}})},
                   true);
        // Drawn out to a thin flash of light, moved at the moment, and drawn back in.
        constexpr float T = HERO_TELEPORT_DURATION, M = HERO_TELEPORT_MOMENT;
        AddOneShot(*c, "Teleport", T, {{M, "Teleport"}},
                   {Figure(AnimatedProperty::ScaleX, {{0.0f, 1.0f}, {M, 0.05f}, {T, 1.0f}}),
                    Figure(AnimatedProperty::ScaleY, {{0.0f, 1.0f}, {M, 1.5f}, {T, 1.0f}}),
                    Figure(AnimatedProperty::Alpha, {{0.0f, 1.0f}, {M, 0.2f}, {T, 1.0f}})});
        return Finish(c);
    }();
    return controller;
}

std::shared_ptr<const AnimatorController> UnitAnimations::Minotaur() {
    static const auto controller = [] {
        auto c = std::make_shared<AnimatorController>();
        AddStunnable(*c, 1.4f, 0.04f);
        // Lowers the horns, charges to the hit, trots back.
        constexpr float D = MINOTAUR_ATTACK_DURATION, I = MINOTAUR_ATTACK_IMPACT;
        AddDirectional(*c, "Attack", D, {{I, "Hit"}, {D, "FinishAttack"}}, [&](const Direction& d) {
            return Lunge(d, {{0.0f, 0.0f}, {I * 0.5f, -0.14f}, {I, 0.42f}, {D, 0.0f}},
                         {{0.0f, 0.0f}, {I * 0.5f, -10.0f}, {I, 18.0f}, {D, 0.0f}});
        });
        AddOneShot(*c, "Jump", JUMP_DURATION, {}, Hop(JUMP_DURATION));
        AddOneShot(*c, "Die", ENEMY_DIE_DURATION, {}, Fall(ENEMY_DIE_DURATION), true);
        return Finish(c);
    }();
    return controller;
}

std::shared_ptr<const AnimatorController> UnitAnimations::Skeleton() {
    static const auto controller = [] {
        auto c = std::make_shared<AnimatorController>();
        AddStunnable(*c, 1.0f, 0.025f);
        // Raises the staff, jolts forward as the missile leaves, settles.
        constexpr float D = SKELETON_ATTACK_DURATION, S = SKELETON_ATTACK_SHOOT;
        AddOneShot(*c, "Attack", D, {{S, "Shoot"}},
                   Join(Lunge(DIRECTIONS[0], {{0.0f, 0.0f}, {S * 0.7f, -0.08f}, {S, 0.12f}, {D, 0.0f}},
                              {{0.0f, 0.0f}, {S * 0.7f, -7.0f}, {S, 8.0f}, {D, 0.0f}}),
                        {Figure(AnimatedProperty::ScaleY, {{0.0f, 1.0f}, {S * 0.7f, 1.08f}, {S, 0.95f}, {D, 1.0f}})}));
        // Crumbles into the ground, is put on its new cell at the bottom, rises there.
        constexpr float V = SKELETON_VANISH_DURATION, R = SKELETON_VANISH_REAPPEAR;
        AddOneShot(*c, "Vanish", V, {{R, "SkeletonMoveToHex"}, {V, "SkeletonFinishedMove"}},
                   {Figure(AnimatedProperty::ScaleY, {{0.0f, 1.0f}, {R, 0.0f}, {V, 1.0f}}),
                    Figure(AnimatedProperty::ScaleX, {{0.0f, 1.0f}, {R, 1.3f}, {V, 1.0f}}),
                    Figure(AnimatedProperty::OffsetY, {{0.0f, 0.0f}, {R, -0.35f}, {V, 0.0f}}),
                    Figure(AnimatedProperty::Alpha, {{0.0f, 1.0f}, {R, 0.0f}, {V, 1.0f}})});
        AddOneShot(*c, "Die", ENEMY_DIE_DURATION, {}, Fall(ENEMY_DIE_DURATION), true);
        return Finish(c);
    }();
    return controller;
}

std::shared_ptr<const AnimatorController> UnitAnimations::Demon() {
    static const auto controller = [] {
        auto c = std::make_shared<AnimatorController>();
        // The Demon hovers: a bob rather than a breath.
        AddLoop(*c, "Idle", 1.0f, {Figure(AnimatedProperty::OffsetY, {{0.0f, 0.0f}, {0.5f, 0.06f}, {1.0f, 0.0f}})});
        AddLoop(*c, "StunnedIdle", 1.0f, Wobble(1.0f));
        c->AddBool({.name = "Stunned", .clipWhenTrue = "StunnedIdle", .clipWhenFalse = "Idle"});
        // Draws the bow back, the arrow leaves, the bow springs forward.
        constexpr float D = DEMON_ATTACK_DURATION, S = DEMON_ATTACK_SHOOT;
        AddDirectional(*c, "Attack", D, {{S, "Shoot"}}, [&](const Direction& d) {
            return Lunge(d, {{0.0f, 0.0f}, {S * 0.85f, -0.12f}, {S, 0.08f}, {D, 0.0f}},
                         {{0.0f, 0.0f}, {S * 0.85f, -6.0f}, {S, 5.0f}, {D, 0.0f}});
        });
        // Folds into a point at the moment the rules move it, unfolds on the new cell.
        constexpr float V = DEMON_VANISH_DURATION, M = DEMON_VANISH_MOMENT;
        AddOneShot(*c, "VanishIn", V, {{M, "Vanish"}},
                   {Figure(AnimatedProperty::ScaleX, {{0.0f, 1.0f}, {M, 0.1f}, {V, 1.0f}}),
                    Figure(AnimatedProperty::ScaleY, {{0.0f, 1.0f}, {M, 0.1f}, {V, 1.0f}}),
                    Figure(AnimatedProperty::Alpha, {{0.0f, 1.0f}, {M, 0.0f}, {V, 1.0f}})});
        // Burns: flickers, rises and shrinks to nothing; the rules then leave the fire behind.
        constexpr float B = DEMON_DIE_DURATION;
        AddOneShot(*c, "Die", B, {{B, "DieVanish"}},
                   {Figure(AnimatedProperty::Alpha,
                           {{0.0f, 1.0f}, {B * 0.125f, 0.55f}, {B * 0.25f, 1.0f}, {B * 0.375f, 0.45f}, {B * 0.5f, 0.9f},
                            {B * 0.625f, 0.35f}, {B * 0.75f, 0.6f}, {B * 0.875f, 0.15f}, {B, 0.0f}},
                           CurveInterpolation::Linear),
                    Figure(AnimatedProperty::OffsetY, {{0.0f, 0.0f}, {B, 0.35f}}),
                    Figure(AnimatedProperty::ScaleX, {{0.0f, 1.0f}, {B, 0.2f}}),
                    Figure(AnimatedProperty::ScaleY, {{0.0f, 1.0f}, {B * 0.3f, 1.1f}, {B, 0.0f}})},
                   true);
        return Finish(c);
    }();
    return controller;
}

std::shared_ptr<const AnimatorController> UnitAnimations::Ork() {
    static const auto controller = [] {
        auto c = std::make_shared<AnimatorController>();
        AddStunnable(*c, 1.2f, 0.04f);
        // Winds up over the shoulder, hurls the bomb at the release, recovers.
        constexpr float D = ORK_THROW_DURATION, R = ORK_THROW_RELEASE;
        AddDirectional(*c, "Attack", D, {{R, "Shoot"}}, [&](const Direction& d) {
            return Lunge(d, {{0.0f, 0.0f}, {R * 0.6f, -0.14f}, {R, 0.16f}, {D, 0.0f}},
                         {{0.0f, 0.0f}, {R * 0.6f, -14.0f}, {R, 12.0f}, {D, 0.0f}});
        });
        AddOneShot(*c, "Jump", JUMP_DURATION, {}, Hop(JUMP_DURATION));
        AddOneShot(*c, "Die", ENEMY_DIE_DURATION, {}, Fall(ENEMY_DIE_DURATION), true);
        return Finish(c);
    }();
    return controller;
}

} // namespace game
