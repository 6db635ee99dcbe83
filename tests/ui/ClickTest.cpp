// Presses and clicks through the event system, driven by scripted pointer input.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "tests/ui/UiFixture.h"

namespace valkyn::test {
namespace {

using engine::Button;
using engine::GameObject;
using engine::InputEvent;
using engine::Vec2;

// The button is anchored at the canvas centre with no offset, and this point must fall on it.
constexpr Vec2 ON_BUTTON{540, 960};
constexpr Vec2 OFF_BUTTON{100, 100};

// Each test starts with a fresh canvas holding one centred button, and a counter that goes up with
// each click the button reports.
class ClickTest : public UiFixture {
protected:
    ClickTest() {
        canvas = MakeCanvas();
        GameObject* go = Element("Button", canvas, {0.5f, 0.5f}, {0, 0}, {300, 120});
        image = go->AddComponent<engine::Image>();
        button = go->AddComponent<Button>();
        GameObject* label = engine::GameObject::Create("Label", &go->transform());
        // The label fills the whole button, so a tap that lands on the text has to count for the
        // button above it in the hierarchy.
        label->AddComponent<engine::RectTransform>()->Stretch();
        label->AddComponent<engine::Text>()->text = "OK";
        button->onClick.Subscribe([this] { ++clicks; });
    }

    void Press(Vec2 at) { harness.PressScreen(at); }
    void Release(Vec2 at) { harness.ReleaseScreen(at); }
    void Move(Vec2 at) { harness.engine().headlessInput().QueueFrame({{InputEvent::Type::PointerMove, at}}); }

    engine::Canvas* canvas;
    engine::Image* image;
    Button* button;
    int clicks = 0;
};

// One press and release with the number of clicks it must give.
struct Gesture {
    const char* name;
    Vec2 press, release;
    bool interactable;
    int clicks;
};

TEST_F(ClickTest, AClickIsAPressAndAReleaseOverTheSameInteractableButton) {
    const Gesture cases[] = {
        {"tap on the button", ON_BUTTON, ON_BUTTON, true, 1},
        {"tap on its label", {540, 965}, {545, 960}, true, 1},
        {"pressed on it, released elsewhere", ON_BUTTON, OFF_BUTTON, true, 0},
        {"pressed elsewhere, released on it", OFF_BUTTON, ON_BUTTON, true, 0},
        {"tap on a disabled button", ON_BUTTON, ON_BUTTON, false, 0},
    };
    // All cases share one button, so the counter and the interactable flag are set anew each time.
    // Three steps cover the two queued frames and one more. No case may leave the button pressed,
    // or it would leak into the next.
    for (const Gesture& g : cases) {
        SCOPED_TRACE(g.name);
        clicks = 0;
        button->interactable = g.interactable;
        Press(g.press);
        Release(g.release);
        harness.Step(3);
        EXPECT_EQ(clicks, g.clicks);
        EXPECT_EQ(engine::EventSystem::PressedSelectable(), nullptr);
    }
}

TEST_F(ClickTest, APressAndReleaseInOneFrameStillClicks) {
    // Both events go into one frame here, whereas TapScreen spreads them over two; a single step
    // must therefore give the whole click.
    harness.engine().headlessInput().QueueFrame(
        {{InputEvent::Type::PointerDown, ON_BUTTON}, {InputEvent::Type::PointerUp, ON_BUTTON}});
    harness.Step();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ClickTest, AGroupThatIsNotInteractableSwallowsTheClick) {
    auto* group = canvas->gameObject()->AddComponent<engine::CanvasGroup>();
    // The button's own flag stays true, so only the group above it can stop the click.
    group->interactable = false;
    harness.TapScreen(ON_BUTTON);
    harness.Step(2);
    EXPECT_EQ(clicks, 0);
    group->interactable = true;
    harness.TapScreen(ON_BUTTON);
    harness.Step(2);
    // A total of 1 also shows that the blocked tap was dropped and not held back until the group
    // was enabled.
    EXPECT_EQ(clicks, 1);
}

TEST_F(ClickTest, AButtonUnderANonBlockingGroupIsReachedThroughIt) {
    // Made after the button under the same parent, so it lies on top, and at 1000 x 1000 it covers
    // the button fully. Its image takes the first tap.
    GameObject* cover = Element("Cover", canvas, {0.5f, 0.5f}, {0, 0}, {1000, 1000});
    cover->AddComponent<engine::Image>();
    harness.TapScreen(ON_BUTTON);
    harness.Step(2);
    EXPECT_EQ(clicks, 0);
    // The cover stays where it is, but its group now lets the pointer through to what lies below.
    cover->AddComponent<engine::CanvasGroup>()->blocksRaycasts = false;
    harness.TapScreen(ON_BUTTON);
    harness.Step(2);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ClickTest, ThePressedLookShowsWhileHeldOverTheButton) {
    // Pressed and disabled get colours that differ from each other and from white, so each look
    // can be told apart.
    button->colors.pressedColor = engine::Color{0.5f, 0.5f, 0.5f, 1};
    button->colors.disabledColor = engine::Color{1, 1, 1, 0.25f};
    EXPECT_EQ(image->LookColor(), engine::Color::White());
    Press(ON_BUTTON);
    harness.Step();
    EXPECT_TRUE(button->IsPressed());
    EXPECT_EQ(image->LookColor(), (engine::Color{0.5f, 0.5f, 0.5f, 1}));
    // The pressed look needs both the held pointer and the pointer over the button; leaving ends
    // it before any release.
    Move(OFF_BUTTON); // still held, but no longer over it
    harness.Step();
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(image->LookColor(), engine::Color::White());
    Release(OFF_BUTTON);
    harness.Step();
    button->interactable = false;
    // Read without a step in between, so the look must follow the flag at once and not wait for
    // the next frame.
    EXPECT_EQ(image->LookColor(), (engine::Color{1, 1, 1, 0.25f}));
}

TEST_F(ClickTest, AFailingClickHandlerIsLoggedAndPlayGoesOn) {
    // Added beside the fixture's counting listener, which must still have counted the click.
    button->onClick.Subscribe([] { throw std::runtime_error("boom"); });
    harness.TapScreen(ON_BUTTON);
    harness.Step(3);
    EXPECT_EQ(clicks, 1);
    // The search is for a fragment, so the level prefix the harness puts before the line does not
    // matter.
    EXPECT_TRUE(harness.LogContains("Exception in PointerClicked of Button: boom"));
}

TEST_F(ClickTest, AToggleFlipsOnEachClickAndShowsItsGraphicWhileOn) {
    GameObject* go = Element("Toggle", canvas, {0, 0}, {100, 100}, {80, 80});
    go->AddComponent<engine::Image>();
    auto* toggle = go->AddComponent<engine::Toggle>();
    GameObject* check = Element("Check", go, {0, 0}, {0, 0}, {80, 80});
    auto* checkImage = check->AddComponent<engine::Image>();
    // The check mark lies over the toggle; without this it could take the taps meant for the image
    // beneath it.
    checkImage->raycastTarget = false;
    toggle->SetGraphic(checkImage);
    std::vector<bool> seen;
    toggle->onValueChanged.Subscribe([&](bool on) { seen.push_back(on); });

    const Vec2 at{140, 140};
    harness.TapScreen(at);
    harness.Step(2);
    // The toggle starts on, so the first tap turns it off and the second turns it on again, which
    // gives the order false, true in the list.
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(checkImage->enabled());
    harness.TapScreen(at);
    harness.Step(2);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(checkImage->enabled());
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    // Set from code without telling the listeners (loading settings).
    toggle->SetIsOn(false, false);
    // The listener count stays at two while the graphic still goes off: the second argument
    // silences the listeners, not the display.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(checkImage->enabled());
}

} // namespace
} // namespace valkyn::test
