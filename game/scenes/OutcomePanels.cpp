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
#include "game/progression/EndGame.h"
#include "game/scenes/Curtain.h"
#include "game/scenes/OutcomePresenter.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"

namespace game {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

const Color PANEL_COLOR = Color::Rgb8(20, 22, 29, 225);
const Color CARD_COLOR = Color::Rgb8(42, 38, 51);
const Color BUTTON_COLOR = Color::Rgb8(200, 160, 60);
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
constexpr float CARD_RIM_INSET = 30.0f;
const Color RIM_COLOR = Color::Rgb8(184, 134, 43);
const Vec2 BUTTON_SIZE{520.0f, 130.0f};

// The art of the current build, set while the panels are built.
OutcomePanels::PictureSource& Pictures() {
    static OutcomePanels::PictureSource pictures;
    return pictures;
}

// Gives the image the named picture untinted, keeping its plain colour without art.
void Dress(engine::Image* image, const std::string& art, bool keepAspect = true) {
    std::shared_ptr<engine::Sprite> picture = Pictures() ? Pictures()(art) : nullptr;
    if (!picture) return;
    image->sprite = std::move(picture);
    image->color = Color::White();
    image->preserveAspect = keepAspect;
}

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
    label->raycastTarget = false;
    return label;
}

engine::Image* Picture(const std::string& name, engine::Transform* parent, Vec2 position, Vec2 size, Color color) {
    auto* rect = Element(name, parent, {0.5f, 0.5f}, position, size);
    auto* image = rect->gameObject()->AddComponent<engine::Image>();
    image->color = color;
    image->raycastTarget = false;
    return image;
}

engine::Button* AddButton(const std::string& name, engine::Transform* parent, Vec2 position, const std::string& text,
                          GameManager* gm, void (GameManager::*action)()) {
    auto* rect = Element(name, parent, {0.5f, 0.5f}, position, BUTTON_SIZE);
    auto* face = rect->gameObject()->AddComponent<engine::Image>();
    face->color = BUTTON_COLOR;
    Dress(face, "ui/button", false);
    auto* button = rect->gameObject()->AddComponent<engine::Button>();
    engine::Ref<GameManager> target = gm;
    button->onClick.Subscribe([target, action] {
        if (GameManager* g = target.Get()) (g->*action)();
    });
    engine::Text* label = Label(name + "Text", &rect->transform(), {0.0f, 4.0f}, text, 46.0f, {BUTTON_SIZE.x - 40.0f, 90.0f});
    label->font = engine::Text::TITLE_FONT;
    label->color = INK;
    return button;
}

// A full-screen panel, hidden until its outcome shows it.
GameObject* Panel(const std::string& name, engine::Transform* canvas, const std::string& title) {
    GameObject* obj = GameObject::Create(name, canvas);
    obj->AddComponent<engine::RectTransform>()->Stretch();
    obj->AddComponent<engine::Image>()->color = PANEL_COLOR;
    obj->AddComponent<engine::CanvasGroup>();
    // Answered with its own buttons: the back key opens nothing over it.
    obj->AddComponent<Dialog>();
    // The card: an ink edge, the slate face, a gold rim inside it and a stud on each corner.
    // Plain rectangles, so that nothing this large is rasterised at start-up.
    engine::Image* card = Picture(name + "Card", &obj->transform(), {0.0f, 0.0f}, CARD_SIZE, INK);
    engine::Transform* c = &card->transform();
    Picture(name + "CardFace", c, {0.0f, 0.0f}, CARD_SIZE - Vec2{12.0f, 12.0f}, CARD_COLOR);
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
    obj->SetActive(false);
    return obj;
}

// Two lines: what is counted, and the count the outcome writes in.
engine::Text* Stat(const std::string& name, engine::Transform* parent, float y, const std::string& caption) {
    Label(name + "Caption", parent, {-110.0f, y}, caption, 44.0f, {600.0f, 70.0f}, engine::TextAnchor::MiddleLeft)->color =
        CAPTION_COLOR;
    return Label(name, parent, {300.0f, y}, "0", 48.0f, {200.0f, 70.0f}, engine::TextAnchor::MiddleRight);
}

struct GoldDisplay {
    engine::Image* Bag = nullptr;
    engine::Text* Text = nullptr;
};

GoldDisplay Gold(const std::string& prefix, engine::Transform* parent, float y) {
    GoldDisplay gold;
    gold.Bag = Picture(prefix + "GoldBag", parent, {-140.0f, y}, {110.0f, 110.0f}, GOLD_COLOR);
    Dress(gold.Bag, "ui/gold");
    gold.Text = Label(prefix + "GoldText", parent, {70.0f, y}, "", 60.0f, {300.0f, 90.0f}, engine::TextAnchor::MiddleLeft);
    gold.Text->color = TITLE_COLOR;
    return gold;
}

engine::AudioClipPtr Clip(std::string_view name) { return SoundBank::Instance().Find(name); }

void BuildVictory(GameManager* gm, OutcomePresenter* show, GameMenu* menu, engine::Transform* canvas) {
    GameObject* panel = Panel("VictoryMenu", canvas, "Victory");
    engine::Transform* t = &panel->transform();
    // Three slots always show; the stars the level earned light over them.
    auto* slots = Element("StarSlots", t, {0.5f, 0.5f}, {0.0f, 380.0f}, {600.0f, 160.0f});
    auto* stars = Element("Stars", t, {0.5f, 0.5f}, {0.0f, 380.0f}, {600.0f, 160.0f});
    for (int i = 0; i < 3; ++i) {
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

void BuildDefeat(GameManager* gm, OutcomePresenter* show, engine::Transform* canvas) {
    GameObject* panel = Panel("DefeatMenu", canvas, "Defeat");
    engine::Transform* t = &panel->transform();
    show->DefeatStageText = Stat("DefeatStageText", t, 300.0f, "Stage");
    show->DefeatEnemiesKilledText = Stat("DefeatEnemiesKilledText", t, 200.0f, "Monsters slain");
    show->DefeatTotalStars = Stat("DefeatTotalStars", t, 100.0f, "Stars");
    show->DefeatedTotalTurns = Stat("DefeatedTotalTurns", t, 0.0f, "Turns");
    AddButton("TryAgainBtn", t, {0.0f, -300.0f}, "Try again", gm, &GameManager::TryAgain);
    AddButton("DefeatMainMenuBtn", t, {0.0f, -460.0f}, "Main menu", gm, &GameManager::GoToMainMenu);
    show->DefeatMenu = panel;
}

void BuildQuestPanels(GameManager* gm, OutcomePresenter* show, engine::Transform* canvas) {
    GameObject* defeat = Panel("QuestDefeatMenu", canvas, "Quest failed");
    engine::Transform* d = &defeat->transform();
    show->QuestDefeatedName = Label("QuestDefeatedName", d, {0.0f, 300.0f}, "", 56.0f);
    AddButton("RestartQuestBtn", d, {0.0f, -300.0f}, "Try again", gm, &GameManager::RestartQuest);
    AddButton("QuestDefeatMainMenuBtn", d, {0.0f, -460.0f}, "Main menu", gm, &GameManager::GoToMainMenu);
    show->QuestDefeatMenu = defeat;

    GameObject* victory = Panel("VictoryQuestMenu", canvas, "Quest complete");
    engine::Transform* v = &victory->transform();
    show->VictoryQuestName = Label("VictoryQuestName", v, {0.0f, 300.0f}, "", 56.0f);
    const GoldDisplay gold = Gold("Quest", v, 0.0f);
    show->QuestGoldBagImage = gold.Bag;
    show->QuestGoldText = gold.Text;
    show->NextQuestBtn = AddButton("NextQuestBtn", v, {0.0f, -300.0f}, "Next quest", gm, &GameManager::NextQuest);
    AddButton("QuestVictoryMainMenuBtn", v, {0.0f, -460.0f}, "Main menu", gm, &GameManager::GoToMainMenu);
    show->VictoryQuestMenu = victory;
}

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
    show->EndGame = panel;
    gm->EndGameAccount = account;
}

void BuildFireworks(OutcomePresenter* show, engine::Transform* canvas) {
    constexpr int FIREWORKS = 5;
    for (int i = 0; i < FIREWORKS; ++i) {
        const float x = -400.0f + 200.0f * static_cast<float>(i);
        const float y = 700.0f - 120.0f * static_cast<float>(i % 2);
        engine::Image* burst = Picture("Firework " + std::to_string(i + 1), canvas, {x, y}, {160.0f, 160.0f},
                                       Color::Rgb8(255, 120 + 30 * i, 80));
        // The pale burst takes its firework's colour.
        const Color tint = burst->color;
        Dress(burst, "ui/firework");
        burst->color = tint;
        burst->gameObject()->SetActive(false);
        show->Fireworks.emplace_back(burst->gameObject());
    }
}

} // namespace

void OutcomePanels::Build(GameManager* gm, GameMenu* menu, const PictureSource& pictures) {
    Pictures() = pictures;
    GameObject* canvasObj = GameObject::Create("OutcomeCanvas");
    canvasObj->AddComponent<engine::Canvas>()->sortingOrder = PANEL_SORTING_ORDER;
    canvasObj->AddComponent<engine::RectTransform>();
    engine::Transform* canvas = &canvasObj->transform();
    auto* show = canvasObj->AddComponent<OutcomePresenter>();
    BuildVictory(gm, show, menu, canvas);
    BuildDefeat(gm, show, canvas);
    BuildQuestPanels(gm, show, canvas);
    BuildEndGame(gm, show, canvas);
    BuildFireworks(show, canvas);
    show->GoldChinkSound = Clip(sounds::GOLD_CHINK);
    show->VictoryJingle = Clip(sounds::VICTORY_JINGLE);
    show->LesserVictoryJingle = Clip(sounds::LESSER_VICTORY_JINGLE);
    Curtain::Build({menu ? menu->gameObject() : nullptr, canvasObj});
    // The art source belongs to the window; nothing keeps it past the build.
    Pictures() = nullptr;
}

} // namespace game
