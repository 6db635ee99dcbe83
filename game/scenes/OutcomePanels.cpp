/*
 * Builds the end-of-level widgets in code, out of rectangles and texts that take on art where a
 * picture is found. Build makes one canvas, puts the presenter and the clip handler on it, then
 * runs the builders; a panel starts hidden from Panel, gets its texts and buttons, and the parts
 * that change at run time are stored in fields of the presenter, the clip handler, the menu
 * overlay or the run's account. The picture source is shared through Pictures(), so it must be set
 * before the first builder runs. Later siblings draw over earlier ones, which makes the order of
 * calls inside a builder part of the layout.
 */
#include "game/scenes/OutcomePanels.h"

#include <functional>
#include <string>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/content/audio/SoundBank.h"
#include "game/ui/Dialog.h"
#include "game/content/audio/SoundNames.h"
#include "game/online/GifHandler.h"
#include "game/progression/EndGame.h"
#include "game/scenes/Curtain.h"
#include "game/scenes/OutcomePresenter.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/ui/RunPanel.h"

namespace game {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

// Alpha 225 of 255 leaves about 12 percent of what lies under the panel showing through.
const Color PANEL_COLOR = Color::Rgb8(20, 22, 29, 225);
const Color CARD_COLOR = Color::Rgb8(42, 38, 51);
// Shows only while a button has no art: Dress turns the face white once "ui/button" is found.
const Color BUTTON_COLOR = Color::Rgb8(200, 160, 60);
// Serves three uses: the plain star, the plain corner stud, and the caption of an earned star,
// which keeps this colour even with art.
const Color STAR_COLOR = Color::Rgb8(250, 210, 60);
const Color EMPTY_STAR_COLOR = Color::Rgb8(58, 51, 64);
const Color GOLD_COLOR = Color::Rgb8(240, 190, 40);
const Color INK = Color::Rgb8(29, 26, 36);
const Color TITLE_COLOR = Color::Rgb8(242, 193, 78);
const Color CAPTION_COLOR = Color::Rgb8(200, 194, 210);
const Color MISSED_STAR_CAPTION_COLOR = Color::Rgb8(120, 112, 132);
// Two short lines under one star.
const Vec2 STAR_CAPTION_SIZE{176.0f, 96.0f};
// The card every panel's content sits on: it fits the shortest canvas (a 3:4 game area is
// 1440 units tall).
const Vec2 CARD_SIZE{940.0f, 1300.0f};
// Measured inward from the card's edge. With the 940 by 1300 card the rim runs at x = ±440 and y =
// ±620, just above the title, whose box ends at y = 600.
constexpr float CARD_RIM_INSET = 30.0f;
const Color RIM_COLOR = Color::Rgb8(184, 134, 43);
const Vec2 BUTTON_SIZE{520.0f, 130.0f};

// The art of the current build, set while the panels are built.
OutcomePanels::PictureSource& Pictures() {
    // A function-local static is created on first use, so no start-up order matters. The reference
    // lets Build assign the source and later empty it through the same call.
    static OutcomePanels::PictureSource pictures;
    return pictures;
}

// Gives the image the named picture untinted, keeping its plain colour without art.
void Dress(engine::Image* image, const std::string& art, bool keepAspect = true) {
    // Both an empty source and a source that returns nullptr end here with the image untouched, so
    // callers give the image its fallback colour before calling Dress.
    std::shared_ptr<engine::Sprite> picture = Pictures() ? Pictures()(art) : nullptr;
    if (!picture) return;
    image->sprite = std::move(picture);
    // The image colour tints the sprite, so white shows the art in its own colours. A caller that
    // wants a tint must set it again afterwards, as BuildFireworks does.
    image->color = Color::White();
    image->preserveAspect = keepAspect;
}

// The base of the widgets here. The anchor is a fraction of the parent's size and the position an
// offset from it, with y growing upwards: {0.5, 0.5} with {0, 380} lies 380 units above the
// parent's centre.
engine::RectTransform* Element(const std::string& name, engine::Transform* parent, Vec2 anchor, Vec2 position, Vec2 size) {
    GameObject* obj = GameObject::Create(name, parent);
    auto* rect = obj->AddComponent<engine::RectTransform>();
    rect->Place(anchor, position, size);
    return rect;
}

engine::Text* Label(const std::string& name, engine::Transform* parent, Vec2 position, const std::string& text,
                    float fontSize = 48.0f, Vec2 size = {800.0f, 90.0f},
                    engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter) {
    auto* rect = Element(name, parent, {0.5f, 0.5f}, position, size);
    auto* label = rect->gameObject()->AddComponent<engine::Text>();
    label->text = text;
    label->fontSize = fontSize;
    label->alignment = alignment;
    // Texts take no taps, so a label lying over a button does not swallow the tap meant for the
    // button under it.
    label->raycastTarget = false;
    return label;
}

engine::Image* Picture(const std::string& name, engine::Transform* parent, Vec2 position, Vec2 size, Color color) {
    auto* rect = Element(name, parent, {0.5f, 0.5f}, position, size);
    auto* image = rect->gameObject()->AddComponent<engine::Image>();
    image->color = color;
    // Decoration takes no taps either. Anything that has to be tapped adds its own Image instead
    // of using this helper, as AddActionButton and the clip player do.
    image->raycastTarget = false;
    return image;
}

engine::Button* AddActionButton(const std::string& name, engine::Transform* parent, Vec2 position, Vec2 size,
                                const std::string& text, std::function<void()> action, float fontSize = 46.0f) {
    auto* rect = Element(name, parent, {0.5f, 0.5f}, position, size);
    auto* face = rect->gameObject()->AddComponent<engine::Image>();
    face->color = BUTTON_COLOR;
    // The aspect is not kept here, so one picture stretches over buttons of different shapes, from
    // 520 by 130 down to 200 by 46.
    Dress(face, "ui/button", false);
    auto* button = rect->gameObject()->AddComponent<engine::Button>();
    button->onClick.Subscribe(std::move(action));
    // The label is a child of the face, 20 units smaller on each side and raised by 4. A button 46
    // units high therefore gets a label box only 6 units high, so the box is no measure of the
    // text's height.
    engine::Text* label = Label(name + "Text", &rect->transform(), {0.0f, 4.0f}, text, fontSize, {size.x - 40.0f, size.y - 40.0f});
    label->font = engine::Text::TITLE_FONT;
    label->color = INK;
    return button;
}

// Wires a button to a GameManager method that takes no arguments. The manager is held as a Ref and
// looked up at the tap, so a tap after it is gone does nothing.
engine::Button* AddButton(const std::string& name, engine::Transform* parent, Vec2 position, const std::string& text,
                          GameManager* gm, void (GameManager::*action)()) {
    engine::Ref<GameManager> target = gm;
    return AddActionButton(name, parent, position, BUTTON_SIZE, text, [target, action] {
        if (GameManager* g = target.Get()) (g->*action)();
    });
}

// Calls the defeat clip's handler of the scene, when there is one.
std::function<void()> OnGif(void (GifHandler::*action)()) {
    // The handler is looked up at each tap and not when the button is built, so the button keeps
    // no pointer to it and stays silent while there is no instance.
    return [action] {
        if (GifHandler* gif = GifHandler::Instance.Get()) (gif->*action)();
    };
}

// A full-screen panel, hidden until its outcome shows it.
GameObject* Panel(const std::string& name, engine::Transform* canvas, const std::string& title) {
    GameObject* obj = GameObject::Create(name, canvas);
    obj->AddComponent<engine::RectTransform>()->Stretch();
    obj->AddComponent<engine::Image>()->color = PANEL_COLOR;
    // OnRunLost fetches this group from the defeat panels and fades them in through its alpha; a
    // panel without it would simply appear.
    obj->AddComponent<engine::CanvasGroup>();
    // Answered with its own buttons: the back key opens nothing over it.
    obj->AddComponent<Dialog>();
    // The card: an ink edge, the slate face, a gold rim inside it and a stud on each corner.
    // Plain rectangles, so that nothing this large is rasterised at start-up.
    engine::Image* card = Picture(name + "Card", &obj->transform(), {0.0f, 0.0f}, CARD_SIZE, INK);
    // The face, rim and studs are children of the card, centred on it, so their positions are
    // offsets from the card's middle. The title and the outcome's content are added to the panel
    // after the card and so draw over it.
    engine::Transform* c = &card->transform();
    Picture(name + "CardFace", c, {0.0f, 0.0f}, CARD_SIZE - Vec2{12.0f, 12.0f}, CARD_COLOR);
    // Half the card less the inset: {470, 650} - {30, 30} = {440, 620}. The top and bottom strips
    // are then 880 wide and the side strips 1240 high, meeting at the corners where the studs sit.
    const Vec2 rim = CARD_SIZE * 0.5f - Vec2{CARD_RIM_INSET, CARD_RIM_INSET};
    Picture(name + "RimTop", c, {0.0f, rim.y}, {rim.x * 2.0f, 4.0f}, RIM_COLOR);
    Picture(name + "RimBottom", c, {0.0f, -rim.y}, {rim.x * 2.0f, 4.0f}, RIM_COLOR);
    Picture(name + "RimLeft", c, {-rim.x, 0.0f}, {4.0f, rim.y * 2.0f}, RIM_COLOR);
    Picture(name + "RimRight", c, {rim.x, 0.0f}, {4.0f, rim.y * 2.0f}, RIM_COLOR);
    for (const Vec2 corner : {Vec2{-1.0f, 1.0f}, Vec2{1.0f, 1.0f}, Vec2{-1.0f, -1.0f}, Vec2{1.0f, -1.0f}})
        Dress(Picture(name + "Stud", c, {corner.x * rim.x, corner.y * rim.y}, {28.0f, 28.0f}, STAR_COLOR), "ui/stud");
    engine::Text* heading = Label(name + "Title", &obj->transform(), {0.0f, 540.0f}, title, 96.0f, {860.0f, 120.0f});
    heading->font = engine::Text::TITLE_FONT;
    heading->color = TITLE_COLOR;
    // Hidden before the builder adds anything, so the content joins an inactive panel and appears
    // together with it.
    obj->SetActive(false);
    return obj;
}

// Two lines: what is counted, and the count the outcome writes in.
engine::Text* Stat(const std::string& name, engine::Transform* parent, float y, const std::string& caption) {
    // The caption box spans x from -410 to 190 and the count from 200 to 400, so a long caption
    // and a wide number do not meet. The count starts at "0" and is returned for its owner to
    // overwrite.
    Label(name + "Caption", parent, {-110.0f, y}, caption, 44.0f, {600.0f, 70.0f}, engine::TextAnchor::MiddleLeft)->color =
        CAPTION_COLOR;
    return Label(name, parent, {300.0f, y}, "0", 48.0f, {200.0f, 70.0f}, engine::TextAnchor::MiddleRight);
}

// The same, narrower, beside the defeat clip.
engine::Text* NarrowStat(const std::string& name, engine::Transform* parent, float y, const std::string& caption) {
    // The caption spans x from -440 to -60 and the count from -50 to 50. The clip's frame begins
    // at x = 109, which leaves the right half of the card to it.
    Label(name + "Caption", parent, {-250.0f, y}, caption, 44.0f, {380.0f, 70.0f}, engine::TextAnchor::MiddleLeft)->color =
        CAPTION_COLOR;
    return Label(name, parent, {0.0f, y}, "0", 48.0f, {100.0f, 70.0f}, engine::TextAnchor::MiddleRight);
}

// The defeat clip's place on a defeat panel: the status text, the clip player over it (a tap
// enlarges it; it is the panel's last child, so it draws over everything when enlarged) and
// the share button with its glow.
struct ClipWidgets {
    ClipPlayer* Player = nullptr;
    engine::Text* Status = nullptr;
    engine::Button* Share = nullptr;
};
// These places stack downwards in the clip's column without touching: the frame covers y from 396
// to -96, the share button from -100 to -190 and the second button from -192 to -238. The upper
// panel button starts at -255, so moving one of them means checking its neighbours.
const Vec2 CLIP_AT{250.0f, 150.0f};
const Vec2 CLIP_SIZE{270.0f, 480.0f};
const Vec2 SHARE_AT{250.0f, -145.0f};
const Vec2 SHARE_SIZE{270.0f, 90.0f};
const Vec2 ACTIVITY_AT{-200.0f, -150.0f};
// Under the share button: the cancel control while exporting, the browser's offer after sharing.
const Vec2 SECOND_BUTTON_AT{250.0f, -215.0f};

// Builds the clip's column for one defeat panel. The prefix keeps the names of the two panels
// apart: "" gives "ShareDeathBtn" and "Quest" gives "QuestShareDeathBtn". Call it after the
// panel's other content, since the area has to be the last child.
ClipWidgets BuildClipArea(const std::string& prefix, engine::Transform* panel) {
    ClipWidgets w;
    w.Share = AddActionButton(prefix + "ShareDeathBtn", panel, SHARE_AT, SHARE_SIZE, "Share", OnGif(&GifHandler::ShareDeathClick), 44.0f);
    // One part of the panel: the frame, the status text and the player over it.
    engine::RectTransform* area = Element(prefix + "ClipArea", panel, {0.5f, 0.5f}, CLIP_AT, CLIP_SIZE + Vec2{12.0f, 12.0f});
    // Inside the area the order is frame, status text, player. While the player is inactive the
    // text can be seen; once active, the player covers it.
    engine::Transform* a = &area->transform();
    Picture(prefix + "ClipFrame", a, {0.0f, 0.0f}, CLIP_SIZE + Vec2{12.0f, 12.0f}, INK);
    w.Status = Label(prefix + "GeneratingDeathText", a, {0.0f, 0.0f}, "Generating clip...", 40.0f, CLIP_SIZE - Vec2{20.0f, 20.0f});
    w.Status->color = CAPTION_COLOR;
    auto* rect = Element(prefix + "ClipPlayer", a, {0.5f, 0.5f}, {0.0f, 0.0f}, CLIP_SIZE);
    auto* screen = rect->gameObject()->AddComponent<engine::Image>();
    screen->color = CARD_COLOR;
    // The clip's own image is the tap target. It is added directly, because Picture would switch
    // its taps off.
    rect->gameObject()->AddComponent<engine::Button>()->onClick.Subscribe(OnGif(&GifHandler::Expand));
    w.Player = rect->gameObject()->AddComponent<ClipPlayer>();
    // Starts inactive, so the panel shows the status text until the player is switched on.
    rect->gameObject()->SetActive(false);
    return w;
}

// The share's progress texts, glow and second buttons; they move to the defeat panel in use.
void BuildShareActivity(GifHandler* gif, engine::Transform* panel) {
    // Built once, on the ordinary defeat panel, and placed as one group so that moving the group
    // moves all it holds. It must come before BuildClipArea on that panel, or it would draw over
    // the enlarged clip and its glow would cover the share button.
    GameObject* group = GameObject::Create("ShareActivity", panel);
    // A point between the figures and the buttons, clear of every other part of the panel; what
    // it holds is placed around it.
    group->AddComponent<engine::RectTransform>()->Place({0.5f, 0.5f}, ACTIVITY_AT, {0.0f, 0.0f});
    engine::Transform* g = &group->transform();
    // The glow sits behind the share buttons of both panels' place.
    engine::Image* glow = Picture("ShareGlow", g, SHARE_AT - ACTIVITY_AT, SHARE_SIZE + Vec2{36.0f, 36.0f}, Color::White());
    // Fully transparent from the start, so the glow stays unseen until its alpha is raised.
    glow->color.a = 0.0f;
    glow->transform().SetSiblingIndex(0);
    // The same subtraction puts this line at {0, 40} and the progress line at {0, -20} in the
    // group, one above the other and left of the clip's column.
    engine::Text* activity = Label("ActivityText", g, Vec2{-200.0f, -110.0f} - ACTIVITY_AT, "", 40.0f, {480.0f, 60.0f});
    activity->color = CAPTION_COLOR;
    engine::Text* progress = Label("ActivityTextProgress", g, Vec2{-200.0f, -170.0f} - ACTIVITY_AT, "", 40.0f, {480.0f, 60.0f});
    progress->color = TITLE_COLOR;
    GameObject* cancel = AddActionButton("CancelShareBtn", g, SECOND_BUTTON_AT - ACTIVITY_AT, {200.0f, 46.0f}, "Cancel", OnGif(&GifHandler::Cancel), 30.0f)
                             ->gameObject();
    cancel->SetActive(false);
    // Takes the same place and size as the panel's own share button, so the two are alternatives
    // for one spot. Like the other buttons of this group it starts hidden.
    GameObject* again = AddActionButton("ShareBtn", g, SHARE_AT - ACTIVITY_AT, SHARE_SIZE, "Share link", OnGif(&GifHandler::ShareDeathClick), 40.0f)
                            ->gameObject();
    again->SetActive(false);
    GameObject* open = AddActionButton("OpenLinkBtn", g, SECOND_BUTTON_AT - ACTIVITY_AT, {260.0f, 46.0f}, "Open in browser", OnGif(&GifHandler::OpenLink), 30.0f)
                           ->gameObject();
    open->SetActive(false);
    gif->ShareActivity = group;
    gif->ActivityText = activity;
    gif->ActivityTextProgress = progress;
    gif->Glow = glow;
    gif->ShareBtn = again;
    gif->CancelBtn = cancel;
    gif->OpenLinkBtn = open;
}

// The parts of a gold display that change while gold is counted: the bag, which is shaken, and the
// text, which carries the running number.
struct GoldDisplay {
    engine::Image* Bag = nullptr;
    engine::Text* Text = nullptr;
};

GoldDisplay Gold(const std::string& prefix, engine::Transform* parent, float y) {
    GoldDisplay gold;
    gold.Bag = Picture(prefix + "GoldBag", parent, {-140.0f, y}, {110.0f, 110.0f}, GOLD_COLOR);
    Dress(gold.Bag, "ui/gold");
    // Empty until GoldChink writes the first number, so a win without gold shows the bag with no
    // count. The text box begins at x = -80, just right of the bag's edge at -85.
    gold.Text = Label(prefix + "GoldText", parent, {70.0f, y}, "", 60.0f, {300.0f, 90.0f}, engine::TextAnchor::MiddleLeft);
    gold.Text->color = TITLE_COLOR;
    return gold;
}

engine::AudioClipPtr Clip(std::string_view name) { return SoundBank::Instance().Find(name); }

// The menu may be null: the panel is still built, but the stars, bonus captions and turn counts
// are then handed to nobody and keep their starting state.
void BuildVictory(GameManager* gm, OutcomePresenter* show, GameMenu* menu, engine::Transform* canvas) {
    GameObject* panel = Panel("VictoryMenu", canvas, "Victory");
    engine::Transform* t = &panel->transform();
    // Three slots always show; the stars the level earned light over them.
    auto* slots = Element("StarSlots", t, {0.5f, 0.5f}, {0.0f, 380.0f}, {600.0f, 160.0f});
    // The earned stars get a container of their own with the same place and size as the slots, so
    // star i covers slot i exactly, and the overlay can be given the stars without the slots.
    auto* stars = Element("Stars", t, {0.5f, 0.5f}, {0.0f, 380.0f}, {600.0f, 160.0f});
    for (int i = 0; i < 3; ++i) {
        // Gives x = -180, 0 and 180, with the middle star 16 units higher. The captions repeat
        // this x formula, so a change of spacing has to be made in both places.
        const Vec2 at{-180.0f + 180.0f * static_cast<float>(i), i == 1 ? 16.0f : 0.0f};
        Dress(Picture("StarSlot " + std::to_string(i + 1), &slots->transform(), at, {140.0f, 140.0f}, EMPTY_STAR_COLOR), "ui/star-empty");
        auto* star = Picture("Star " + std::to_string(i + 1), &stars->transform(), at, {140.0f, 140.0f}, STAR_COLOR);
        Dress(star, "ui/star");
        star->gameObject()->SetActive(false);
    }
    // Under each star the condition it stands for: dim always, so a missed star says what was
    // missed, and lit over the dim one when earned. The order is the stars' order.
    auto bonus = [t](int star, const std::string& name, const std::string& text) {
        const Vec2 at{-180.0f + 180.0f * static_cast<float>(star), 250.0f};
        Label(name + "Caption", t, at, text, 34.0f, STAR_CAPTION_SIZE)->color = MISSED_STAR_CAPTION_COLOR;
        engine::Text* lit = Label(name, t, at, text, 34.0f, STAR_CAPTION_SIZE);
        lit->color = STAR_COLOR;
        lit->gameObject()->SetActive(false);
        return lit->gameObject();
    };
    GameObject* turnStar = bonus(0, "TurnBonusStar", "Within the turns");
    GameObject* killStar = bonus(1, "KillBonusStar", "Every monster slain");
    GameObject* hitStar = bonus(2, "HitBonusStar", "No heart lost");
    engine::Text* required = Stat("TurnsRequiredText", t, -40.0f, "Turns allowed");
    engine::Text* scored = Stat("TurnsScoredText", t, -120.0f, "Turns taken");
    const GoldDisplay gold = Gold("Victory", t, -270.0f);
    AddButton("NextLevelBtn", t, {0.0f, -470.0f}, "Next level", gm, &GameManager::NextLevel);
    // The string repeats the name given to AddButton, so renaming the button means changing both.
    RunPanel::Mark(panel, {"NextLevelBtn"});

    show->VictoryMenu = panel;
    show->GoldBagImage = gold.Bag;
    show->GoldText = gold.Text;
    if (menu) {
        menu->Stars = stars->gameObject();
        menu->TurnBonusStar = turnStar;
        menu->KillBonusStar = killStar;
        menu->HitBonusStar = hitStar;
        menu->TurnsRequiredText = required;
        menu->TurnsScoredText = scored;
    }
}

void BuildDefeat(GameManager* gm, OutcomePresenter* show, GifHandler* gif, engine::Transform* canvas) {
    GameObject* panel = Panel("DefeatMenu", canvas, "Defeat");
    engine::Transform* t = &panel->transform();
    // The four counts are handed to the presenter, which fills them in OnRunLost before the panel
    // is shown.
    show->DefeatStageText = NarrowStat("DefeatStageText", t, 330.0f, "Stage");
    show->DefeatEnemiesKilledText = NarrowStat("DefeatEnemiesKilledText", t, 230.0f, "Monsters slain");
    show->DefeatTotalStars = NarrowStat("DefeatTotalStars", t, 130.0f, "Stars");
    show->DefeatedTotalTurns = NarrowStat("DefeatedTotalTurns", t, 30.0f, "Turns");
    AddButton("TryAgainBtn", t, {0.0f, -320.0f}, "Try again", gm, &GameManager::TryAgain);
    AddButton("DefeatMainMenuBtn", t, {0.0f, -475.0f}, "Main menu", gm, &GameManager::GoToMainMenu);
    // The sharing group first, the clip's area second: this order keeps the clip over everything
    // else on the panel.
    BuildShareActivity(gif, t);
    const ClipWidgets clip = BuildClipArea("", t);
    gif->Player = clip.Player;
    gif->GeneratingDeathText = clip.Status;
    gif->ShareDeathBtn = clip.Share;
    RunPanel::Mark(panel, {"TryAgainBtn"}, {"DefeatMainMenuBtn"});
    show->DefeatMenu = panel;
}

void BuildQuestPanels(GameManager* gm, OutcomePresenter* show, GifHandler* gif, engine::Transform* canvas) {
    GameObject* defeat = Panel("QuestDefeatMenu", canvas, "Quest failed");
    engine::Transform* d = &defeat->transform();
    show->QuestDefeatedName = Label("QuestDefeatedName", d, {-200.0f, 300.0f}, "", 56.0f, {480.0f, 200.0f});
    // The name box is 480 wide and ends at x = 40, short of the clip's frame. A long quest name
    // therefore breaks into lines within the 200 units of height.
    show->QuestDefeatedName->wrap = true;
    AddButton("RestartQuestBtn", d, {0.0f, -320.0f}, "Try again", gm, &GameManager::RestartQuest);
    AddButton("QuestDefeatMainMenuBtn", d, {0.0f, -475.0f}, "Main menu", gm, &GameManager::GoToMainMenu);
    // No sharing group is built here, as the handler has only one; this panel brings just its own
    // player, status text and share button.
    const ClipWidgets clip = BuildClipArea("Quest", d);
    gif->QuestPlayer = clip.Player;
    gif->QuestGeneratingDeathText = clip.Status;
    gif->QuestShareDeathButton = clip.Share;
    RunPanel::Mark(defeat, {"RestartQuestBtn"}, {"QuestDefeatMainMenuBtn"});
    show->QuestDefeatMenu = defeat;

    GameObject* victory = Panel("VictoryQuestMenu", canvas, "Quest complete");
    engine::Transform* v = &victory->transform();
    show->VictoryQuestName = Label("VictoryQuestName", v, {0.0f, 300.0f}, "", 56.0f);
    const GoldDisplay gold = Gold("Quest", v, 0.0f);
    show->QuestGoldBagImage = gold.Bag;
    show->QuestGoldText = gold.Text;
    // The only panel button kept by the presenter: OnQuestWon switches it on or off for each won
    // quest.
    show->NextQuestBtn = AddButton("NextQuestBtn", v, {0.0f, -300.0f}, "Next quest", gm, &GameManager::NextQuest);
    AddButton("QuestVictoryMainMenuBtn", v, {0.0f, -460.0f}, "Main menu", gm, &GameManager::GoToMainMenu);
    RunPanel::Mark(victory, {"NextQuestBtn"}, {"QuestVictoryMainMenuBtn"});
    show->VictoryQuestMenu = victory;
}

// Needs a non-null gm, as the account is stored in it at the end. The six counts belong to the
// EndGame component on the panel, while the presenter gets only the gold display and the panel to
// show.
void BuildEndGame(GameManager* gm, OutcomePresenter* show, engine::Transform* canvas) {
    GameObject* panel = Panel("EndGame", canvas, "The run is won");
    engine::Transform* t = &panel->transform();
    auto* account = panel->AddComponent<EndGame>();
    account->Stage = Stat("Stage", t, 380.0f, "Stage");
    account->TotalTurns = Stat("TotalTurns", t, 300.0f, "Turns");
    account->EnemiesKilled = Stat("EnemiesKilled", t, 220.0f, "Monsters slain");
    account->TotalStars = Stat("TotalStars", t, 140.0f, "Stars");
    account->ObtainedTome = Stat("ObtainedTome", t, 60.0f, "Tome returned");
    account->StagesWithoutTome = Stat("StagesWithoutTome", t, -20.0f, "Stages without the tome");
    const GoldDisplay gold = Gold("EndGame", t, -140.0f);
    show->EndGameGoldBagImage = gold.Bag;
    show->EndgameGoldText = gold.Text;
    AddButton("EndGameTryAgainBtn", t, {0.0f, -320.0f}, "New run", gm, &GameManager::TryAgain);
    AddButton("EndGameMainMenuBtn", t, {0.0f, -480.0f}, "Main menu", gm, &GameManager::GoToMainMenu);
    RunPanel::Mark(panel, {"EndGameTryAgainBtn"}, {"EndGameMainMenuBtn"});
    show->EndGame = panel;
    gm->EndGameAccount = account;
}

// Places five bursts in a zigzag across the top: x runs from -400 to 400 in steps of 200, and y
// alternates between 700 and 580. They are children of the canvas, added after the panels, so they
// draw over whichever panel is open.
void BuildFireworks(OutcomePresenter* show, engine::Transform* canvas) {
    constexpr int FIREWORKS = 5;
    for (int i = 0; i < FIREWORKS; ++i) {
        const float x = -400.0f + 200.0f * static_cast<float>(i);
        const float y = 700.0f - 120.0f * static_cast<float>(i % 2);
        // The green part rises by 30 for each burst, from 120 to 240, so the colours go from
        // orange-red to yellow. A sixth burst would reach 270 and leave the 0 to 255 range.
        engine::Image* burst = Picture("Firework " + std::to_string(i + 1), canvas, {x, y}, {160.0f, 160.0f},
                                       Color::Rgb8(255, 120 + 30 * i, 80));
        // The pale burst takes its firework's colour.
        const Color tint = burst->color;
        Dress(burst, "ui/firework");
        burst->color = tint;
        burst->gameObject()->SetActive(false);
        // The order in this list is the order in which PlayFireworks lights them, left to right.
        show->Fireworks.emplace_back(burst->gameObject());
    }
}

} // namespace

void OutcomePanels::Build(GameManager* gm, GameMenu* menu, const PictureSource& pictures) {
    // Has to come first, since Dress asks for pictures while the widgets are being made and does
    // not return to them later.
    Pictures() = pictures;
    GameObject* canvasObj = GameObject::Create("OutcomeCanvas");
    canvasObj->AddComponent<engine::Canvas>()->sortingOrder = PANEL_SORTING_ORDER;
    canvasObj->AddComponent<engine::RectTransform>();
    engine::Transform* canvas = &canvasObj->transform();
    // Both components sit on the canvas object, not on a panel, so they stay active while the
    // panels are hidden. They must exist before the builders, which write into their fields.
    auto* show = canvasObj->AddComponent<OutcomePresenter>();
    auto* gif = canvasObj->AddComponent<GifHandler>();
    BuildVictory(gm, show, menu, canvas);
    BuildDefeat(gm, show, gif, canvas);
    BuildQuestPanels(gm, show, gif, canvas);
    BuildEndGame(gm, show, canvas);
    BuildFireworks(show, canvas);
    show->GoldChinkSound = Clip(sounds::GOLD_CHINK);
    show->VictoryJingle = Clip(sounds::VICTORY_JINGLE);
    show->LesserVictoryJingle = Clip(sounds::LESSER_VICTORY_JINGLE);
    // Comes after the panels and receives the canvas built here, along with the menu's object when
    // there is a menu.
    Curtain::Build({menu ? menu->gameObject() : nullptr, canvasObj});
    // The art source belongs to the window; nothing keeps it past the build.
    Pictures() = nullptr;
}

} // namespace game
