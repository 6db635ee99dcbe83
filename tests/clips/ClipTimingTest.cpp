/*
 * Checks that the clips of the five units carry the events the game's rules wait for, fire them on
 * time and leave the figure as it was. Two tests only read the controllers' data: one looks up
 * triggers and events, the other samples curves at a clip's start and end. The parameterized test
 * plays each clip that does not loop, with a new Harness and scene for each. A ClipRun then builds
 * the objects the curves drive and records each event, and the test steps it and compares the
 * record with the clip's event list and the figure with its rest pose.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/AnimatorController.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "game/content/UnitAnimations.h"
#include "tests/support/Harness.h"

namespace {

using engine::AnimationClip;
using engine::AnimatorController;
using engine::GameObject;
using game::UnitAnimations;

// The controller is held as a function, so it is asked for while a test runs and not while the
// table is initialized.
struct Unit {
    const char* name;
    std::shared_ptr<const AnimatorController> (*controller)();
};
// These names are the keys that Need entries and ControllerOf use, so they have to match letter
// for letter.
const Unit UNITS[] = {{"Hero", &UnitAnimations::Hero},
                      {"Minotaur", &UnitAnimations::Minotaur},
                      {"Skeleton", &UnitAnimations::Skeleton},
                      {"Demon", &UnitAnimations::Demon},
                      {"Ork", &UnitAnimations::Ork}};

const char* const DIRECTIONS[] = {"Straight", "Up", "Down", "UpForward", "DownForward"};

// "Attack" gives AttackStraight, AttackUp, AttackDown, AttackUpForward and AttackDownForward, so a
// move in this table needs a trigger for all five directions.
std::vector<std::string> Directional(const std::string& type) {
    std::vector<std::string> out;
    for (const char* d : DIRECTIONS) out.push_back(type + d);
    return out;
}

// What the rules fire at each unit, and the events (in order) their waits need from each clip.
struct Need {
    const char* unit;
    // Each of these triggers is checked by itself against the whole events list.
    std::vector<std::string> triggers;
    // With an empty list the check asks only that the trigger exists and that its clip does not
    // loop.
    std::vector<std::string> events;
};

std::vector<Need> Needs() {
    std::vector<Need> out;
    for (const std::string& t : Directional("Attack")) {
        out.push_back({"Hero", {t}, {"SpearStraightHit", "FinishedAttack"}});
        out.push_back({"Minotaur", {t}, {"Hit", "FinishAttack"}});
        out.push_back({"Demon", {t}, {"Shoot"}});
        out.push_back({"Ork", {t}, {"Shoot"}});
    }
    for (const std::string& t : Directional("Slash")) out.push_back({"Hero", {t}, {"SpearStraightHit", "FinishedAttack"}});
    out.push_back({"Hero", Directional("Block"), {}});
    out.push_back({"Hero", {"Die"}, {}});
    out.push_back({"Hero", {"Vanish"}, {"VanishExplosion"}});
    out.push_back({"Hero", {"Teleport"}, {"Teleport"}});
    for (const std::string& t : Directional("Throw")) out.push_back({"Hero", {t}, {"ThrowSpear"}});
    for (const std::string& t : Directional("Bash")) out.push_back({"Hero", {t}, {"ExecuteBash"}});
    out.push_back({"Hero", {"Judgment"}, {"FireJudgment"}});
    out.push_back({"Hero", {"Recall"}, {"Recall", "FinishRecall"}});
    out.push_back({"Hero", {"IcemageReturn"}, {"IcemageReturnEffect", "FinishedIcemageReturn"}});
    out.push_back({"Minotaur", {"Jump", "Die"}, {}});
    out.push_back({"Ork", {"Jump", "Die"}, {}});
    out.push_back({"Skeleton", {"Attack"}, {"Shoot"}});
    out.push_back({"Skeleton", {"Vanish"}, {"SkeletonMoveToHex", "SkeletonFinishedMove"}});
    out.push_back({"Skeleton", {"Die"}, {}});
    out.push_back({"Demon", {"VanishIn"}, {"Vanish"}});
    out.push_back({"Demon", {"Die"}, {"DieVanish"}});
    return out;
}

// An unknown name gives null, and the test below uses the result without a check, so each Need
// must name a unit listed in UNITS.
std::shared_ptr<const AnimatorController> ControllerOf(const std::string& unit) {
    for (const Unit& u : UNITS)
        if (unit == u.name) return u.controller();
    return nullptr;
}

TEST(UnitClips, EveryTriggerAndBoolTheRulesFireHasAClipWithTheEventsTheyWaitFor) {
    for (const Need& need : Needs()) {
        auto controller = ControllerOf(need.unit);
        for (const std::string& trigger : need.triggers) {
            SCOPED_TRACE(std::string(need.unit) + " " + trigger);
            // A negative index means the controller has no such trigger. The ASSERT stops before
            // that value is turned into an array index.
            const int t = controller->TriggerIndex(trigger);
            ASSERT_GE(t, 0);
            // The way goes from the trigger to the name of its clip and from there to the clip, so
            // a trigger may start a clip of another name.
            const AnimationClip& clip =
                controller->clips()[static_cast<size_t>(controller->ClipIndex(controller->triggers()[static_cast<size_t>(t)].clip))];
            std::vector<std::string> events;
            // Events nobody waits for are dropped, while order and repeats are kept. For a need of
            // Hit, FinishAttack, a clip with another event between them passes; one with Hit twice
            // or with the two swapped fails.
            for (const auto& e : clip.events)
                if (std::find(need.events.begin(), need.events.end(), e.methodName) != need.events.end()) events.push_back(e.methodName);
            EXPECT_EQ(events, need.events);
            // The test that plays the clips skips looping ones, so this also makes sure that the
            // clips found here are played there.
            EXPECT_FALSE(clip.loop);
        }
    }
    EXPECT_GE(UnitAnimations::Hero()->BoolIndex("HoldingSpear"), 0);
    for (const char* monster : {"Minotaur", "Skeleton", "Demon", "Ork"}) EXPECT_GE(ControllerOf(monster)->BoolIndex("Stunned"), 0) << monster;
}

// One unit with an object for every path its clips drive, a handler for every event, and the
// figure's rest pose as built.
class ClipRun {
public:
    struct Fired {
        std::string event;
        std::string clip;
        float clipTime;
    };
    // The default comparison is exact on every float. It suits a held pose, where nothing may
    // move; the return to rest is compared with tolerances.
    struct Pose {
        engine::Vec2 position, scale;
        float rotation, alpha;
        bool operator==(const Pose&) const = default;
    };

    // The order matters: objects are made for all paths, then set to their rest values, then the
    // animator gets the controller and its handlers, and the pose is noted as rest last.
    explicit ClipRun(std::shared_ptr<const AnimatorController> controller) {
        unit = GameObject::Create("Unit");
        // Clips share paths and event names. The sets reduce them to one object for each path and
        // one handler for each name, so an event is not recorded twice.
        std::set<std::string> paths, events;
        for (const AnimationClip& clip : controller->clips()) {
            for (const auto& curve : clip.curves) paths.insert(curve.path);
            for (const auto& e : clip.events) events.insert(e.methodName);
        }
        for (const std::string& path : paths) Make(path);
        // Every clip that drives a property must leave it at the same rest value, or the pose
        // after a clip would depend on which clip came before; the objects are built at rest.
        std::map<std::pair<std::string, engine::AnimatedProperty>, float> restOf;
        for (const AnimationClip& clip : controller->clips())
            for (const auto& curve : clip.curves) {
                // emplace keeps the value of the first clip that drives the property and reports
                // whether it was new. If one clip rests an alpha at 1 and a later one at 0, the
                // later one fails the check and the object stays at 1.
                auto [it, added] = restOf.emplace(std::make_pair(curve.path, curve.property), curve.RestValue());
                EXPECT_NEAR(it->second, curve.RestValue(), 1e-6f) << clip.name << " rests " << curve.path << " elsewhere";
                if (added) SetRest(*objects[curve.path], curve.property, curve.RestValue());
            }
        animator = unit->AddComponent<engine::Animator>();
        animator->SetController(controller);
        // The handler notes the clip and its time at the moment of firing, which is what shows an
        // event that came too late. It holds this, so a ClipRun must not be moved or copied while
        // its animator can still fire.
        for (const std::string& e : events)
            animator->RegisterEvent(e, [this, e] { fired.push_back({e, animator->CurrentClipName(), animator->ClipTime()}); }, nullptr);
        rest = Poses();
    }

    // An object without a sprite counts as fully opaque. Keys are the curve paths, so two results
    // can be compared entry by entry.
    std::map<std::string, Pose> Poses() const {
        std::map<std::string, Pose> out;
        for (const auto& [path, obj] : objects) {
            const engine::Transform& t = obj->transform();
            auto* r = obj->GetComponent<engine::SpriteRenderer>();
            out[path] = {t.localPosition(), t.localScale(), t.localRotation(), r ? r->color.a : 1.0f};
        }
        return out;
    }

    GameObject* unit = nullptr;
    engine::Animator* animator = nullptr;
    std::map<std::string, GameObject*> objects;
    std::map<std::string, Pose> rest;
    std::vector<Fired> fired;

private:
    // Position and scale can only be set as pairs, so the other axis is read back first. That way
    // a rest value for OffsetY does not wipe out one set earlier for OffsetX.
    static void SetRest(GameObject& obj, engine::AnimatedProperty property, float value) {
        engine::Transform& t = obj.transform();
        switch (property) {
        case engine::AnimatedProperty::OffsetX: t.SetLocalPosition({value, t.localPosition().y}); break;
        case engine::AnimatedProperty::OffsetY: t.SetLocalPosition({t.localPosition().x, value}); break;
        case engine::AnimatedProperty::ScaleX: t.SetLocalScale({value, t.localScale().y}); break;
        case engine::AnimatedProperty::ScaleY: t.SetLocalScale({t.localScale().x, value}); break;
        case engine::AnimatedProperty::Rotation: t.SetLocalRotation(value); break;
        case engine::AnimatedProperty::Alpha: obj.GetComponent<engine::SpriteRenderer>()->color.a = value; break;
        }
    }

    // Parents are made first, by recursion. "Figure/Spear" makes "Figure" under the unit if it is
    // not there yet, then an object named "Spear" below it, stored under the full path.
    void Make(const std::string& path) {
        // A path may already exist because a longer one needed it as a parent; a second object
        // would replace it in the map and leave its children behind.
        if (objects.count(path)) return;
        const size_t slash = path.rfind('/');
        engine::Transform* parent = &unit->transform();
        if (slash != std::string::npos) {
            Make(path.substr(0, slash));
            parent = &objects[path.substr(0, slash)]->transform();
        }
        GameObject* obj = GameObject::Create(path.substr(slash == std::string::npos ? 0 : slash + 1), parent);
        obj->AddComponent<engine::SpriteRenderer>();
        objects[path] = obj;
    }
};

// How a clip is stepped: whole frames of the engine at a frame rate, or one step of the whole clip.
struct Rate {
    // With wholeClip set, step is not used to advance time; the table gives 0 for it, and the
    // harness falls back to 1/60 s for its own frames.
    const char* name;
    float step;
    bool wholeClip;
};
const Rate RATES[] = {{"60 fps", 1.0f / 60.0f, false}, {"10 fps", 1.0f / 10.0f, false}, {"one step", 0.0f, true}};

class EveryClip : public ::testing::TestWithParam<Rate> {};

TEST_P(EveryClip, EachEventFiresOnceInOrderNoEarlierThanItsTimeAndTheFigureEndsAtRest) {
    const Rate rate = GetParam();
    for (const Unit& u : UNITS) {
        auto controller = u.controller();
        for (const AnimationClip& clip : controller->clips()) {
            if (clip.loop) continue;
            SCOPED_TRACE(std::string(u.name) + " " + clip.name + " at " + rate.name);
            // A new harness for each clip means no pose, trigger or event is carried over from the
            // clip before.
            valkyn::test::Harness h(engine::EngineConfig{.fixedDeltaTime = rate.wholeClip ? 1.0f / 60.0f : rate.step});
            h.LoadScene("Clips", [] {});
            ClipRun run(controller);
            // One frame runs before the trigger is set, and events fired in it are thrown away so
            // that they do not count for the clip under test.
            h.Step(1);
            run.fired.clear();
            // This asks for a trigger with the clip's own name for every clip that does not loop.
            ASSERT_GE(controller->TriggerIndex(clip.name), 0);
            run.animator->SetTrigger(clip.name);
            int steps = 0;
            // The limit turns a clip that does not end into a failure instead of a hang. A clip of
            // 0.5 s at 10 fps gets 5 + 3 = 8 frames; the lower bound of 0.01 avoids a division by
            // zero for the one-step rate.
            const int cap = static_cast<int>(std::ceil(clip.duration / std::max(rate.step, 0.01f))) + 3;
            bool ended = false;
            while (steps++ < cap) {
                if (rate.wholeClip) run.animator->Step(clip.duration + 0.05f);
                else h.engine().Frame(rate.step);
                // A change of the current clip's name counts as the end, so the trigger has to
                // take effect within the first step.
                if (run.animator->CurrentClipName() != clip.name) {
                    ended = true;
                    break;
                }
                // A holding clip stays the current one after its end, so only its time can tell
                // that it is over.
                if (clip.holdAtEnd && run.animator->ClipTime() >= clip.duration) {
                    ended = true;
                    break;
                }
            }
            ASSERT_TRUE(ended) << "the clip never ended";
            // The counts must agree before the loop indexes both lists. A lost event and one fired
            // twice both show up here.
            ASSERT_EQ(run.fired.size(), clip.events.size());
            for (size_t i = 0; i < clip.events.size(); ++i) {
                const auto& want = clip.events[i];
                const auto& got = run.fired[i];
                EXPECT_EQ(got.event, want.methodName);
                EXPECT_EQ(got.clip, clip.name) << want.methodName << " fired after its clip had ended";
                EXPECT_GE(got.clipTime + 1e-5f, want.time) << want.methodName << " fired early";
                // An event may come up to one frame after its time: at 10 fps one set for 0.25 s
                // is first reached at 0.3 s, below the limit of 0.35 s. A step over the whole clip
                // has no such bound.
                if (!rate.wholeClip) {
                    EXPECT_LT(got.clipTime, want.time + rate.step + 1e-4f) << want.methodName << " fired late";
                }
            }
            if (clip.holdAtEnd) {
                // It stays on its last pose.
                const auto held = run.Poses();
                // Five more frames must change neither the pose nor the number of events.
                h.Step(5);
                EXPECT_EQ(run.animator->CurrentClipName(), clip.name);
                EXPECT_TRUE(run.Poses() == held);
                EXPECT_EQ(run.fired.size(), clip.events.size()) << "a holding clip fired again";
            } else {
                for (const auto& [path, pose] : run.Poses()) {
                    const auto& want = run.rest.at(path);
                    EXPECT_NEAR(pose.position.x, want.position.x, 1e-5f) << path;
                    EXPECT_NEAR(pose.position.y, want.position.y, 1e-5f) << path;
                    // The resting clip breathes: its first step may have begun.
                    EXPECT_NEAR(pose.scale.x, want.scale.x, 0.01f) << path;
                    EXPECT_NEAR(pose.scale.y, want.scale.y, 0.01f) << path;
                    EXPECT_NEAR(pose.rotation, want.rotation, 1e-3f) << path;
                    EXPECT_NEAR(pose.alpha, want.alpha, 1e-5f) << path;
                }
            }
        }
    }
}

// Test names cannot hold the spaces of "60 fps", so they are derived from the values: a step of
// 0.1 is above 0.05 and gives TenFps, 1/60 gives SixtyFps. Another rate needs a branch of its own,
// or two tests get the same name.
INSTANTIATE_TEST_SUITE_P(Rates, EveryClip, ::testing::ValuesIn(RATES),
                         [](const auto& info) { return std::string(info.param.wholeClip ? "OneStep" : info.param.step > 0.05f ? "TenFps" : "SixtyFps"); });

TEST(UnitClips, LoopsJoinUpAndDeathsLeaveNothingInView) {
    for (const Unit& u : UNITS) {
        for (const AnimationClip& clip : u.controller()->clips()) {
            SCOPED_TRACE(std::string(u.name) + " " + clip.name);
            if (clip.loop) {
                // The last value has to equal the first, as playback goes from one straight to the
                // other. A curve that starts at 1.0 and ends at 1.2 would jump by 0.2 each round.
                for (const auto& curve : clip.curves)
                    EXPECT_NEAR(curve.Evaluate(0.0f), curve.Evaluate(clip.duration), 1e-6f) << curve.path << " jumps at the loop";
            }
            if (clip.name != "Die") continue;
            // Shrunk to nothing or faded out: the unit leaves the board visibly.
            bool gone = false;
            // Only curves on the figure itself count, and one is enough: height or alpha below
            // 0.01 at the clip's end. A figure that is just moved aside does not pass, nor does
            // one whose parts alone fade.
            for (const auto& curve : clip.curves) {
                if (curve.path != UnitAnimations::FIGURE) continue;
                const float end = curve.Evaluate(clip.duration);
                if ((curve.property == engine::AnimatedProperty::ScaleY || curve.property == engine::AnimatedProperty::Alpha) &&
                    end < 0.01f)
                    gone = true;
            }
            EXPECT_TRUE(gone);
        }
    }
}

} // namespace
