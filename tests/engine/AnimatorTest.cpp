// Animator: triggers and bools, the frames events fire on, loops, unknown names, and handlers
// that switch clips or destroy their own object mid-step.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/AnimatorSystem.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// Builds the controller that the fixture and the second animator share in shape. Attack and Combo
// list their events out of time order on purpose of coverage: the tests expect them to fire by
// time, not by position. Stunned interrupts a running clip, while Spear only changes which clip is
// returned to.
std::shared_ptr<AnimatorController> UnitController() {
    auto c = std::make_shared<AnimatorController>();
    c->AddClip(
         {.name = "Idle", .duration = 0.5f, .loop = true, .events = {{0.0f, "Breathe"}, {0.25f, "Blink"}}})
        .AddClip({.name = "Attack",
                  .duration = 0.5f,
                  .events = {{0.5f, "FinishAttack"}, {0.0f, "StartAttack"}, {0.2f, "Hit"}}})
        .AddClip({.name = "Combo", .duration = 0.1f, .events = {{0.08f, "C"}, {0.02f, "A"}, {0.05f, "B"}}})
        .AddClip({.name = "Die",
                  .duration = 0.3f,
                  .events = {{0.1f, "Vanish"}, {0.1f, "AfterVanish"}},
                  .holdAtEnd = true})
        .AddClip({.name = "Stunned", .duration = 1.0f, .loop = true})
        .AddClip({.name = "IdleSpear", .duration = 0.5f, .loop = true})
        .AddTrigger("Attack", "Attack")
        .AddTrigger("Die", "Die")
        .AddBool({.name = "Stunned", .clipWhenTrue = "Stunned", .clipWhenFalse = "Idle"})
        .AddBool(
            {.name = "Spear", .clipWhenTrue = "IdleSpear", .clipWhenFalse = "Idle", .interrupts = false});
    return c;
}

// Records every event it hears as "Method@frame".
class Listener : public Component {
public:
    std::vector<std::string> heard;
    // Registers one handler per name and passes this component as the owner, which ties the
    // handlers to its lifetime. The name is copied into the closure because the handler runs long
    // after the list is gone.
    void Listen(Animator& a, std::initializer_list<const char*> methods) {
        for (const char* m : methods)
            a.RegisterEvent(
                m,
                [this, name = std::string(m)] {
                    heard.push_back(name + "@" + std::to_string(Time::frameCount));
                },
                this);
    }
};

class AnimatorTest : public ::testing::Test {
protected:
    // Declared first, so the engine exists before the members below create objects in it, and is
    // destroyed after them.
    valkyn::test::Harness h;
    GameObject* unit = GameObject::Create("unit");
    Animator* animator = unit->AddComponent<Animator>();
    Listener* listener = unit->AddComponent<Listener>();

    AnimatorTest() {
        animator->SetController(UnitController());
        listener->Listen(*animator, {"Breathe", "Blink", "StartAttack", "Hit", "FinishAttack", "A", "B", "C",
                                     "Vanish", "AfterVanish"});
    }
    // Counts log lines that contain the fragment; a line containing it twice still counts once.
    size_t LogCount(const std::string& fragment) const {
        return static_cast<size_t>(
            std::count_if(h.logLines().begin(), h.logLines().end(),
                          [&](const std::string& l) { return l.find(fragment) != std::string::npos; }));
    }
};

TEST_F(AnimatorTest, TriggerPlaysItsClipAndEventsFireOnTheFramesThatCrossThem) {
    // Uses up frames 1 to 3, so the trigger below is taken on frame 4; the Breathe heard on frame
    // 1 is then cleared.
    h.Step(3);
    listener->heard.clear();
    animator->SetTrigger("Attack");
    EXPECT_EQ(animator->CurrentClipName(), "Idle"); // taken at the animator's next step
    h.Step();
    EXPECT_EQ(animator->CurrentClipName(), "Attack");
    h.Step(30);
    // 0 on the first step (frame 4); 0.2 s later on frame 15; the end 0.5 s in, on frame 33,
    // then back to the resting clip, whose first step is frame 34.
    EXPECT_EQ(listener->heard,
              (std::vector<std::string>{"StartAttack@4", "Hit@15", "FinishAttack@33", "Breathe@34"}));
    EXPECT_EQ(animator->CurrentClipName(), "Idle");
}

TEST_F(AnimatorTest, LoopingClipFiresItsEventsEveryLoop) {
    // At 1/60 s a frame, 75 frames are 1.25 s, or two and a half loops of 0.5 s. Blink at 0.25 s
    // falls on frames 15, 45 and 75, and each wrap on frames 30 and 60 fires Breathe again.
    h.Step(75);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"Breathe@1", "Blink@15", "Breathe@30", "Blink@45",
                                                         "Breathe@60", "Blink@75"}));
}

TEST_F(AnimatorTest, EventsCrossedInOneStepFireInTimeOrder) {
    h.Step();
    listener->heard.clear();
    animator->Play("Combo");
    // A single step as long as the whole clip crosses 0.02, 0.05 and 0.08 s together, so all three
    // events carry frame 2.
    h.engine().Frame(0.1f);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"A@2", "B@2", "C@2"}));
}

TEST_F(AnimatorTest, BoolsSwitchClipOnlyWhenTheyChange) {
    h.Step(2);
    // Unlike a trigger, an interrupting bool switches the clip at once, without waiting for a
    // step.
    animator->SetBool("Stunned", true);
    EXPECT_EQ(animator->CurrentClipName(), "Stunned");
    h.Step(10);
    // Ten steps in, the time is well above zero, so a restart of the clip would be noticed.
    const float time = animator->ClipTime();
    animator->SetBool("Stunned", true); // no change: the clip goes on
    EXPECT_FLOAT_EQ(animator->ClipTime(), time);
    EXPECT_TRUE(animator->GetBool("Stunned"));
    animator->SetBool("Stunned", false);
    EXPECT_EQ(animator->CurrentClipName(), "Idle");

    // A bool that does not interrupt lets the one-shot finish, then becomes the resting clip.
    animator->SetTrigger("Attack");
    h.Step(5);
    animator->SetBool("Spear", true);
    EXPECT_EQ(animator->CurrentClipName(), "Attack");
    h.Step(30);
    EXPECT_EQ(animator->CurrentClipName(), "IdleSpear");
    // Twelve frames have passed before the trigger, so Attack takes its first step on frame 13 and
    // reaches 0.5 s, its thirtieth step, on frame 42. Setting Spear after five steps must not cut
    // that short.
    EXPECT_NE(std::find(listener->heard.begin(), listener->heard.end(), "FinishAttack@42"),
              listener->heard.end());
}

TEST_F(AnimatorTest, SwitchingClipDropsTheOldClipsRemainingEvents) {
    // A handler that switches clip stops the step; the attack's end never comes.
    animator->RegisterEvent(
        "Hit", [this] { animator->SetBool("Stunned", true); }, listener);
    animator->SetTrigger("Attack");
    // One second, twice the length of Attack, so its end event would have fired had the clip gone
    // on.
    h.Step(60);
    EXPECT_EQ(animator->CurrentClipName(), "Stunned");
    EXPECT_TRUE(std::none_of(listener->heard.begin(), listener->heard.end(),
                             [](const std::string& s) { return s.starts_with("FinishAttack"); }));

    // A trigger reset before the step never plays.
    animator->SetTrigger("Attack");
    animator->ResetTrigger("Attack");
    h.Step();
    // The Stunned bool is still true and its clip loops, so nothing else could have replaced it.
    EXPECT_EQ(animator->CurrentClipName(), "Stunned");
}

TEST_F(AnimatorTest, UnknownNamesAndUnhandledEventsAreLoggedOncePerAnimator) {
    GameObject* other = GameObject::Create("other");
    auto* second = other->AddComponent<Animator>();
    second->SetController(UnitController()); // nobody handles its events
    // The second round repeats every mistake, so a message that is not held back would be counted
    // twice.
    for (int i = 0; i < 2; ++i) {
        animator->SetTrigger("Nope");
        animator->SetBool("Nope", true);
        animator->Play("Missing");
        second->SetTrigger("Nope");
    }
    h.Step(40); // the second animator's Breathe fires twice, Blink once
    EXPECT_EQ(LogCount("unknown trigger \"Nope\""), 2u); // once for each animator
    EXPECT_EQ(LogCount("unknown bool \"Nope\""), 1u);
    EXPECT_EQ(LogCount("unknown clip \"Missing\""), 1u);
    // Breathe goes unhandled on frames 1 and 30, yet it is logged once.
    EXPECT_EQ(LogCount("Animator on other: no handler for animation event \"Breathe\""), 1u);
    // Unknown names leave the current clip as it was.
    EXPECT_EQ(animator->CurrentClipName(), "Idle");
}

TEST_F(AnimatorTest, HandlerThatDestroysItsObjectEndsTheStepSafely) {
    // Both events lie at 0.1 s; a Vanish handler destroys the object, so nothing after it fires.
    auto* survivor = GameObject::Create("survivor")->AddComponent<Listener>();
    // The survivor sits on an object of its own, so its record can still be read after the unit is
    // destroyed. It registers before the destroying handler and therefore hears Vanish first.
    survivor->Listen(*animator, {"Vanish", "AfterVanish"});
    animator->RegisterEvent(
        "Vanish", [this] { Destroy(unit); }, listener);
    // A handler owned by an object destroyed earlier is dropped.
    GameObject* watcher = GameObject::Create("watcher");
    auto* gone = watcher->AddComponent<Listener>();
    // Were this handler still called after its owner is destroyed, it would write into a listener
    // that no longer exists.
    gone->Listen(*animator, {"Vanish"});
    Destroy(watcher);
    h.Step();
    // Taken while the animator is alive; it reads as false once the unit has been destroyed.
    Ref<Animator> ref(animator);
    animator->SetTrigger("Die");
    // Frames 2 to 7: the sixth step of Die reaches 0.1 s, where both events lie.
    h.Step(6);
    EXPECT_FALSE(ref);
    // The unit's animator was the only one in this test, so the system must have let go of it.
    EXPECT_EQ(h.engine().animators().Count(), 0u);
    // Runs past the 0.3 s of Die, so an event wrongly fired later would show up in the record.
    h.Step(30);
    EXPECT_EQ(survivor->heard, (std::vector<std::string>{"Vanish@7"}));
}

TEST_F(AnimatorTest, DisabledOrFrozenAnimatorsHoldStillUnlessUnscaled) {
    animator->RegisterEvent(
        "Hit", [this] { animator->SetEnabled(false); }, listener);
    animator->SetTrigger("Attack");
    // The clip reaches 0.2 s on frame 12, where the handler disables the animator; the other 28
    // frames must not move it.
    h.Step(40);
    EXPECT_EQ(animator->CurrentClipName(), "Attack");
    EXPECT_NEAR(animator->ClipTime(), 0.2f, 1e-4f);
    EXPECT_TRUE(std::none_of(listener->heard.begin(), listener->heard.end(),
                             [](const std::string& s) { return s.starts_with("FinishAttack"); }));

    animator->SetEnabled(true);
    // Enabled again but with scaled time stopped, the clip gets no time to advance over frames 41
    // to 50.
    Time::timeScale = 0.0f;
    h.Step(10);
    EXPECT_NEAR(animator->ClipTime(), 0.2f, 1e-4f);
    animator->unscaledTime = true;
    // The remaining 0.3 s take 18 unscaled steps, frames 51 to 68, although the time scale is
    // still zero.
    h.Step(18);
    EXPECT_EQ(listener->heard.back(), "FinishAttack@68");
}

TEST(AnimatorControllerTest, BadDataIsRefusedWithClearErrors) {
    valkyn::test::Harness h;
    AnimatorController c;
    c.AddClip({.name = "Idle", .duration = 1.0f, .loop = true});
    // A clip name may be used only once in a controller.
    EXPECT_THROW(c.AddClip({.name = "Idle", .duration = 1.0f}), std::invalid_argument);
    // An event at 0.6 s lies beyond the end of a 0.5 s clip and could never be reached.
    EXPECT_THROW(c.AddClip({.name = "Late", .duration = 0.5f, .events = {{0.6f, "X"}}}),
                 std::invalid_argument);
    // Naming a clip that does not exist is accepted here; the check comes when the controller is
    // given to an animator.
    c.AddTrigger("Jump", "Jumping");
    auto* a = GameObject::Create("u")->AddComponent<Animator>();
    try {
        a->SetController(std::make_shared<AnimatorController>(c));
        // Reached only if SetController did not throw.
        ADD_FAILURE() << "a trigger naming no clip was accepted";
    } catch (const std::invalid_argument& e) {
        // The message has to name the missing clip, so that whoever wrote the data can find it.
        EXPECT_NE(std::string(e.what()).find("Jumping"), std::string::npos);
    }
}

} // namespace
