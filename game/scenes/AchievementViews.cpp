#include "game/scenes/AchievementViews.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/progression/AchievementHelper.h"
#include "game/scenes/MenuKit.h"
#include "game/scenes/SceneKit.h"
#include "game/ui/AchievementPanes.h"

namespace game::AchievementViews {

namespace {

using engine::GameObject;
using engine::Vec2;

const Vec2 TOP{0.5f, 1.0f};
const Vec2 PANE_SIZE{820.0f, 170.0f};

UnlockedAchievement* MakePane(engine::Transform* holder) {
    auto* root = kit::UiElement("UnlockedAchievement", holder, TOP, {0.0f, -PANE_SIZE.y * 0.5f}, PANE_SIZE);
    auto* group = root->gameObject()->AddComponent<engine::CanvasGroup>();
    group->alpha = 0.0f;
    // A pane is read, never tapped: the taps go to what is under it.
    group->blocksRaycasts = false;
    group->interactable = false;
    engine::Transform* r = &root->transform();
    menu::Picture("PaneEdge", r, menu::CENTRE, {0.0f, 0.0f}, PANE_SIZE, menu::RIM);
    menu::Picture("PaneFace", r, menu::CENTRE, {0.0f, 0.0f}, PANE_SIZE - Vec2{8.0f, 8.0f}, menu::SLATE);
    engine::Image* star = menu::Picture("PaneStar", r, {0.0f, 0.5f}, {95.0f, 0.0f}, {110.0f, 110.0f}, menu::GOLD, "ui/star");
    menu::Label("PaneCaption", r, menu::CENTRE, {70.0f, 35.0f}, {600.0f, 50.0f}, "Achievement unlocked", 34.0f, menu::CAPTION);
    engine::Text* name = menu::Label("PaneName", r, menu::CENTRE, {70.0f, -25.0f}, {600.0f, 70.0f}, "", 52.0f, menu::GOLD);
    name->font = engine::Text::TITLE_FONT;
    auto* pane = root->gameObject()->AddComponent<UnlockedAchievement>();
    pane->Name = name;
    pane->Group = group;
    pane->Socket = star->rectTransform();
    return pane;
}

AchievementTextFloat* MakeText(engine::Transform* holder) {
    auto* root = kit::UiElement("AchievementTextFloat", holder, menu::CENTRE, {0.0f, 0.0f}, {900.0f, 70.0f});
    auto* group = root->gameObject()->AddComponent<engine::CanvasGroup>();
    group->blocksRaycasts = false;
    group->interactable = false;
    engine::Text* text = menu::Label("Text", &root->transform(), menu::CENTRE, {0.0f, 0.0f}, {900.0f, 70.0f}, "", 46.0f, menu::GOLD);
    auto* f = root->gameObject()->AddComponent<AchievementTextFloat>();
    f->Text = text;
    f->Group = group;
    return f;
}

} // namespace

void BuildTracker(engine::Transform* canvas) {
    GameObject* tracker = GameObject::Create("AchievementHelper");
    tracker->AddComponent<AchievementHelper>();
    auto* holder = kit::UiElement("UnlockedAchievementsHolder", canvas, menu::CENTRE, {0.0f, 0.0f}, {0.0f, 0.0f});
    holder->Stretch();
    auto* group = holder->gameObject()->AddComponent<engine::CanvasGroup>();
    group->blocksRaycasts = false;
    group->interactable = false;
    auto* presenter = tracker->AddComponent<AchievementPresenter>();
    presenter->UnlockedAchievementsHolder = holder->gameObject();
    presenter->UnlockedAchievementTemplate = MakePane;
    presenter->AchievementTextTemplate = MakeText;
}

} // namespace game::AchievementViews
