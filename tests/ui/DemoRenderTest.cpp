// The demo scene drawn by the software renderer, checked against what it must show.
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/render/DemoScene.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/ui/RenderFixture.h"

namespace valkyn::test {
namespace {

using engine::DemoScene;
using engine::GameObject;
using engine::RectTransform;
using engine::Vec2;

class DemoRenderTest : public RenderFixture {
protected:
    void Load(int width, int height) {
        Open(width, height);
        DemoScene::Register(*art);
        harness.LoadScene(DemoScene::NAME);
        harness.Step(3);
        DrawAndCapture();
    }

    RectTransform* Rect(const char* name) {
        GameObject* go = GameObject::Find(name);
        EXPECT_NE(go, nullptr) << name;
        return go->GetComponent<RectTransform>();
    }

    // Pixels of the element's rectangle that are the given colour (within tol).
    int CountColour(const engine::Rect& r, Rgb c, int tol) {
        int n = 0;
        for (int y = static_cast<int>(r.y) + 1; y < static_cast<int>(r.y + r.height) - 1; ++y)
            for (int x = static_cast<int>(r.x) + 1; x < static_cast<int>(r.x + r.width) - 1; ++x) {
                Rgb p = At({static_cast<float>(x), static_cast<float>(y)});
                if (std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol) ++n;
            }
        return n;
    }
};

TEST_F(DemoRenderTest, SpritesAreDrawnBySortingOrderWithTheirColourAndAlpha) {
    Load(540, 960);
    // The background where nothing is drawn: the bottom-left of the world, above the panel.
    EXPECT_RGB_NEAR(At(WorldToScreen({-4.2f, 4.2f})), Expected(DemoScene::BACKGROUND), 1);
    // The front square was made first, so only its sorting order can put it on top.
    EXPECT_RGB_NEAR(At(WorldToScreen(DemoScene::SORT_OVERLAP_WORLD)), Expected(DemoScene::SORT_FRONT_COLOR), 2);
    EXPECT_RGB_NEAR(At(WorldToScreen({-3.1f, 2.6f})), Expected(DemoScene::SORT_BACK_COLOR), 2);
    EXPECT_RGB_NEAR(At(WorldToScreen(DemoScene::GHOST_WORLD)),
                    Blend(engine::Color::White(), DemoScene::GHOST_ALPHA, DemoScene::BACKGROUND), 3);
}

TEST_F(DemoRenderTest, GroupsFadeTheirPanelsAndNestedGroupsMultiply) {
    Load(540, 960);
    engine::Rect panel = Rect("FadedPanel")->ScreenRect();
    Rgb panelColour = Blend(engine::Color::White(), DemoScene::PANEL_ALPHA, DemoScene::BACKGROUND);
    EXPECT_RGB_NEAR(At({panel.x + 20, panel.y + 20}), panelColour, 3);
    engine::Color panelC{panelColour.r / 255.0f, panelColour.g / 255.0f, panelColour.b / 255.0f, 1};
    Vec2 nested = Rect("NestedPanel")->ScreenCenter();
    EXPECT_RGB_NEAR(At(nested), Blend(DemoScene::NESTED_COLOR, DemoScene::PANEL_ALPHA * DemoScene::NESTED_ALPHA, panelC), 3);
}

TEST_F(DemoRenderTest, TheGaugeIsFilledToItsAmount) {
    Load(540, 960);
    engine::Rect g = Rect("Gauge")->ScreenRect();
    float midY = g.y + g.height / 2;
    EXPECT_RGB_NEAR(At({g.x + g.width * (DemoScene::GAUGE_FILL - 0.05f), midY}), Expected(DemoScene::GAUGE_FILL_COLOR), 2);
    EXPECT_RGB_NEAR(At({g.x + g.width * (DemoScene::GAUGE_FILL + 0.05f), midY}), Expected(DemoScene::GAUGE_BACK_COLOR), 2);
}

TEST_F(DemoRenderTest, TextsAreDrawnWithTheirColourTags) {
    Load(540, 960);
    // The title: the old-style face draws a fair share of its box.
    engine::Rect title = Rect("Title")->ScreenRect();
    int titleInk = CountColour(title, Expected(engine::Color::Rgb8(242, 230, 200)), 12);
    EXPECT_GT(titleInk, 300);
    // The tagline's first word is gold, its second tagged word frost blue, the rest grey.
    engine::Rect tag = Rect("Tagline")->ScreenRect();
    engine::Rect leftHalf{tag.x, tag.y, tag.width / 2, tag.height};
    engine::Rect rightHalf{tag.x + tag.width / 2, tag.y, tag.width / 2, tag.height};
    EXPECT_GT(CountColour(leftHalf, Expected(DemoScene::GOLD_TAG), 10), 40);
    EXPECT_EQ(CountColour(rightHalf, Expected(DemoScene::GOLD_TAG), 10), 0);
    EXPECT_GT(CountColour(rightHalf, Expected(engine::Color::Rgb8(0x4F, 0xC3, 0xF7)), 10), 40);
    // A wrapped text takes more than one line: ink in the lower half of its box too.
    engine::Rect wrapped = Rect("Wrapped")->ScreenRect();
    engine::Rect upper{wrapped.x, wrapped.y + wrapped.height / 2, wrapped.width, wrapped.height / 2};
    engine::Rect lower{wrapped.x, wrapped.y, wrapped.width, wrapped.height / 2};
    Rgb ink = Expected(engine::Color::Rgb8(180, 188, 200));
    EXPECT_GT(CountColour(upper, ink, 12), 50);
    EXPECT_GT(CountColour(lower, ink, 12), 50);
}

TEST_F(DemoRenderTest, ButtonsShowTheirLooksAndAClickUpdatesTheCounter) {
    Load(540, 960);
    Vec2 enabled = Rect("PressButton")->ScreenCenter() + Vec2{-90, 22};
    Vec2 disabled = Rect("DisabledButton")->ScreenCenter() + Vec2{-90, 22};
    Rgb normal = Expected(engine::Color::Rgb8(58, 123, 213));
    EXPECT_RGB_NEAR(At(enabled), normal, 2);
    // Disabled: tinted grey and half transparent over the background.
    Rgb dis = At(disabled);
    EXPECT_LT(dis.b, normal.b - 40);

    engine::Rect counter = Rect("Counter")->ScreenRect();
    Rgb gold = Expected(DemoScene::GOLD_TAG);
    int before = CountColour(counter, gold, 10);
    EXPECT_GT(before, 10);
    Vec2 centre = Rect("PressButton")->ScreenCenter();
    for (int i = 0; i < 10; ++i) harness.TapScreen(centre);
    harness.Step(22);
    EXPECT_EQ(GameObject::Find("Counter")->GetComponent<engine::Text>()->text, "Pressed <color=#FFD916>10</color> times");
    DrawAndCapture();
    // "10" is drawn in gold where "0" was: more gold ink.
    EXPECT_GT(CountColour(counter, gold, 10), before);
}

TEST_F(DemoRenderTest, AWideWindowIsLetterboxedAndKeepsTheWorldWidth) {
    Load(1000, 500);
    const engine::Viewport& vp = renderer->viewport();
    EXPECT_EQ(vp.height, 500);
    EXPECT_EQ(vp.width, 375); // 3:4 at most
    EXPECT_EQ(vp.x, (1000 - 375) / 2);
    // Bars either side; the game's background inside.
    EXPECT_RGB_NEAR(AtTarget(5, 250), (Rgb{0, 0, 0}), 0);
    EXPECT_RGB_NEAR(AtTarget(995, 250), (Rgb{0, 0, 0}), 0);
    EXPECT_NEAR(engine::Camera::main()->orthographicSize * 2 * vp.width / vp.height, DemoScene::WORLD_WIDTH, 1e-3f);
    EXPECT_RGB_NEAR(At(WorldToScreen(DemoScene::SORT_OVERLAP_WORLD)), Expected(DemoScene::SORT_FRONT_COLOR), 2);
}

} // namespace
} // namespace valkyn::test
