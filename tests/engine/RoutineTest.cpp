// Routines: timing of waits under time scale 1 and 0, nesting, stopping with the owner.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Routine.h"
#include "engine/Time.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// Two lists kept in step: frames[i] is the frame in which steps[i] was marked.
struct Trace {
    std::vector<std::string> steps;
    std::vector<int64_t> frames;
    void Mark(std::string s) {
        steps.push_back(std::move(s));
        frames.push_back(Time::frameCount);
    }
};

// Signals its destruction, so tests see that a stopped routine's locals are destroyed.
struct Sentinel {
    // Points outside the routine, so that the flag can still be read after the routine's locals
    // are gone.
    bool* flag;
    ~Sentinel() { *flag = true; }
};

// Holds the sample routines. The Trace is handed over as a pointer, which is copied into the
// coroutine's own state, so the trace it points to must live as long as the routine may still run.
class Runner : public Component {
public:
    Routine WaitThenMark(Trace* t, float seconds) {
        t->Mark("begin");
        co_await Wait{seconds};
        t->Mark("after wait");
    }
    Routine Frames(Trace* t) {
        t->Mark("f0");
        co_await NextFrame{};
        t->Mark("f1");
        co_await NextFrame{};
        t->Mark("f2");
    }
    Routine Child(Trace* t) {
        t->Mark("child begin");
        co_await Wait{0.1f};
        t->Mark("child end");
    }
    // Awaits the child directly instead of starting it as a routine of its own, so the parent goes
    // on only when the child has ended.
    Routine Parent(Trace* t) {
        t->Mark("parent begin");
        co_await Child(t);
        t->Mark("parent after child");
    }
    // The sentinel is a local of the coroutine, so its destructor runs when the suspended
    // coroutine is destroyed. The wait of 10 s is longer than the tests that use it run.
    Routine Guarded(bool* destroyed, Trace* t) {
        Sentinel s{destroyed};
        co_await Wait{10.0f};
        t->Mark("never");
    }
    // The condition captures the pointer by value and reads the flag afresh at each check, so a
    // test can change the flag between frames.
    Routine Until(bool* flag, Trace* t) {
        co_await WaitUntil{[flag] { return *flag; }};
        t->Mark("flag seen");
    }
    // The wait before the throw makes the exception come up while a frame is being stepped, not
    // inside the call to StartRoutine.
    Routine Throws() {
        co_await NextFrame{};
        throw std::runtime_error("broken sequence");
    }
    // The object turns inactive while its own routine is still executing, so the routine has to be
    // ended at its next wait and not under its feet.
    Routine DeactivatesSelf(Trace* t) {
        t->Mark("before");
        gameObject()->SetActive(false);
        co_await NextFrame{};
        t->Mark("after");
    }
    Routine Realtime(Trace* t) {
        co_await WaitRealtime{0.1f};
        t->Mark("real");
    }
};

class RoutineTest : public ::testing::Test {
protected:
    valkyn::test::Harness h;
    // Initialised after h because it is declared after it. Creating an object needs the harness to
    // exist first.
    Runner* runner = GameObject::Create("runner")->AddComponent<Runner>();
    Trace t;
};

TEST_F(RoutineTest, StartsAtOnceAndWaitEndsOnTheFrameThatReachesItsTime) {
    runner->StartRoutine(runner->WaitThenMark(&t, 0.3f));
    // No frame has been stepped yet: StartRoutine itself runs the body up to its first wait.
    EXPECT_EQ(t.steps, (std::vector<std::string>{"begin"}));
    // At 60 frames a second, 0.3 s is reached on frame 18.
    h.Step(17);
    // After 17 frames 17/60, about 0.283 s, have passed, so the wait is still open.
    EXPECT_EQ(t.steps.size(), 1u);
    h.Step();
    ASSERT_EQ(t.steps.size(), 2u);
    EXPECT_EQ(t.frames[1], 18);
}

// A wait of zero does not fall through; it still gives up the current frame. Both routines start
// on frame 0 and resume on frame 1 in the order in which they were started, and "f2" follows on
// frame 2.
TEST_F(RoutineTest, ZeroWaitAndNextFrameResumeOnLaterFrames) {
    runner->StartRoutine(runner->Frames(&t));
    runner->StartRoutine(runner->WaitThenMark(&t, 0.0f));
    h.Step(3);
    EXPECT_EQ(t.steps, (std::vector<std::string>{"f0", "begin", "f1", "after wait", "f2"}));
    EXPECT_EQ(t.frames, (std::vector<int64_t>{0, 0, 1, 1, 2}));
}

TEST_F(RoutineTest, TimeScaleZeroFreezesScaledWaitsButNotRealtimeOnes) {
    runner->StartRoutine(runner->WaitThenMark(&t, 0.05f));
    runner->StartRoutine(runner->Realtime(&t));
    Time::timeScale = 0.0f;
    // The 60 frames are one second of real time, well past the 0.1 s of the realtime wait, but
    // they add nothing to scaled time.
    h.Step(60);
    EXPECT_EQ(t.steps, (std::vector<std::string>{"begin", "real"}));
    Time::timeScale = 1.0f;
    // The scaled wait still needs its full 0.05 s, which is 3 frames at 60 a second.
    h.Step(3);
    EXPECT_EQ(t.steps.back(), "after wait");
}

TEST_F(RoutineTest, AwaitedRoutineRunsInsideItsParent) {
    runner->StartRoutine(runner->Parent(&t));
    EXPECT_EQ(t.steps, (std::vector<std::string>{"parent begin", "child begin"}));
    // The child's wait of 0.1 s is 6 frames, so 0.12 s is enough to get past it.
    h.RunFor(0.12f);
    EXPECT_EQ(t.steps, (std::vector<std::string>{"parent begin", "child begin", "child end", "parent after child"}));
    EXPECT_EQ(t.frames[2], t.frames[3]); // the parent goes on in the same frame
}

// Destruction takes effect with the frame, so its flag is read only after a step, while
// deactivation ends the routine inside the SetActive call.
TEST_F(RoutineTest, StopsWhenItsObjectIsDestroyedOrDeactivated) {
    bool destroyedA = false, destroyedB = false;
    auto* other = GameObject::Create("other")->AddComponent<Runner>();
    runner->StartRoutine(runner->Guarded(&destroyedA, &t));
    other->StartRoutine(other->Guarded(&destroyedB, &t));
    Destroy(runner->gameObject());
    other->gameObject()->SetActive(false);
    EXPECT_TRUE(destroyedB); // deactivation stops at once
    h.Step();
    EXPECT_TRUE(destroyedA);
    EXPECT_EQ(h.engine().routines().Count(), 0u);
    // A routine cannot start on an inactive object.
    EXPECT_FALSE(other->StartRoutine(other->Frames(&t)));
    EXPECT_TRUE(h.LogContains("inactive"));
}

TEST_F(RoutineTest, RoutineThatDeactivatesItsOwnObjectEndsAtItsWait) {
    runner->StartRoutine(runner->DeactivatesSelf(&t));
    // The step that would have marked "after" is well within the 3 frames, and the count of zero
    // shows the routine was removed, not just paused.
    h.Step(3);
    EXPECT_EQ(t.steps, (std::vector<std::string>{"before"}));
    EXPECT_EQ(h.engine().routines().Count(), 0u);
}

TEST_F(RoutineTest, RoutineThatDestroysItsObjectMidWayIsSafe) {
    // The object is freed at the end of the frame in which the routine destroyed it; the routine
    // never resumes on freed memory (AddressSanitizer watches this).
    struct Self : Component {
        Routine Go(Trace* t) {
            co_await NextFrame{};
            Destroy(gameObject());
            t->Mark("destroyed self");
            co_await NextFrame{};
            t->Mark("resumed after free");
        }
    };
    auto* s = GameObject::Create("self")->AddComponent<Self>();
    s->StartRoutine(s->Go(&t));
    // Frame 1 resumes the routine, which destroys its object and still runs on to its next wait.
    // The further frames give a wrong resume the chance to show. From the end of frame 1 on, s
    // must not be used.
    h.Step(4);
    EXPECT_EQ(t.steps, (std::vector<std::string>{"destroyed self"}));
}

// The flag is set between frames, so a single step is enough for the routine to see it and go on.
TEST_F(RoutineTest, WaitUntilChecksOncePerFrame) {
    bool flag = false;
    runner->StartRoutine(runner->Until(&flag, &t));
    h.Step(5);
    EXPECT_TRUE(t.steps.empty());
    flag = true;
    h.Step();
    EXPECT_EQ(t.steps, (std::vector<std::string>{"flag seen"}));
}

TEST_F(RoutineTest, StopRoutineAndFailuresAreContained) {
    bool destroyed = false;
    RoutineHandle handle = runner->StartRoutine(runner->Guarded(&destroyed, &t));
    EXPECT_TRUE(h.engine().routines().IsRunning(handle));
    runner->StopRoutine(handle);
    // No frame is stepped in between: StopRoutine destroys the routine's locals before it returns.
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(h.engine().routines().IsRunning(handle));

    runner->StartRoutine(runner->Throws());
    // The throw comes on frame 1. It is logged, does not leave Step, and the failed routine is
    // removed.
    h.Step(2);
    EXPECT_TRUE(h.LogContains("Routine failed: broken sequence"));
    EXPECT_EQ(h.engine().routines().Count(), 0u);
}

// At 60 frames a second 0.5 s is 30 frames. The first run ends at 27, before the call, and the
// second at about 33, after it. The last second would reveal a repeated call.
TEST_F(RoutineTest, WaitAndExecuteCallsOnceAfterTheDelay) {
    int calls = 0;
    WaitAndExecute(runner, 0.5f, [&] { ++calls; });
    h.RunFor(0.45f);
    EXPECT_EQ(calls, 0);
    h.RunFor(0.1f);
    h.RunFor(1.0f);
    EXPECT_EQ(calls, 1);
}

} // namespace
