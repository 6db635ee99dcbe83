// Tweens: frame timing under time scale 1 and 0, delay, kill, targets, jump arcs and shakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Time.h"
#include "engine/TweenManager.h"
#include "engine/Tweens.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// The hero is the usual target. t is a reference into it, so a test that destroys the hero must
// not use t afterwards.
class TweenTest : public ::testing::Test {
protected:
    valkyn::test::Harness h;
    GameObject* hero = GameObject::Create("hero");
    Transform& t = hero->transform();
    int completions = 0;
    // Stays at -1 until a completion runs, which no real frame number can be mistaken for.
    int64_t completedOn = -1;

    // Records how often and on which frame the move completed. The callback captures the fixture,
    // not the tween, so it works for several tweens in one test.
    Tween CountedMove(Vec2 to, float seconds) {
        return Tweens::DOMove(t, to, seconds).OnComplete([this] {
            ++completions;
            completedOn = Time::frameCount;
        });
    }
};

// At 60 frames a second 0.3 s is 18 frames. The end is compared exactly, so the last step must
// land on the target itself and not on a rounded value near it.
TEST_F(TweenTest, MoveOfThreeTenthsEndsOnFrame18ExactlyAtItsTarget) {
    const Vec2 to{1.3f, -0.7f};
    Tween tw = CountedMove(to, 0.3f);
    h.Step(17);
    EXPECT_NE(t.position(), to);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(tw.IsActive());
    h.Step();
    EXPECT_EQ(t.position(), to);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(completedOn, 18);
    EXPECT_FALSE(tw.IsActive());
    h.Step(30);
    EXPECT_EQ(completions, 1);
    // A kept handle of an ended tween is harmless.
    tw.Kill(true);
    tw.OnComplete([this] { ++completions; }).SetDelay(1.0f);
    h.Step();
    EXPECT_EQ(completions, 1);
}

// Starts a move in its Start, that is during frame 1.
class Mover : public Component {
public:
    int64_t arrivedOn = -1;

protected:
    // The move is made while frame 1 is running and needs 18 frames after it, so it arrives on
    // frame 19, not 18.
    void Start() override {
        Tweens::DOMove(transform(), {1, 1}, 0.3f).OnComplete([this] { arrivedOn = Time::frameCount; });
    }
};

TEST_F(TweenTest, TweenMadeDuringAFrameCountsFromThatFrame) {
    auto* mover = GameObject::Create("mover")->AddComponent<Mover>();
    h.Step(18);
    EXPECT_EQ(mover->arrivedOn, -1);
    h.Step();
    EXPECT_EQ(mover->arrivedOn, 19);
}

TEST_F(TweenTest, TimeScaleZeroFreezesScaledTweensButNotUnscaledOnes) {
    GameObject* panel = GameObject::Create("panel");
    Tweens::DOMove(t, {5, 0}, 0.3f);
    bool unscaledDone = false;
    // SetUpdate(true) puts this tween on unscaled time, so it finishes during the 60 frames in
    // which the other stands still.
    Tweens::DOMove(panel->transform(), {0, 5}, 0.3f).SetUpdate(true).OnComplete([&] { unscaledDone = true; });
    Time::timeScale = 0.0f;
    h.Step(60);
    EXPECT_EQ(t.position(), Vec2(0, 0));
    EXPECT_TRUE(unscaledDone);
    EXPECT_EQ(panel->transform().position(), Vec2(0, 5));
    Time::timeScale = 1.0f;
    // The full 18 frames are needed after the freeze, so the frozen frames counted for nothing.
    h.Step(18);
    EXPECT_EQ(t.position(), Vec2(5, 0));
}

TEST_F(TweenTest, ZeroDurationCompletesOnItsFirstStep) {
    CountedMove({2, 2}, 0.0f);
    EXPECT_EQ(completions, 0); // nothing runs before the next frame
    h.Step();
    EXPECT_EQ(t.position(), Vec2(2, 2));
    EXPECT_EQ(completedOn, 1);
}

TEST_F(TweenTest, DelayedTweenReadsItsStartWhenTheDelayEnds) {
    // The delay of 0.2 s is 12 frames and the move 18, so it completes on frame 30.
    CountedMove({0, 3}, 0.3f).SetDelay(0.2f);
    h.Step(6);
    EXPECT_EQ(t.position(), Vec2(0, 0)); // waiting
    t.SetPosition({0, 1});               // moved by someone else during the delay
    h.Step(6);                           // frame 12: the delay is over, the tween starts here
    EXPECT_FLOAT_EQ(t.position().y, 1.0f);
    h.Step(9);
    // Frame 21 is 9 of 18 frames into the move from y = 1 to y = 3, which gives 2. Had the start
    // been read when the tween was made, y would be 1.5 here.
    EXPECT_NEAR(t.position().y, 2.0f, 1e-4f); // halfway from where it started
    h.Step(9);
    EXPECT_EQ(t.position(), Vec2(0, 3));
    EXPECT_EQ(completedOn, 30);
}

TEST_F(TweenTest, KillStopsWhereItIsOrJumpsToTheEnd) {
    for (bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "complete" : "no complete");
        // Both passes use the same hero, so position and count are set back before each.
        t.SetPosition({0, 0});
        completions = 0;
        Tween tw = CountedMove({10, 0}, 1.0f);
        h.Step(30);
        // After 30 of 60 frames the hero is at x = 5. Kill(false) leaves it there, while
        // Kill(true) puts it at 10 and calls the completion before returning, as no frame is
        // stepped before the checks.
        tw.Kill(complete);
        EXPECT_FALSE(tw.IsActive());
        EXPECT_EQ(completions, complete ? 1 : 0);
        if (complete) {
            EXPECT_EQ(t.position(), Vec2(10, 0));
        } else {
            EXPECT_NEAR(t.position().x, 5.0f, 1e-3f);
        }
        const Vec2 after = t.position();
        // Enough frames for the whole move, so a tween that was only paused would show.
        h.Step(60);
        EXPECT_EQ(t.position(), after);
        EXPECT_EQ(completions, complete ? 1 : 0);
    }
}

// The hero is reached in three ways: through its transform, through a component on it, and through
// a target set by hand. All three tweens must end with it, while the one on another object runs to
// its end.
TEST_F(TweenTest, TweensDieWithTheirTargetWithoutCompleting) {
    auto* sprite = hero->AddComponent<SpriteRenderer>();
    GameObject* other = GameObject::Create("other");
    Tween move = CountedMove({1, 0}, 0.5f);
    Tween fade = Tweens::DOFade(*sprite, 0.0f, 0.5f).OnComplete([this] { ++completions; });
    Tween elsewhere = Tweens::DOMove(other->transform(), {4, 4}, 0.5f);
    // A generic tween given the hero as target goes with it too.
    float value = 0.0f;
    // Two plain lambdas tell the manager nothing about an object, so without SetTarget this tween
    // would not end with the hero.
    Tween generic =
        Tweens::To([&] { return value; }, [&](float v) { value = v; }, 1.0f, 0.5f).SetTarget(hero);
    h.Step(5);
    // Only 5 of the 30 frames have run, so none of the hero's tweens was near completing by
    // itself.
    Destroy(hero);
    h.Step(40);
    EXPECT_FALSE(move.IsActive());
    EXPECT_FALSE(fade.IsActive());
    EXPECT_FALSE(generic.IsActive());
    EXPECT_EQ(completions, 0);
    EXPECT_LT(value, 1.0f);
    EXPECT_EQ(other->transform().position(), Vec2(4, 4));
    EXPECT_FALSE(elsewhere.IsActive());

    // Kill(target) takes only that target's tweens.
    GameObject* third = GameObject::Create("third");
    Tween a = Tweens::DOMove(other->transform(), {0, 0}, 1.0f);
    Tween b = Tweens::DOScale(other->transform(), 2.0f, 1.0f);
    Tween c = Tweens::DOMove(third->transform(), {1, 1}, 1.0f);
    // Returns how many tweens it ended: the move and the scale. The earlier move on the same
    // object has already finished and is not counted.
    EXPECT_EQ(h.engine().tweens().Kill(other), 2);
    EXPECT_FALSE(a.IsActive());
    EXPECT_FALSE(b.IsActive());
    EXPECT_TRUE(c.IsActive());
}

// The completion runs while the manager is stepping its tweens and changes them from inside: it
// kills one, destroys a target and adds a new tween.
TEST_F(TweenTest, CompletionMayDestroyTheTargetKillOthersAndStartNewTweens) {
    GameObject* other = GameObject::Create("other");
    Tween victim = Tweens::DOMove(other->transform(), {9, 9}, 1.0f);
    Tween follow;
    Tween self = Tweens::DOMove(t, {1, 0}, 0.1f);
    // Set apart from the creation, because the callback refers to self, which must first hold the
    // tween.
    self.OnComplete([&] {
        self.Kill(true); // killing itself from its own completion does nothing more
        victim.Kill();
        Destroy(hero);
        // Made during frame 6, when the 0.1 s move completes, so it needs 6 more frames and ends
        // on frame 12.
        follow = Tweens::DOMove(other->transform(), {-1, 0}, 0.1f).OnComplete([&] { ++completions; });
    });
    h.Step(6);
    EXPECT_FALSE(victim.IsActive());
    EXPECT_TRUE(follow.IsActive());
    h.Step(6);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(other->transform().position(), Vec2(-1, 0));
    EXPECT_EQ(h.engine().tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, EaseShapesTheWayButNotTheEnd) {
    struct Case {
        Ease ease;
        // The share of the way covered at a quarter of the time: 0.25 squared is 0.0625 for
        // InQuad, 1 less 0.75 squared is 0.4375 for OutQuad, and twice 0.0625 is 0.125 for
        // InOutQuad.
        float atQuarter;
    };
    for (Case c : {Case{Ease::Linear, 0.25f}, Case{Ease::InQuad, 0.0625f}, Case{Ease::OutQuad, 0.4375f},
                   Case{Ease::InOutQuad, 0.125f}}) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        t.SetPosition({0, 0});
        Tweens::DOMove(t, {4, 0}, 0.4f).SetEase(c.ease);
        // 6 of the 24 frames that 0.4 s takes, so exactly a quarter.
        h.Step(6);
        EXPECT_NEAR(t.position().x, 4.0f * c.atQuarter, 1e-3f);
        h.Step(18);
        EXPECT_EQ(t.position(), Vec2(4, 0));
    }
}

TEST_F(TweenTest, LoopsReplayFromTheStartThenComplete) {
    CountedMove({1, 0}, 0.1f).SetLoops(3);
    h.Step(9);
    // Each loop takes 6 frames, so frame 9 is 3 frames into the second one, which started again
    // from x = 0. All three end on frame 18.
    EXPECT_NEAR(t.position().x, 0.5f, 1e-3f); // halfway through the second loop
    h.Step(9);
    EXPECT_EQ(t.position(), Vec2(1, 0));
    EXPECT_EQ(completedOn, 18);
}

// The power is the height of each arc, not shared among them, and the arcs divide the duration
// evenly.
TEST_F(TweenTest, JumpRisesByItsPowerInEachArcAndLandsOnTheEnd) {
    struct Case {
        int jumps;
        float power;
    };
    for (Case c : {Case{1, 1.5f}, Case{2, 0.5f}}) {
        SCOPED_TRACE(c.jumps);
        t.SetPosition({0, 0});
        Tweens::DOJump(t, {2, 0}, c.power, c.jumps, 0.6f);
        std::vector<float> heights;
        for (int f = 0; f < 36; ++f) {
            h.Step();
            // heights[f] is the height after frame f + 1, which is why the indices below subtract
            // 1.
            heights.push_back(t.position().y);
        }
        // Peaks at the middle of each arc, back on the line between arcs.
        const int arcFrames = 36 / c.jumps;
        // With 2 jumps arcFrames is 18, so the peaks are at indices 8 and 26 and the landings at
        // 17 and 35. With 1 jump the peak is at 17 and the landing at 35.
        for (int k = 0; k < c.jumps; ++k) {
            EXPECT_NEAR(heights[static_cast<size_t>(k * arcFrames + arcFrames / 2 - 1)], c.power, 1e-3f);
            EXPECT_NEAR(heights[static_cast<size_t>((k + 1) * arcFrames - 1)], 0.0f, 1e-3f);
        }
        EXPECT_LE(*std::max_element(heights.begin(), heights.end()), c.power + 1e-4f);
        EXPECT_EQ(t.position(), Vec2(2, 0));
    }
}

TEST_F(TweenTest, ShakeStaysWithinStrengthAndReturnsToItsStart) {
    // Runs one whole shake of 0.5 s, or 30 frames, and returns its offsets from the start. Seeding
    // again for each run keeps the result free of what the generator gave before.
    auto path = [&](uint64_t seed) {
        t.SetLocalPosition({3, -2});
        h.engine().tweens().Seed(seed);
        Tweens::DOShakePosition(t, 0.5f, 0.4f);
        std::vector<Vec2> offsets;
        for (int f = 0; f < 30; ++f) {
            h.Step();
            offsets.push_back(t.localPosition() - Vec2{3, -2});
        }
        return offsets;
    };
    const std::vector<Vec2> first = path(7);
    float largest = 0.0f;
    for (Vec2 o : first) {
        EXPECT_LE(o.Length(), 0.4f + 1e-4f);
        largest = std::max(largest, o.Length());
    }
    EXPECT_GT(largest, 0.2f); // it does shake
    // Must be checked before the next call of path, which sets the position itself. The comparison
    // is exact, so no small offset may remain.
    EXPECT_EQ(t.localPosition(), Vec2(3, -2));
    EXPECT_EQ(path(7), first); // reproducible from the seed
    EXPECT_NE(path(8), first);
}

// The failing tween and the shake run in the same frames, so the shake also shows that the
// exception does not disturb other tweens.
TEST_F(TweenTest, GenericShakeAndFailingSetterAreContained) {
    Vec2 anchored{10, 10};
    Tweens::Shake([&] { return anchored; }, [&](Vec2 v) { anchored = v; }, 0.3f, 5.0f);
    int calls = 0;
    Tween broken = Tweens::To([] { return 0.0f; },
                              [&](float) {
                                  ++calls;
                                  throw std::runtime_error("setter broke");
                              },
                              1.0f, 0.5f);
    float largest = 0.0f;
    for (int f = 0; f < 18; ++f) {
        h.Step();
        largest = std::max(largest, Vec2::Distance(anchored, {10, 10}));
    }
    EXPECT_GT(largest, 1.0f);
    EXPECT_LE(largest, 5.0f + 1e-4f);
    EXPECT_EQ(anchored, Vec2(10, 10));
    // Out of 18 frames only the first reached the setter: the tween is ended at its first failure
    // and not tried again on each frame.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(broken.IsActive());
    EXPECT_TRUE(h.LogContains("setter broke"));
}

} // namespace
