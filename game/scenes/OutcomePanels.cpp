#include "game/scenes/OutcomePanels.h"

#include <functional>
#include <string>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/Transform.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/content/CurtainAnimations.h"
#include "game/content/audio/SoundBank.h"
#include "game/content/audio/SoundNames.h"
#include "game/progression/EndGame.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/ui/LevelChanger.h"
#include "game/ui/Loader.h"

namespace game {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

const Color PANEL_COLOR = Color::Rgb8(20, 20, 30, 230);
const Color BUTTON_COLOR = Color::Rgb8(200, 160, 60);
const Color STAR_COLOR = Color::Rgb8(250, 210, 60);
const Color GOLD_COLOR = Color::Rgb8(240, 190, 40);

engine::RectTransform* Element(const std::string& name, engine::Transform* parent, Vec2 anchor, Vec2 position, Vec2 size) {
    GameObject* obj = GameObject::Create(name, parent);
    auto* rect = obj->AddComponent<engine::RectTransform>();
    rect->Place(anchor, position, size);
    return rect;
}

engine::Text* Label(const std::string& name, engine::Transform* parent, Vec2 position, const std::string& text,
                    float fontSize = 48.0f) {
    auto* rect = Element(name, parent, {0.5f, 0.5f}, position, {800.0f, 90.0f});
    auto* label = rect->gameObject()->AddComponent<engine::Text>();
    label->text = text;
    label->fontSize = fontSize;
    label->alignment = engine::TextAnchor::MiddleCenter;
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
    auto* rect = Element(name, parent, {0.5f, 0.5f}, position, {520.0f, 130.0f});
    rect->gameObject()->AddComponent<engine::Image>()->color = BUTTON_COLOR;
    auto* button = rect->gameObject()->AddComponent<engine::Button>();
    engine::Ref<GameManager> target = gm;
    button->onClick.Subscribe([target, action] {
        if (GameManager* g = target.Get()) (g->*action)();
    });
    Label(name + "Text", &rect->transform(), {0.0f, 0.0f}, text, 44.0f);
    return button;
}

// A full-screen panel, hidden until its outcome shows it.
GameObject* Panel(const std::string& name, engine::Transform* canvas, const std::string& title) {
    GameObject* obj = GameObject::Create(name, canvas);
    obj->AddComponent<engine::RectTransform>()->Stretch();
    obj->AddComponent<engine::Image>()->color = PANEL_COLOR;
    obj->AddComponent<engine::CanvasGroup>();
    Label(name + "Title", &obj->transform(), {0.0f, 600.0f}, title, 96.0f)->font = engine::Text::TITLE_FONT;
    obj->SetActive(false);
    return obj;
}

// Two lines: what is counted, and the count the outcome writes in.
engine::Text* Stat(const std::string& name, engine::Transform* parent, float y, const std::string& caption) {
    Label(name + "Caption", parent, {-200.0f, y}, caption, 44.0f);
    return Label(name, parent, {250.0f, y}, "0", 44.0f);
}

struct GoldDisplay {
    engine::Image* Bag = nullptr;
    engine::Text* Text = nullptr;
};

GoldDisplay Gold(const std::string& prefix, engine::Transform* parent, float y) {
    GoldDisplay gold;
    gold.Bag = Picture(prefix + "GoldBag", parent, {-80.0f, y}, {120.0f, 120.0f}, GOLD_COLOR);
    gold.Text = Label(prefix + "GoldText", parent, {120.0f, y}, "", 56.0f);
    return gold;
}

engine::AudioClipPtr Clip(std::string_view name) { return SoundBank::Instance().Find(name); }

void BuildVictory(GameManager* gm, GameMenu* menu, engine::Transform* canvas) {
    GameObject* panel = Panel("VictoryMenu", canvas, "Victory");
    engine::Transform* t = &panel->transform();
    auto* stars = Element("Stars", t, {0.5f, 0.5f}, {0.0f, 380.0f}, {600.0f, 160.0f});
    for (int i = 0; i < 3; ++i) {
        auto* star = Picture("Star " + std::to_string(i + 1), &stars->transform(), {-180.0f + 180.0f * static_cast<float>(i), 0.0f},
                             {140.0f, 140.0f}, STAR_COLOR);
        star->gameObject()->SetActive(false);
    }
    auto bonus = [t](const std::string& name, float y, const std::string& text) {
        engine::Text* label = Label(name, t, {0.0f, y}, text, 44.0f);
        label->gameObject()->SetActive(false);
        return label->gameObject();
    };
    GameObject* turnStar = bonus("TurnBonusStar", 200.0f, "Within the turns");
    GameObject* killStar = bonus("KillBonusStar", 120.0f, "Every monster slain");
    GameObject* hitStar = bonus("HitBonusStar", 40.0f, "No heart lost");
    engine::Text* required = Stat("TurnsRequiredText", t, -60.0f, "Turns allowed");
    engine::Text* scored = Stat("TurnsScoredText", t, -140.0f, "Turns taken");
    const GoldDisplay gold = Gold("Victory", t, -280.0f);
    AddButton("NextLevelBtn", t, {0.0f, -480.0f}, "Next level", gm, &GameManager::NextLevel);

    gm->VictoryMenu = panel;
    gm->GoldBagImage = gold.Bag;
    gm->GoldText = gold.Text;
    if (menu) {
        menu->Stars = &stars->transform();
        menu->TurnBonusStar = turnStar;
        menu->KillBonusStar = killStar;
        menu->HitBonusStar = hitStar;
        menu->TurnsRequiredText = required;
        menu->TurnsScoredText = scored;
    }
}

void BuildDefeat(GameManager* gm, engine::Transform* canvas) {
    GameObject* panel = Panel("DefeatMenu", canvas, "Defeat");
    engine::Transform* t = &panel->transform();
    gm->DefeatStageText = Stat("DefeatStageText", t, 300.0f, "Stage");
    gm->DefeatEnemiesKilledText = Stat("DefeatEnemiesKilledText", t, 200.0f, "Monsters slain");
    gm->DefeatTotalStars = Stat("DefeatTotalStars", t, 100.0f, "Stars");
    gm->DefeatedTotalTurns = Stat("DefeatedTotalTurns", t, 0.0f, "Turns");
    AddButton("TryAgainBtn", t, {0.0f, -300.0f}, "Try again", gm, &GameManager::TryAgain);
    AddButton("DefeatMainMenuBtn", t, {0.0f, -460.0f}, "Main menu", gm, &GameManager::GoToMainMenu);
    gm->DefeatMenu = panel;
}

void BuildQuestPanels(GameManager* gm, engine::Transform* canvas) {
    GameObject* defeat = Panel("QuestDefeatMenu", canvas, "Quest failed");
    engine::Transform* d = &defeat->transform();
    gm->QuestDefeatedName = Label("QuestDefeatedName", d, {0.0f, 300.0f}, "", 56.0f);
    AddButton("RestartQuestBtn", d, {0.0f, -300.0f}, "Try again", gm, &GameManager::RestartQuest);
    AddButton("QuestDefeatMainMenuBtn", d, {0.0f, -460.0f}, "Main menu", gm, &GameManager::GoToMainMenu);
    gm->QuestDefeatMenu = defeat;

    GameObject* victory = Panel("VictoryQuestMenu", canvas, "Quest complete");
    engine::Transform* v = &victory->transform();
    gm->VictoryQuestName = Label("VictoryQuestName", v, {0.0f, 300.0f}, "", 56.0f);
    const GoldDisplay gold = Gold("Quest", v, 0.0f);
    gm->QuestGoldBagImage = gold.Bag;
    gm->QuestGoldText = gold.Text;
    gm->NextQuestBtn = AddButton("NextQuestBtn", v, {0.0f, -300.0f}, "Next quest", gm, &GameManager::NextQuest);
    AddButton("QuestVictoryMainMenuBtn", v, {0.0f, -460.0f}, "Main menu", gm, &GameManager::GoToMainMenu);
    gm->VictoryQuestMenu = victory;
}

void BuildEndGame(GameManager* gm, engine::Transform* canvas) {
    GameObject* panel = Panel("EndGame", canvas, "The run is won");
    engine::Transform* t = &panel->transform();
    auto* account = panel->AddComponent<EndGame>();
    account->GameManager = gm;
    account->Stage = Stat("Stage", t, 400.0f, "Stage");
    account->TotalTurns = Stat("TotalTurns", t, 320.0f, "Turns");
    account->EnemiesKilled = Stat("EnemiesKilled", t, 240.0f, "Monsters slain");
    account->TotalStars = Stat("TotalStars", t, 160.0f, "Stars");
    account->ObtainedTome = Stat("ObtainedTome", t, 80.0f, "Tome returned");
    account->StagesWithoutTome = Stat("StagesWithoutTome", t, 0.0f, "Stages without the tome");
    const GoldDisplay gold = Gold("EndGame", t, -140.0f);
    gm->EndGameGoldBagImage = gold.Bag;
    gm->EndgameGoldText = gold.Text;
    AddButton("EndGameTryAgainBtn", t, {0.0f, -320.0f}, "New run", gm, &GameManager::TryAgain);
    AddButton("EndGameMainMenuBtn", t, {0.0f, -480.0f}, "Main menu", gm, &GameManager::GoToMainMenu);
    gm->EndGame = panel;
}

void BuildFireworks(GameManager* gm, engine::Transform* canvas) {
    constexpr int FIREWORKS = 5;
    for (int i = 0; i < FIREWORKS; ++i) {
        const float x = -400.0f + 200.0f * static_cast<float>(i);
        const float y = 700.0f - 120.0f * static_cast<float>(i % 2);
        engine::Image* burst = Picture("Firework " + std::to_string(i + 1), canvas, {x, y}, {160.0f, 160.0f},
                                       Color::Rgb8(255, 120 + 30 * i, 80));
        burst->gameObject()->SetActive(false);
        gm->Fireworks.push_back(burst->gameObject());
    }
    if (gm->EndGame)
        if (auto* account = gm->EndGame->GetComponent<EndGame>()) account->Fireworks = gm->Fireworks;
}

void BuildCurtain(engine::GameObject* gameCanvas, engine::GameObject* panelCanvas) {
    GameObject* canvasObj = GameObject::Create("LevelChangerCanvas");
    canvasObj->AddComponent<engine::Canvas>()->sortingOrder = OutcomePanels::CURTAIN_SORTING_ORDER;
    canvasObj->AddComponent<engine::RectTransform>();
    // The curtain shows only while it closes; it lets every touch through until then.
    auto* curtain = Element("Curtain", &canvasObj->transform(), {0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f});
    curtain->Stretch();
    auto* group = curtain->gameObject()->AddComponent<engine::CanvasGroup>();
    group->blocksRaycasts = false;
    auto* figure = Element("LoaderFigure", &curtain->transform(), {0.5f, 0.5f}, {0.0f, -200.0f}, {160.0f, 220.0f});
    auto* figureImage = figure->gameObject()->AddComponent<engine::Image>();
    figureImage->color = Color::Rgb8(230, 200, 90);
    figureImage->raycastTarget = false;
    auto* source = figure->gameObject()->AddComponent<engine::AudioSource>();
    auto* loader = figure->gameObject()->AddComponent<Loader>();
    loader->Left = Clip(sounds::FOOTSTEP_LEFT);
    loader->Right = Clip(sounds::FOOTSTEP_RIGHT);
    loader->Source = source;
    auto* walk = figure->gameObject()->AddComponent<engine::Animator>();
    walk->SetController(CurtainAnimations::Walk());
    walk->RegisterEvent("PlaySound", [loader] { loader->PlaySound(); }, loader);

    // The figure walks, and its steps sound, only while the curtain is up.
    figure->gameObject()->SetActive(false);

    auto* animator = curtain->gameObject()->AddComponent<engine::Animator>();
    animator->SetController(CurtainAnimations::Curtain());
    auto* changer = canvasObj->AddComponent<LevelChanger>();
    engine::Ref<engine::GameObject> figureRef = figure->gameObject();
    animator->RegisterEvent("ShowFigure", [figureRef] {
        if (engine::GameObject* f = figureRef.Get()) f->SetActive(true);
    }, changer);
    changer->Animator = animator;
    for (GameObject* canvas : {gameCanvas, panelCanvas})
        if (canvas) changer->CanvasesToDisable.push_back(canvas);
}

} // namespace

void OutcomePanels::Build(GameManager* gm, GameMenu* menu) {
    GameObject* canvasObj = GameObject::Create("OutcomeCanvas");
    canvasObj->AddComponent<engine::Canvas>()->sortingOrder = PANEL_SORTING_ORDER;
    canvasObj->AddComponent<engine::RectTransform>();
    engine::Transform* canvas = &canvasObj->transform();
    BuildVictory(gm, menu, canvas);
    BuildDefeat(gm, canvas);
    BuildQuestPanels(gm, canvas);
    BuildEndGame(gm, canvas);
    BuildFireworks(gm, canvas);
    gm->GoldChinkSound = Clip(sounds::GOLD_CHINK);
    gm->VictoryJingle = Clip(sounds::VICTORY_JINGLE);
    gm->LesserVictoryJingle = Clip(sounds::LESSER_VICTORY_JINGLE);
    BuildCurtain(menu ? menu->gameObject() : nullptr, canvasObj);
}

} // namespace game
