// Where interface elements land on screen under different window sizes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "tests/ui/UiFixture.h"

namespace valkyn::test {
namespace {

using engine::Rect;
using engine::RectTransform;
using engine::Vec2;

// Tests here that never call SetScreen run on the 1080 x 1920 reference screen, where the scale is
// 1, so canvas units and screen pixels are the same number.
class LayoutTest : public UiFixture {};

// The scale is width / 1080 whatever the height. The 720 x 1560 case gives 2/3, so its canvas is
// 1080 x 2340 units: taller than the reference, which shows up anything measured from a fixed
// 1920.
struct ScreenCase {
    int width, height;
    float scale; // expected canvas scale factor (follows the width)
};

// The reference phone, the same shape at half size, and a taller phone.
const ScreenCase SCREENS[] = {{1080, 1920, 1.0f}, {540, 960, 0.5f}, {720, 1560, 720.0f / 1080.0f}};

TEST_F(LayoutTest, AnchorsFollowTheScreenUnderEachWindowSize) {
    engine::Canvas* canvas = MakeCanvas();
    // The corner at anchor {1, 1} is also the element's pivot, so its own top-right corner sits 20
    // left of and 30 below the screen's. At scale 1 its origin is 1080 - 20 - 200 = 860 by 1920 -
    // 30 - 100 = 1790.
    auto* corner = Element("TopRight", canvas, {1, 1}, {-20, -30}, {200, 100})->GetComponent<RectTransform>();
    auto* stretched = engine::GameObject::Create("Bar", &canvas->transform())->AddComponent<RectTransform>();
    stretched->anchorMin = {0, 0};
    stretched->anchorMax = {1, 0};
    stretched->pivot = {0.5f, 0};
    stretched->sizeDelta = {-40, 120}; // 20 in from each side, 120 tall
    stretched->anchoredPosition = {0, 10};
    // Anchored to the middle of the bar's left edge: x = 20 + 10 = 30, y = 10 + 60 - 25 = 45 in
    // canvas units.
    auto* child = Element("Icon", stretched->gameObject(), {0, 0.5f}, {10, 0}, {50, 50})->GetComponent<RectTransform>();

    for (const ScreenCase& sc : SCREENS) {
        SCOPED_TRACE(testing::Message() << sc.width << "x" << sc.height);
        // The elements are made once and only the screen changes, so ScreenRect has to answer for
        // the present window size.
        SetScreen(sc.width, sc.height);
        const float s = sc.scale;
        EXPECT_NEAR(canvas->ScaleFactor(), s, 1e-4f);
        const float cw = sc.width / s, ch = sc.height / s; // canvas size in canvas units
        ExpectRectNear(corner->ScreenRect(), Rect{(cw - 20 - 200) * s, (ch - 30 - 100) * s, 200 * s, 100 * s}, 0.05f);
        ExpectRectNear(stretched->ScreenRect(), Rect{20 * s, 10 * s, (cw - 40) * s, 120 * s}, 0.05f);
        ExpectRectNear(child->ScreenRect(), Rect{30 * s, (10 + 60 - 25) * s, 50 * s, 50 * s}, 0.05f);
    }
}

TEST_F(LayoutTest, OffsetsAreTheCornersDistancesFromTheirAnchors) {
    engine::Canvas* canvas = MakeCanvas();
    auto* r = engine::GameObject::Create("Panel", &canvas->transform())->AddComponent<RectTransform>();
    // An off-centre pivot, because neither the offsets nor the resulting rectangle may depend on
    // it.
    r->pivot = {0.25f, 0.75f};
    r->Stretch({10, 20}, {30, 40});
    EXPECT_EQ(r->offsetMin(), (Vec2{10, 20}));
    // Negative because the top-right corner lies inside its anchor: 1080 - 30 = 1050 and 1920 - 40
    // = 1880.
    EXPECT_EQ(r->offsetMax(), (Vec2{-30, -40}));
    ExpectRectNear(r->ScreenRect(), Rect{10, 20, 1080 - 40, 1920 - 60});
    // The anchors are still apart, so the wanted size is not the sizeDelta: a width of 100 across
    // a 1080 span takes a sizeDelta of -980.
    r->SetSize({100, 50});
    EXPECT_NEAR(r->size().x, 100, 1e-3f);
    EXPECT_NEAR(r->size().y, 50, 1e-3f);
}

TEST_F(LayoutTest, ScaleOfTheTransformActsAboutThePivotAndOnChildren) {
    engine::Canvas* canvas = MakeCanvas();
    engine::GameObject* parent = Element("Parent", canvas, {0.5f, 0.5f}, {0, 0}, {200, 200});
    parent->transform().SetLocalScale({2, 2});
    auto* child = Element("Child", parent, {1, 1}, {0, 0}, {10, 10})->GetComponent<RectTransform>();
    // Unscaled it would span 440 to 640 across; doubling about the centre pivot at 540 gives 340
    // to 740.
    ExpectRectNear(parent->GetComponent<RectTransform>()->ScreenRect(), Rect{540 - 200, 960 - 200, 400, 400});
    // The child's pivot is the parent's top-right corner, and it is twice its size.
    ExpectRectNear(child->ScreenRect(), Rect{740 - 20, 1160 - 20, 20, 20});
}

TEST_F(LayoutTest, RotatedElementsAreHitInTheirOwnShape) {
    engine::Canvas* canvas = MakeCanvas();
    engine::GameObject* bar = Element("Bar", canvas, {0.5f, 0.5f}, {0, 0}, {400, 20});
    bar->transform().SetLocalRotation(90);
    auto* r = bar->GetComponent<RectTransform>();
    EXPECT_TRUE(r->ContainsScreenPoint({540, 960 + 150}));
    // The unrotated bar spans x 340 to 740 and would contain this point; turned by 90 degrees it
    // covers only 530 to 550.
    EXPECT_FALSE(r->ContainsScreenPoint({540 + 150, 960}));
}

TEST_F(LayoutTest, MatchingHeightScalesByTheScreensHeight) {
    // A landscape window: matching height keeps the reference height on screen.
    EXPECT_NEAR(engine::Canvas::ScaleFactorFor({1920, 960}, {1080, 1920}, 1.0f), 0.5f, 1e-5f);
    // The last argument is the weight of the height: 0 takes the width ratio alone, 1 the height
    // ratio alone.
    EXPECT_NEAR(engine::Canvas::ScaleFactorFor({1920, 960}, {1080, 1920}, 0.0f), 1920.0f / 1080.0f, 1e-4f);
    // Halfway blends in log space: the geometric mean of the two.
    EXPECT_NEAR(engine::Canvas::ScaleFactorFor({1920, 960}, {1080, 1920}, 0.5f), std::sqrt(0.5f * 1920.0f / 1080.0f), 1e-4f);
}

TEST_F(LayoutTest, ElementsConvertToAndFromTheWorldThroughTheCamera) {
    engine::GameObject* camObj = engine::GameObject::Create("Main Camera");
    camObj->tag = "MainCamera";
    auto* cam = camObj->AddComponent<engine::Camera>();
    cam->orthographicSize = 8.0f; // 120 pixels per unit on a 1920 tall screen
    engine::Canvas* canvas = MakeCanvas();
    auto* r = Element("Marker", canvas, {0.5f, 0.5f}, {240, -120}, {10, 10})->GetComponent<RectTransform>();
    // The camera stands at the origin, so the screen's centre is world (0, 0) and 240 / 120 = 2
    // units. The way back multiplies: 3 units up are 360 canvas units.
    Vec2 world = r->WorldPosition();
    EXPECT_NEAR(world.x, 2.0f, 1e-4f);
    EXPECT_NEAR(world.y, -1.0f, 1e-4f);
    Vec2 back = r->AnchoredPositionForWorldPoint({-1.0f, 3.0f});
    EXPECT_NEAR(back.x, -120.0f, 1e-3f);
    EXPECT_NEAR(back.y, 360.0f, 1e-3f);
}

} // namespace
} // namespace valkyn::test

#include "engine/GameObject.h"
#include "engine/Tween.h"
#include "engine/ui/UiTweens.h"

namespace valkyn::test {
namespace {

TEST_F(LayoutTest, ASizeTweenReachesItsSizeAndEndsWithItsElement) {
    engine::Canvas* canvas = MakeCanvas();
    auto* r = Element("Panel", canvas, {0.5f, 0.5f}, {0, 0}, {100, 100})->GetComponent<RectTransform>();
    engine::Tween t = engine::Tweens::DOSizeDelta(*r, {300, 50}, 0.3f);
    harness.Step(9);
    // Nine steps of 1/60 s are half of 0.3 s. One frame moves the width by about 11, so the
    // tolerance of 15 allows for being a frame early or late.
    EXPECT_NEAR(r->sizeDelta.x, 200.0f, 15.0f); // halfway, linear
    harness.Step(9);
    // Compared exactly: the last step must land on the target value itself, without rounding left
    // over.
    EXPECT_EQ(r->sizeDelta, (Vec2{300, 50}));
    EXPECT_FALSE(t.IsActive());

    engine::Tween slide = engine::Tweens::DOAnchorPos(*r, {500, 0}, 1.0f);
    harness.Step(2);
    // Destroyed long before the slide's one second is up. The steps that follow give the tween its
    // chance to end instead of writing to an element that is gone.
    engine::Destroy(r->gameObject());
    harness.Step(2);
    EXPECT_FALSE(slide.IsActive());
}

} // namespace
} // namespace valkyn::test
