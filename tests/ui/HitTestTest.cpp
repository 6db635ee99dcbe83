// What the pointer hits: the "is the pointer over the interface" test and the topmost element.
#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTraversal.h"
#include "tests/ui/UiFixture.h"

namespace valkyn::test {
namespace {

using engine::CanvasGroup;
using engine::EventSystem;
using engine::GameObject;
using engine::Image;
using engine::Vec2;

class HitTestTest : public UiFixture {
protected:
    HitTestTest() { canvas = MakeCanvas(); }

    // A 200 x 200 image centred at (x, y) of the canvas (screen pixels at the reference size).
    GameObject* Box(const std::string& name, GameObject* parent, Vec2 centre) {
        GameObject* go = parent ? Element(name, parent, {0, 0}, centre, {200, 200})
                                : Element(name, canvas, {0, 0}, centre, {200, 200});
        go->GetComponent<engine::RectTransform>()->pivot = {0.5f, 0.5f};
        go->AddComponent<Image>();
        return go;
    }

    engine::Canvas* canvas;
};

TEST_F(HitTestTest, OnlyRaycastTargetsUnderThePointerCount) {
    GameObject* box = Box("Box", nullptr, {300, 300});
    EXPECT_TRUE(EventSystem::IsPointerOverUI({300, 300}));
    EXPECT_TRUE(EventSystem::IsPointerOverUI({399, 201}));
    EXPECT_FALSE(EventSystem::IsPointerOverUI({401, 300}));
    // The canvas itself draws nothing and catches nothing.
    EXPECT_FALSE(EventSystem::IsPointerOverUI({900, 1500}));

    box->GetComponent<Image>()->raycastTarget = false;
    EXPECT_FALSE(EventSystem::IsPointerOverUI({300, 300}));
    box->GetComponent<Image>()->raycastTarget = true;
    box->SetActive(false);
    EXPECT_FALSE(EventSystem::IsPointerOverUI({300, 300}));
    box->SetActive(true);
    box->GetComponent<Image>()->SetEnabled(false);
    EXPECT_FALSE(EventSystem::IsPointerOverUI({300, 300}));
}

TEST_F(HitTestTest, AGroupThatDoesNotBlockLetsThePointerThroughToWhatIsBehind) {
    GameObject* back = Box("Back", nullptr, {300, 300});
    GameObject* panel = Box("Panel", nullptr, {300, 300});
    GameObject* label = Box("Label", panel, {100, 100});
    auto* group = panel->AddComponent<CanvasGroup>();
    EXPECT_EQ(EventSystem::Raycast({300, 300})->gameObject(), label);

    group->blocksRaycasts = false;
    EXPECT_EQ(EventSystem::Raycast({300, 300})->gameObject(), back);
    back->SetActive(false);
    EXPECT_FALSE(EventSystem::IsPointerOverUI({300, 300}));

    // A child group that ignores its parents blocks again.
    auto* own = label->AddComponent<CanvasGroup>();
    own->ignoreParentGroups = true;
    EXPECT_EQ(EventSystem::Raycast({300, 300})->gameObject(), label);
    // A switched-off group has no say.
    group->SetEnabled(false);
    own->SetEnabled(false);
    EXPECT_EQ(EventSystem::Raycast({300, 300})->gameObject(), label);
}

TEST_F(HitTestTest, ADisabledButtonStillCoversWhatIsBehindIt) {
    GameObject* b = Box("Button", nullptr, {500, 500});
    auto* button = b->AddComponent<engine::Button>();
    button->interactable = false;
    EXPECT_TRUE(EventSystem::IsPointerOverUI({500, 500}));
    EXPECT_EQ(EventSystem::SelectableAt({500, 500}), button);
    EXPECT_FALSE(button->IsInteractable());
    // A group that is not interactable disables the buttons in it the same way.
    button->interactable = true;
    auto* group = b->AddComponent<CanvasGroup>();
    group->interactable = false;
    EXPECT_FALSE(button->IsInteractable());
    EXPECT_TRUE(EventSystem::IsPointerOverUI({500, 500}));
}

TEST_F(HitTestTest, NestedGroupsMultiplyTheirAlphaAndTransparentElementsStillBlock) {
    GameObject* outer = Box("Outer", nullptr, {300, 300});
    GameObject* inner = Box("Inner", outer, {100, 100});
    GameObject* leaf = Box("Leaf", inner, {100, 100});
    outer->AddComponent<CanvasGroup>()->alpha = 0.5f;
    inner->AddComponent<CanvasGroup>()->alpha = 0.4f;
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(*leaf), 0.2f);
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(*outer), 0.5f);

    float walked = -1;
    engine::UiTraversal::Walk(*canvas, [&](const engine::UiNode& n) {
        if (n.object == leaf) walked = n.alpha;
    });
    EXPECT_FLOAT_EQ(walked, 0.2f);

    // Opacity is only a look: a faded-out panel still catches the pointer until it stops blocking.
    outer->GetComponent<CanvasGroup>()->alpha = 0.0f;
    EXPECT_TRUE(EventSystem::IsPointerOverUI({300, 300}));
    inner->GetComponent<CanvasGroup>()->ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(*leaf), 0.4f);
}

TEST_F(HitTestTest, TheTopmostElementIsTheLastDrawn) {
    GameObject* first = Box("First", nullptr, {300, 300});
    GameObject* second = Box("Second", nullptr, {350, 300});
    EXPECT_EQ(EventSystem::Raycast({325, 300})->gameObject(), second);
    first->transform().SetAsLastSibling();
    EXPECT_EQ(EventSystem::Raycast({325, 300})->gameObject(), first);
    auto hits = EventSystem::RaycastAll({325, 300});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].object, first);
    EXPECT_EQ(hits[1].object, second);

    // A canvas with a higher sorting order is over every element of a lower one, whatever the
    // order they were made in.
    engine::Canvas* overlay = MakeCanvas(5, "Overlay");
    engine::Canvas* under = MakeCanvas(-1, "Under");
    GameObject* top = Element("Top", overlay, {0, 0}, {325, 300}, {20, 20});
    top->AddComponent<Image>();
    GameObject* bottom = Element("Bottom", under, {0, 0}, {325, 300}, {20, 20});
    bottom->AddComponent<Image>();
    hits = EventSystem::RaycastAll({325, 300});
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits.front().object, top);
    EXPECT_EQ(hits.back().object, bottom);
}

TEST_F(HitTestTest, TheTestFollowsTheCurrentPointerPosition) {
    Box("Box", nullptr, {300, 300});
    harness.engine().headlessInput().QueueFrame({{engine::InputEvent::Type::PointerMove, {300, 300}}});
    harness.Step();
    EXPECT_TRUE(EventSystem::IsPointerOverUI());
    harness.engine().headlessInput().QueueFrame({{engine::InputEvent::Type::PointerMove, {700, 300}}});
    harness.Step();
    EXPECT_FALSE(EventSystem::IsPointerOverUI());
}

} // namespace
} // namespace valkyn::test
