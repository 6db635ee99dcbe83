/*
 * Fixes how curves are sampled, which curves a controller refuses, and how an animator applies
 * them to objects. The first two tests need no engine: curves go in through AddClip, which sorts
 * and checks them, and are read back with Evaluate and RestValue. The CurvePose tests call Build
 * first, since its pointers are null until then; it sets up a harness, an empty scene and a unit
 * with a figure and a part. Play then picks a clip, Run lets frames pass, and the tests read
 * transforms and colours.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/AnimatorController.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "tests/support/Harness.h"

namespace {

using engine::AnimatedProperty;
using engine::AnimationClip;
using engine::AnimationCurve;
using engine::AnimatorController;
using engine::CurveInterpolation;
using engine::GameObject;

TEST(AnimationCurve, SamplesBetweenAndBeyondItsKeys) {
    struct Case {
        CurveInterpolation interpolation;
        float time;
        // Worked from the keys: at 0.3 a quarter of the way is done, so Linear gives 1 + 2 * 0.25
        // = 1.5. Smooth eases that quarter to 3 * 0.0625 - 2 * 0.015625 = 0.15625 and gives
        // 1.3125. Constant keeps 1 until the time of the next key is reached. Outside the keys the
        // nearest one holds.
        float expected;
    };
    // Keys (0.2, 1) and (0.6, 3), given out of order: AddClip sorts them.
    const Case cases[] = {
        {CurveInterpolation::Linear, 0.0f, 1.0f},   {CurveInterpolation::Linear, 0.2f, 1.0f},
        {CurveInterpolation::Linear, 0.3f, 1.5f},   {CurveInterpolation::Linear, 0.4f, 2.0f},
        {CurveInterpolation::Linear, 0.6f, 3.0f},   {CurveInterpolation::Linear, 5.0f, 3.0f},
        {CurveInterpolation::Smooth, 0.3f, 1.3125f}, {CurveInterpolation::Smooth, 0.4f, 2.0f},
        {CurveInterpolation::Smooth, 0.5f, 2.6875f}, {CurveInterpolation::Constant, 0.59f, 1.0f},
        {CurveInterpolation::Constant, 0.6f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "interpolation " << static_cast<int>(c.interpolation) << " at " << c.time);
        AnimatorController controller;
        controller.AddClip({.name = "Clip", .duration = 1.0f,
                            .curves = {{.path = "Figure", .property = AnimatedProperty::OffsetX,
                                        .keys = {{0.6f, 3.0f}, {0.2f, 1.0f}}, .interpolation = c.interpolation}}});
        const AnimationCurve& curve = controller.clips()[0].curves[0];
        EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-5f);
        // The rest value is that of the earliest key after sorting, so it is 1 although the key
        // with 3 was given first, and the interpolation has no effect on it.
        EXPECT_FLOAT_EQ(curve.RestValue(), 1.0f);
    }
}

TEST(AnimationCurve, BadCurvesAreRefusedWithTheirClip) {
    struct Case {
        const char* what;
        std::vector<AnimationCurve> curves;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Each case breaks a single rule for a clip of 1 s, so a refusal can be put down to that rule.
    // The last one shows that two curves for one property clash even when their keys lie at
    // different times.
    const Case cases[] = {
        {"no keys", {{.path = "Figure"}}},
        {"a key after the end", {{.path = "Figure", .keys = {{0.0f, 0.0f}, {1.5f, 1.0f}}}}},
        {"a key before the start", {{.path = "Figure", .keys = {{-0.1f, 0.0f}}}}},
        {"a value that is not finite", {{.path = "Figure", .keys = {{0.5f, inf}}}}},
        {"one property twice",
         {{.path = "Figure", .property = AnimatedProperty::Alpha, .keys = {{0.0f, 1.0f}}},
          {.path = "Figure", .property = AnimatedProperty::Alpha, .keys = {{0.5f, 0.0f}}}}},
    };
    for (const Case& c : cases) {
        // A new controller for each case keeps a clip named "Strike" from an earlier case out of
        // the result.
        AnimatorController controller;
        try {
            controller.AddClip({.name = "Strike", .duration = 1.0f, .curves = c.curves});
            // Reached only when AddClip did not throw. It does not end the test, so the other
            // cases are still tried.
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("\"Strike\""), std::string::npos) << c.what << ": " << e.what();
        }
    }
    // The same property on two objects is two curves.
    AnimatorController fine;
    EXPECT_NO_THROW(fine.AddClip({.name = "Strike", .duration = 1.0f,
                                  .curves = {{.path = "Figure", .keys = {{0.0f, 0.0f}}},
                                             {.path = "Figure/Spear", .keys = {{0.0f, 0.0f}}}}}));
}

// A unit with a figure and a part below it, driven by a controller with a lean, a fade and a hold.
class CurvePose : public ::testing::Test {
protected:
    void Build(float step) {
        // The old harness is destroyed before the next is made. The assignment alone would build
        // the new one first, and for a moment both would exist.
        _h.reset();
        _h = std::make_unique<valkyn::test::Harness>(engine::EngineConfig{.fixedDeltaTime = step});
        _h->LoadScene("Curves", [] {});
        auto c = std::make_shared<AnimatorController>();
        c->AddClip({.name = "Idle", .duration = 1.0f, .loop = true,
                    .curves = {{.path = "Figure", .property = AnimatedProperty::ScaleY,
                                .keys = {{0.0f, 1.0f}, {0.5f, 1.2f}, {1.0f, 1.0f}}}}});
        // The offset is Linear so that a test can work out its value by hand. All three curves
        // start and end at 0, which is also where the objects are built.
        c->AddClip({.name = "Strike", .duration = 0.5f,
                    .curves = {{.path = "Figure", .property = AnimatedProperty::OffsetX,
                                .keys = {{0.0f, 0.0f}, {0.25f, 0.4f}, {0.5f, 0.0f}}, .interpolation = CurveInterpolation::Linear},
                               {.path = "Figure", .property = AnimatedProperty::Rotation,
                                .keys = {{0.0f, 0.0f}, {0.25f, -20.0f}, {0.5f, 0.0f}}},
                               {.path = "Figure/Part", .property = AnimatedProperty::Alpha,
                                .keys = {{0.0f, 0.0f}, {0.1f, 1.0f}, {0.5f, 0.0f}}}}});
        c->AddClip({.name = "Fall", .duration = 0.4f, .holdAtEnd = true,
                    .curves = {{.path = "Figure", .property = AnimatedProperty::OffsetY, .keys = {{0.0f, 0.0f}, {0.4f, -0.5f}}},
                               {.path = "Figure", .property = AnimatedProperty::Alpha, .keys = {{0.0f, 1.0f}, {0.4f, 0.0f}}}}});
        // No object has this path; the clip is there to bring out the warning about a missing one.
        c->AddClip({.name = "Lost", .duration = 0.3f,
                    .curves = {{.path = "Nowhere", .property = AnimatedProperty::OffsetX, .keys = {{0.0f, 1.0f}}}}});
        _unit = GameObject::Create("Unit");
        // The unit stands away from the origin, so a curve that wrote to the unit's own transform
        // would be noticed.
        _unit->transform().SetPosition({3.0f, 2.0f});
        _figure = GameObject::Create("Figure", &_unit->transform());
        _body = _figure->AddComponent<engine::SpriteRenderer>();
        GameObject* part = GameObject::Create("Part", &_figure->transform());
        _part = part->AddComponent<engine::SpriteRenderer>();
        // A new sprite is opaque, but the strike's alpha curve rests at 0, so the part has to be
        // built invisible to match.
        _part->color.a = 0.0f;
        _animator = _unit->AddComponent<engine::Animator>();
        _animator->SetController(c);
    }
    // Frames until the scaled time has advanced by the seconds.
    void Run(float seconds) { _h->RunFor(seconds); }

    std::unique_ptr<valkyn::test::Harness> _h;
    // Build sets these anew, so a pointer copied from them must not be used after the next Build.
    GameObject* _unit = nullptr;
    GameObject* _figure = nullptr;
    engine::SpriteRenderer* _body = nullptr;
    engine::SpriteRenderer* _part = nullptr;
    engine::Animator* _animator = nullptr;
};

TEST_F(CurvePose, ThePoseDependsOnTheClipTimeOnlyAtAnyFrameRate) {
    struct Pose {
        float x, rotation, alpha;
    };
    std::vector<Pose> poses;
    for (float step : {1.0f / 60.0f, 1.0f / 10.0f}) {
        Build(step);
        _animator->Play("Strike");
        // 0.3 s is a whole number of steps at both rates.
        Run(0.3f);
        ASSERT_NEAR(_animator->ClipTime(), 0.3f, 1e-4f);
        poses.push_back({_figure->transform().localPosition().x, _figure->transform().localRotation(), _part->color.a});
        // The time 0.3 is 0.05 past the key at 0.25, a fifth of the way to the key at 0.5: 0.4 *
        // (1 - 0.2) = 0.32.
        EXPECT_NEAR(poses.back().x, 0.32f, 1e-4f) << "linear from 0.4 at 0.25 to 0 at 0.5";
        // The unit's own transform is the rules' alone.
        EXPECT_EQ(_unit->transform().position(), (engine::Vec2{3.0f, 2.0f}));
    }
    // The two rates reach 0.3 s in 18 and in 3 steps. Equal poses show that nothing is added up
    // from frame to frame.
    EXPECT_NEAR(poses[0].x, poses[1].x, 1e-5f);
    EXPECT_NEAR(poses[0].rotation, poses[1].rotation, 1e-4f);
    EXPECT_NEAR(poses[0].alpha, poses[1].alpha, 1e-5f);
}

TEST_F(CurvePose, ALeftClipPutsWhatItDroveBackToRest) {
    Build(1.0f / 10.0f);
    _animator->Play("Strike");
    Run(0.2f);
    // The lean and the flash must be well away from rest here, or the checks for their return
    // would pass without proving anything.
    ASSERT_GT(_figure->transform().localPosition().x, 0.1f);
    ASSERT_GT(_part->color.a, 0.5f);
    // Cut short by another clip: the lean and the part's flash go back at once, the idle scale runs.
    _animator->Play("Idle");
    Run(0.3f);
    EXPECT_FLOAT_EQ(_figure->transform().localPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(_figure->transform().localRotation(), 0.0f);
    EXPECT_FLOAT_EQ(_part->color.a, 0.0f);
    // At 0.3 s the idle scale is on its way from 1 to 1.2; a straight line would give 1.12, so
    // 1.05 is a loose lower bound.
    EXPECT_GT(_figure->transform().localScale().y, 1.05f);
    // Played to its end, the strike hands back to the resting clip at rest.
    _animator->Play("Strike");
    Run(0.5f);
    EXPECT_EQ(_animator->CurrentClipName(), "Idle");
    EXPECT_NEAR(_figure->transform().localPosition().x, 0.0f, 1e-6f);
    // The idle clip may already have begun its first step, hence the wider tolerance.
    EXPECT_NEAR(_figure->transform().localScale().y, 1.0f, 0.02f);
}

TEST_F(CurvePose, AHoldingClipKeepsItsLastPoseAndAMissingObjectIsLoggedOnce) {
    Build(1.0f / 10.0f);
    _animator->Play("Fall");
    // The fall lasts 0.4 s, so it has been held at its last keys for the remaining 0.6 s.
    Run(1.0f);
    EXPECT_EQ(_animator->CurrentClipName(), "Fall");
    EXPECT_FLOAT_EQ(_figure->transform().localPosition().y, -0.5f);
    EXPECT_FLOAT_EQ(_body->color.a, 0.0f);

    _animator->Play("Lost");
    Run(1.0f);
    int warnings = 0;
    // The comparison adds 1 for each log line that names the path in quotes. The clip was played
    // for several frames, so a total of 1 shows that the warning is not repeated with each of
    // them.
    for (const std::string& line : _h->logLines()) warnings += line.find("\"Nowhere\"") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    // Leaving the fall restores the figure; nothing else moved.
    EXPECT_FLOAT_EQ(_figure->transform().localPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(_body->color.a, 1.0f);
}

} // namespace
