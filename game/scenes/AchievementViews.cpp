/*
 * Assembles the achievement widgets from code and hands their parts to the components that drive
 * them. One entry point makes a tracker object outside the canvas, whose presenter receives the
 * pane and text builders as functions; the other stacks three panels on one canvas: the paged
 * list, the leaderboards and the reward bubble. Presses reach the list, its rows and the boards
 * through engine::Ref handles that are tested at the moment of the press, while the bubble's
 * buttons hold its group directly. The boards are built first because the list's button needs
 * their handle, so the drawing order is settled at the end.
 */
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
#include "game/ui/AchievementsWindow.h"
#include "game/ui/Dialog.h"
#include "game/ui/UnlockSkillSpeechBubble.h"
#include "engine/ui/Button.h"

namespace game::AchievementViews {

namespace {

using engine::GameObject;
using engine::Vec2;

const Vec2 TOP{0.5f, 1.0f};
const Vec2 PANE_SIZE{820.0f, 170.0f};

// Only the sprite is taken from the achievement here. The name label starts empty and is handed to
// the pane's component, together with the group and the icon's rectangle.
UnlockedAchievement* MakePane(engine::Transform* holder, const AchievementObject& achievement) {
    auto* root = kit::UiElement("UnlockedAchievement", holder, TOP, {0.0f, -PANE_SIZE.y * 0.5f}, PANE_SIZE);
    auto* group = root->gameObject()->AddComponent<engine::CanvasGroup>();
    // A new pane is invisible: it is seen only once the alpha is raised through the pane's Group.
    group->alpha = 0.0f;
    // A pane is read, never tapped: the taps go to what is under it.
    group->blocksRaycasts = false;
    group->interactable = false;
    engine::Transform* r = &root->transform();
    menu::Picture("PaneEdge", r, menu::CENTRE, {0.0f, 0.0f}, PANE_SIZE, menu::RIM);
    // The face is 8 units smaller than the edge both ways, 812 by 162, so a rim of 4 shows on each
    // side. It must come after the edge, or the edge would cover it.
    menu::Picture("PaneFace", r, menu::CENTRE, {0.0f, 0.0f}, PANE_SIZE - Vec2{8.0f, 8.0f}, menu::SLATE);
    engine::Image* star = menu::Picture("PaneIcon", r, {0.0f, 0.5f}, {30.0f, 0.0f}, {120.0f, 120.0f}, engine::Color::White(),
                                        achievement.Sprite);
    menu::Label("PaneCaption", r, menu::CENTRE, {70.0f, 35.0f}, {600.0f, 50.0f}, "Achievement unlocked", 34.0f, menu::CAPTION);
    engine::Text* name = menu::Label("PaneName", r, menu::CENTRE, {70.0f, -25.0f}, {600.0f, 70.0f}, "", 52.0f, menu::GOLD);
    name->font = engine::Text::TITLE_FONT;
    auto* pane = root->gameObject()->AddComponent<UnlockedAchievement>();
    pane->Name = name;
    pane->Group = group;
    pane->Socket = star->rectTransform();
    return pane;
}

// Like a pane it lets taps through, but it is not made transparent here; its text is empty until
// the component's Text is set.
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

// The tracker object is not put under the canvas; only the holder is, and the presenter reaches it
// through UnlockedAchievementsHolder.
void BuildTracker(engine::Transform* canvas) {
    GameObject* tracker = GameObject::Create("AchievementHelper");
    tracker->AddComponent<AchievementHelper>();
    // Created without size, then stretched over its parent, so that a pane anchored to the
    // holder's top edge stands at the top of the canvas.
    auto* holder = kit::UiElement("UnlockedAchievementsHolder", canvas, menu::CENTRE, {0.0f, 0.0f}, {0.0f, 0.0f});
    holder->Stretch();
    auto* group = holder->gameObject()->AddComponent<engine::CanvasGroup>();
    // The holder covers the whole canvas, so its group must let taps pass or the scene below could
    // not be pressed.
    group->blocksRaycasts = false;
    group->interactable = false;
    auto* presenter = tracker->AddComponent<AchievementPresenter>();
    presenter->UnlockedAchievementsHolder = holder->gameObject();
    // Builders are given, not finished objects: each call makes a fresh pane or text under the
    // holder it is passed.
    presenter->UnlockedAchievementTemplate = MakePane;
    presenter->AchievementTextTemplate = MakeText;
}

namespace {

// Shared by the list and the boards, so the boards cover the list exactly when both are open.
const Vec2 CARD{1000.0f, 1760.0f};
const Vec2 ROW{920.0f, 140.0f};
// Height of the first row's centre above the card's centre.
constexpr float FIRST_ROW = 590.0f;
const Vec2 LEFT{0.0f, 0.5f};
const Vec2 RIGHT{1.0f, 0.5f};

// Builds one row for a position on the page, counted from 0. The icon's sprite is set here; name,
// description, reward and progress stay empty for the row's component to fill.
AchievementDisplay* MakeRow(engine::Transform* holder, UnlockSkillSpeechBubble* bubble, int slot, const AchievementObject& a) {
    // Rows step down by their height plus a gap of 8: slot 0 stands at 590, slot 1 at 442, slot 7
    // at -446. Eight rows therefore end at -516, clear of the page buttons, whose top is at -650.
    const float y = FIRST_ROW - static_cast<float>(slot) * (ROW.y + 8.0f);
    engine::Image* face = menu::Picture("AchievementRow" + std::to_string(slot + 1), holder, menu::CENTRE, {0.0f, y}, ROW, menu::INK);
    engine::Transform* r = &face->transform();
    auto* row = face->gameObject()->AddComponent<AchievementDisplay>();
    // The icon spans 17 to 121 from the left edge, which leaves 14 units before the texts at 135.
    row->Icon = menu::Picture("RowIcon", r, LEFT, {17.0f, 0.0f}, {104.0f, 104.0f}, engine::Color::White(), a.Sprite);
    // Each element stands by its anchored side: the texts from the row's left edge, right of the
    // icon; the progress and the star from its right edge.
    row->Name = menu::Label("RowName", r, LEFT, {135.0f, 40.0f}, {480.0f, 46.0f}, "", 36.0f, menu::GOLD,
                            engine::TextAnchor::MiddleLeft);
    row->Description = menu::Label("RowDescription", r, LEFT, {135.0f, -6.0f}, {620.0f, 58.0f}, "", 23.0f, menu::LIGHT,
                                   engine::TextAnchor::MiddleLeft);
    row->Description->wrap = true;
    row->RewardText = menu::Label("RowReward", r, LEFT, {135.0f, -50.0f}, {480.0f, 30.0f}, "", 22.0f, menu::CAPTION,
                                  engine::TextAnchor::MiddleLeft);
    // Reaches from 638 to 898 in a row 920 wide, while the name on the same line ends at 615.
    // Widening either one by more than 23 makes them overlap.
    row->Progress = menu::Label("RowProgress", r, RIGHT, {-22.0f, 40.0f}, {260.0f, 40.0f}, "", 26.0f, menu::CAPTION,
                                engine::TextAnchor::MiddleRight);
    row->Star = menu::Picture("RowStar", r, RIGHT, {-40.0f, -22.0f}, {60.0f, 60.0f}, menu::GOLD, "ui/star");
    row->Bubble = bubble;
    // The button sits on the face's object, so the face has to be a target for taps to reach it.
    face->raycastTarget = true;
    engine::Ref<AchievementDisplay> self = row;
    face->gameObject()->AddComponent<engine::Button>()->onClick.Subscribe([self] {
        if (AchievementDisplay* d = self.Get()) d->ClickAchievement();
    });
    return row;
}

} // namespace

Achievements* BuildWindows(engine::Transform* canvas, engine::CanvasGroup* offlineMessage) {
    // The leaderboards view, over the window.
    menu::Panel boards = menu::CardPanel("LeaderboardsView", canvas, CARD, "Leaderboards");
    auto* view = boards.root->AddComponent<LeaderboardsView>();
    view->OfflineMessage = offlineMessage;
    view->BoardName = menu::Label("BoardName", boards.card, menu::CENTRE, {0.0f, 640.0f}, {900.0f, 60.0f}, "", 40.0f, menu::LIGHT);
    // The position in this list is the number passed to ShowBoard, so reordering the labels
    // changes which board each one opens. The label also goes into the button's object name, as in
    // BoardStarsBtn.
    const char* tabs[] = {"Stars", "Total", "Tome", "Quests"};
    engine::Ref<LeaderboardsView> viewRef = view;
    // The centres fall at -345, -115, 115 and 345; with buttons 210 wide that leaves gaps of 20.
    // The index is captured by value, so each button keeps its own.
    for (int i = 0; i < 4; ++i)
        menu::GoldButton(std::string("Board") + tabs[i] + "Btn", boards.card, menu::CENTRE, {-345.0f + 230.0f * static_cast<float>(i), 530.0f},
                         tabs[i], [viewRef, i] {
                             if (LeaderboardsView* v = viewRef.Get()) v->ShowBoard(i);
                         },
                         {210.0f, 100.0f});
    // The three texts share the card's height without touching: the top list from 440 to -200, the
    // player's line from -230 to -290, the surrounding places from -300 to -640.
    view->TopText = menu::Label("BoardTop", boards.card, menu::CENTRE, {0.0f, 120.0f}, {820.0f, 640.0f}, "", 36.0f, menu::LIGHT,
                                engine::TextAnchor::UpperLeft);
    view->PlayerText = menu::Label("BoardPlayer", boards.card, menu::CENTRE, {0.0f, -260.0f}, {820.0f, 60.0f}, "", 38.0f, menu::GOLD);
    view->AroundText = menu::Label("BoardAround", boards.card, menu::CENTRE, {0.0f, -470.0f}, {820.0f, 340.0f}, "", 32.0f,
                                   menu::CAPTION, engine::TextAnchor::UpperLeft);
    menu::GoldButton("LeaderboardsCloseBtn", boards.card, menu::CENTRE, {0.0f, -760.0f}, "Back", [viewRef] {
        if (LeaderboardsView* v = viewRef.Get()) v->Hide();
    });
    // The back key closes the topmost of the three first, as their own buttons do.
    boards.root->AddComponent<Dialog>()->OnBack = [viewRef] {
        if (LeaderboardsView* v = viewRef.Get()) v->Hide();
    };

    menu::Panel window = menu::CardPanel("AchievementsWindow", canvas, CARD, "Achievements");
    auto* achievements = window.root->AddComponent<Achievements>();
    engine::Text* loading = menu::Label("AchievementsLoading", window.card, menu::CENTRE, {0.0f, 300.0f}, {800.0f, 80.0f}, "Loading...",
                                        44.0f, menu::CAPTION);
    achievements->Loading = loading->gameObject();
    // A point without size at the card's centre, so the rows' offsets are measured from there.
    auto* rows = kit::UiElement("AchievementRows", window.card, menu::CENTRE, {0.0f, 0.0f}, {0.0f, 0.0f});
    achievements->RowHolder = rows->gameObject();

    // The reward's bubble, over the rows.
    menu::Panel bubblePanel = menu::CardPanel("RewardBubble", canvas, {860.0f, 620.0f}, "Reward");
    auto* bubble = bubblePanel.root->AddComponent<UnlockSkillSpeechBubble>();
    bubble->Name = menu::Label("RewardName", bubblePanel.card, menu::CENTRE, {0.0f, 110.0f}, {760.0f, 70.0f}, "", 50.0f, menu::GOLD);
    bubble->Desc = menu::Label("RewardDesc", bubblePanel.card, menu::CENTRE, {0.0f, -20.0f}, {740.0f, 170.0f}, "", 32.0f, menu::LIGHT);
    bubble->Desc->wrap = true;
    // Both ways out of the bubble only hide its panel through this group. The bubble itself stays,
    // because every row keeps a pointer to it for the next reward.
    engine::CanvasGroup* bubbleGroup = bubblePanel.group;
    menu::GoldButton("RewardBubbleOkBtn", bubblePanel.card, menu::CENTRE, {0.0f, -210.0f}, "OK", [bubbleGroup] {
        menu::ShowPanel(bubbleGroup, false);
    });
    bubblePanel.root->AddComponent<Dialog>()->OnBack = [bubbleGroup] { menu::ShowPanel(bubbleGroup, false); };
    engine::Transform* rowParent = &rows->transform();
    // The holder and the bubble are captured as plain pointers, so both must live as long as rows
    // may still be made.
    achievements->RowTemplate = [rowParent, bubble](int slot, const AchievementObject& a) {
        return MakeRow(rowParent, bubble, slot, a);
    };

    engine::Ref<Achievements> windowRef = achievements;
    achievements->PageText = menu::Label("AchievementsPage", window.card, menu::CENTRE, {0.0f, -700.0f}, {200.0f, 60.0f}, "", 36.0f,
                                         menu::CAPTION);
    menu::GoldButton("AchievementsPrevBtn", window.card, menu::CENTRE, {-330.0f, -700.0f}, "<", [windowRef] {
        if (Achievements* a = windowRef.Get()) a->PreviousPage();
    }, {160.0f, 100.0f});
    menu::GoldButton("AchievementsNextBtn", window.card, menu::CENTRE, {330.0f, -700.0f}, ">", [windowRef] {
        if (Achievements* a = windowRef.Get()) a->NextPage();
    }, {160.0f, 100.0f});
    // Opens the boards without closing the list, which is still there when the boards are hidden
    // again.
    menu::GoldButton("AchievementsLeaderboardsBtn", window.card, menu::CENTRE, {-230.0f, -810.0f}, "Leaderboards", [viewRef] {
        if (LeaderboardsView* v = viewRef.Get()) v->Show();
    }, {420.0f, 100.0f});
    menu::GoldButton("AchievementsCloseBtn", window.card, menu::CENTRE, {230.0f, -810.0f}, "Close", [windowRef] {
        if (Achievements* a = windowRef.Get()) a->DisableWindow();
    }, {420.0f, 100.0f});
    // The back key takes the same route as the Close button, so both leave the window in the same
    // state.
    window.root->AddComponent<Dialog>()->OnBack = [windowRef] {
        if (Achievements* a = windowRef.Get()) a->DisableWindow();
    };
    // Drawn in the order they stand under the canvas: the window, then the boards, then the bubble.
    boards.root->transform().SetAsLastSibling();
    bubblePanel.root->transform().SetAsLastSibling();
    // The message may be null here. When given it goes last, so it is drawn above the boards it
    // stands in for.
    if (offlineMessage) offlineMessage->transform().SetAsLastSibling();
    return achievements;
}

} // namespace game::AchievementViews
