// The game scene's overlay: it shows what the rules set (hearts, flasks, the mana gauge, the
// kill-streak skulls, the level caption, the kills the exit asks for), and it is laid out so
// that on a portrait phone and in a desktop window every element is on the screen, clear of
// the board and of every other element.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Object.h"
#include "engine/Transform.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/Viewport.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/board/BoardLayout.h"
#include "game/board/MapManager.h"
#include "game/scenes/GameScene.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/ui/LevelChanger.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "game/ui/TurnHud.h"
#include "game/scenes/OutcomePresenter.h"
#include "tests/support/GameHarness.h"

namespace valkyn::test {
namespace {

using engine::Rect;
using engine::Vec2;
using game::EnemyType;

// Cells are named by column and half row. Neighbours in one column are two half rows apart and
// neighbours in adjoining columns one, so from (0, 6) both (0, 8) and (1, 7) are a single step
// away, and those two also touch each other. The kill tests below rely on that triangle.
int At(int c, int h) { return GameHarness::CellAt(c, h); }

// ADD_FAILURE records the failure without ending the test, so a missing element still comes back
// as null. A caller that means to go on using the object has to stop on null itself, as the tests
// do with ASSERT_NE.
engine::GameObject* Named(const std::string& name) {
    engine::GameObject* obj = engine::GameObject::Find(name);
    if (!obj) ADD_FAILURE() << "no interface element " << name;
    return obj;
}

// The pictures in a container, as (full, empty) by their template's name.
std::pair<int, int> FullAndEmpty(const engine::Transform* container, const std::string& full, const std::string& empty) {
    // Each comparison adds 0 or 1, so a child with neither name is left out of both counts.
    // Whether a picture is active plays no part. One heart of three gives (1, 2).
    int f = 0, e = 0;
    for (engine::Transform* child : container->children()) {
        f += child->gameObject()->name == full;
        e += child->gameObject()->name == empty;
    }
    return {f, e};
}

// Counts the skulls whose Image is enabled, which can be fewer than the row's children. Each child
// must carry an Image, and the scene must have started so that the menu instance exists.
int SkullsShown() {
    int n = 0;
    for (engine::Transform* child : game::GameMenu::Instance.Get()->KillStreakParent->transform().children())
        n += child->gameObject()->GetComponent<engine::Image>()->enabled();
    return n;
}

TEST(Hud, HeartsAndFlasksFollowTheHerosHealthAndMana) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 18)}}, .hearts = 1, .totalHearts = 3, .mana = 1, .totalMana = 3});
    game::GameMenu* menu = game::GameMenu::Instance.Get();
    menu->UpdateHearts();
    menu->UpdateMana();
    h.Step(2);
    EXPECT_EQ(FullAndEmpty(&menu->HeartContainer->transform(), "FullHeart", "EmptyHeart"), std::make_pair(1, 2));
    EXPECT_EQ(FullAndEmpty(&menu->ManaContainer->transform(), "FullMana", "EmptyMana"), std::make_pair(1, 2));
    // No update call follows these two changes, unlike the set-up above: the rows have to follow
    // the hero by themselves. Hearts go from 1 to 2 of 3, hence (2, 1), and mana from 1 to 3 of 3,
    // hence (3, 0).
    h.Hero()->Health->Heal(1);
    h.Hero()->Mana->AlterMana(2);
    h.Step(2);
    EXPECT_EQ(FullAndEmpty(&menu->HeartContainer->transform(), "FullHeart", "EmptyHeart"), std::make_pair(2, 1));
    EXPECT_EQ(FullAndEmpty(&menu->ManaContainer->transform(), "FullMana", "EmptyMana"), std::make_pair(3, 0));
}

TEST(Hud, TheManaGaugeCountsTheTurnsToTheNextFlaskAndReadsFullWhenThereIsNone) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 18)}}, .mana = 1, .totalMana = 2});
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    // A precondition for the digits below: with full flasks the gauge shows a word instead of a
    // number.
    ASSERT_LT(h.Hero()->Mana->CurrentMana, h.Hero()->Mana->TotalMana);
    const std::string count = h.Hud()->ManaRegenText->text;
    ASSERT_FALSE(count.empty());
    // The number itself is left open, as long as it is a positive whole one. The digit check comes
    // first because stoi would accept a number with other text behind it, and throws on text such
    // as "FULL".
    EXPECT_TRUE(std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; })) << count;
    EXPECT_GT(std::stoi(count), 0);
    EXPECT_TRUE(h.Hud()->ManaRegenImage->gameObject()->activeSelf());
    EXPECT_GT(h.Hud()->ManaRegenImage->fillAmount, 0.0f);
    EXPECT_FLOAT_EQ(h.Hud()->FlaskGroupCanvas->alpha, 1.0f);

    // Full flasks: the gauge has nothing to count.
    h.Hero()->Mana->AlterMana(1);
    // The hero held 1 flask of 2, so adding 1 fills them. A whole turn is then played before the
    // gauge is read, so the test doesn't ask for the new text in the moment the mana changes.
    ASSERT_TRUE(h.PlayTurn(At(0, 6)));
    EXPECT_EQ(h.Hud()->ManaRegenText->text, "FULL");
    EXPECT_FALSE(h.Hud()->ManaRegenImage->gameObject()->activeSelf());
    // The group is dimmed and not hidden: its alpha drops from 1 to 0.2, while the gauge picture
    // inside it is switched off.
    EXPECT_FLOAT_EQ(h.Hud()->FlaskGroupCanvas->alpha, 0.2f);
}

TEST(Hud, ASkullLightsForEachKillOfTheStreakWhenTheHeroHoldsAStreakSkill) {
    // Both passes play the same kill and differ only in the skill. Each builds its own harness, so
    // the second starts with a streak of 0 and no skulls left over from the first.
    for (const bool skilled : {true, false}) {
        SCOPED_TRACE(skilled ? "with Efficiency" : "without a streak skill");
        GameHarness h;
        std::vector<game::SkillType> skills;
        if (skilled) skills.push_back(game::SkillType::Efficiency);
        h.Start({.heroCell = At(0, 6),
                 .monsters = {{EnemyType::Minotaur, At(0, 8)}, {EnemyType::Minotaur, At(0, 20)}},
                 .skills = skills});
        EXPECT_EQ(SkullsShown(), 0);
        // The hop keeps the Minotaur next to the hero: the strike kills it.
        ASSERT_TRUE(h.PlayTurn(At(1, 7)));
        // Checked in both passes: without the skill this shows that the kill was counted and only
        // the skull is held back. The second Minotaur, far off at (0, 20), keeps the fight going,
        // since killing the last one starts free walk.
        EXPECT_EQ(h.Gm()->Counters.KillStreak, 1);
        EXPECT_EQ(SkullsShown(), skilled ? 1 : 0);
    }
}

TEST(Hud, ACompletedStreakFadesTheSkullsOutBeforeTheyGo) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 20)}}, .skills = {game::SkillType::Efficiency}});
    game::GameMenu* menu = game::GameMenu::Instance.Get();
    for (int i = 0; i < 3; ++i) menu->AddKillStreakSkull(i);
    ASSERT_EQ(SkullsShown(), 3);
    // Held as Refs because the skulls are destroyed when the animation ends. They are collected
    // before it starts, and a skull without a CanvasGroup leaves a null entry that the loop below
    // catches.
    std::vector<engine::Ref<engine::CanvasGroup>> fades;
    for (engine::Transform* child : menu->KillStreakParent->transform().children())
        fades.emplace_back(child->gameObject()->GetComponent<engine::CanvasGroup>());
    ASSERT_EQ(fades.size(), 3u);
    menu->StartRoutine(menu->KillStreakAchievedAnimation());
    // At 0.4 seconds each alpha must lie between 0.1 and 0.9, which a skull that vanishes at once
    // or hasn't begun to fade would miss. The later wait brings the total to 1.2 seconds, by when
    // the children must be gone from the row and not merely invisible.
    h.RunFor(0.4f);
    for (auto& fade : fades) {
        ASSERT_NE(fade.Get(), nullptr);
        EXPECT_LT(fade.Get()->alpha, 0.9f);
        EXPECT_GT(fade.Get()->alpha, 0.1f);
    }
    h.RunFor(0.8f);
    EXPECT_EQ(menu->KillStreakParent->transform().childCount(), 0);
}

TEST(Hud, TheFeatherOfFreeWalkComesWithItsCaptionBesideIt) {
    GameHarness h;
    h.Start({.heroCell = At(0, 8), .monsters = {{EnemyType::Minotaur, At(0, 10)}}});
    engine::GameObject* feather = h.Hud()->Feather.Get();
    ASSERT_NE(feather, nullptr);
    engine::GameObject* caption = nullptr;
    for (engine::Transform* child : feather->transform().children())
        if (child->gameObject()->name == "FeatherCaption") caption = child->gameObject();
    ASSERT_NE(caption, nullptr);
    // The caption is a child of the feather, so it can be hidden by its own flag or by its
    // parent's. activeInHierarchy covers both cases, where activeSelf would see only the first.
    EXPECT_FALSE(caption->activeInHierarchy());
    // The hop keeps the Minotaur next to him: it dies to the strike and free walk begins.
    ASSERT_TRUE(h.PlayTurn(At(1, 9)));
    ASSERT_TRUE(h.LivingMonsters().empty());
    ASSERT_EQ(h.Hero()->Mode, game::PlayerMode::FreeWalk);
    ASSERT_TRUE(h.RunUntilState(game::GameState::PlayerTurn));
    EXPECT_TRUE(caption->activeInHierarchy());
    EXPECT_EQ(caption->GetComponent<engine::Text>()->text, "Free walk");
    const Rect f = feather->GetComponent<engine::RectTransform>()->ScreenRect();
    const Rect c = caption->GetComponent<engine::RectTransform>()->ScreenRect();
    // Beside means that the caption starts at or past the feather's right edge and shares some
    // height with it. With a feather at x 40, y 10, 60 wide and 60 high, a caption at x 100, y 30,
    // 20 high passes: 100 >= 100, 30 < 70 and 50 > 10.
    EXPECT_GE(c.x, f.x + f.width);
    EXPECT_LT(c.y, f.y + f.height);
    EXPECT_GT(c.y + c.height, f.y);
}

TEST(Hud, TheCaptionNamesTheLevelTheStageOrTheLesson) {
    // The fields are level, quest flag, stage, stage count and the expected caption. The quest
    // flag wins over the level: level 3 with stage 2 of 4 reads "2/4", not "3". Levels -6 to -1
    // are the lessons and read as words.
    const std::tuple<int, bool, int, int, std::string> cases[] = {
        {7, false, 0, 0, "7"},     {23, false, 0, 0, "23"},  {3, true, 2, 4, "2/4"},   {-6, false, 0, 0, "Move"},
        {-5, false, 0, 0, "Leap"}, {-4, false, 0, 0, "Inspect"}, {-3, false, 0, 0, "Attack"}, {-2, false, 0, 0, "Lunge"},
        {-1, false, 0, 0, "Bash"},
    };
    for (const auto& [level, quest, stage, stages, caption] : cases)
        EXPECT_EQ(game::GameMenu::LevelCaption(level, quest, stage, stages), caption) << "level " << level;

    GameHarness h;
    h.StartLevel(GameHarness::FreshRun(7));
    ASSERT_TRUE(h.RunUntilState(game::GameState::PlayerTurn));
    ASSERT_NE(game::GameMenu::Instance.Get()->IslandLevelText, nullptr);
    EXPECT_EQ(game::GameMenu::Instance.Get()->IslandLevelText->text, "7");
}

TEST(Hud, TheKillsCounterShowsTheKillsTheExitStillAsksFor) {
    GameHarness h;
    h.StartLevel(GameHarness::FreshRun(20));
    ASSERT_TRUE(h.RunUntilState(game::GameState::PlayerTurn));
    game::MapManager* map = h.Map();
    // The number is taken from the map, so the test holds whatever the level asks for, provided it
    // is above zero. If 4 kills are required and none is made yet, the counter reads "0/4".
    const int required = map->RequiredKills();
    ASSERT_GT(required, 0);
    engine::GameObject* counter = Named("RequiredKills");
    ASSERT_NE(counter, nullptr);
    EXPECT_TRUE(counter->activeInHierarchy());
    EXPECT_EQ(Named("RequiredKillsText")->GetComponent<engine::Text>()->text, "0/" + std::to_string(required));
}

TEST(Hud, TheCurtainDarkensTheScreenAndTheHeroWalksOnIt) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 20)}}});
    game::LevelChanger* changer = game::LevelChanger::Instance.Get();
    ASSERT_NE(changer, nullptr);
    engine::GameObject* curtain = Named("Curtain");
    ASSERT_NE(curtain, nullptr);
    engine::GameObject* cloth = nullptr;
    engine::GameObject* figure = nullptr;
    for (engine::Transform* child : curtain->transform().children()) {
        if (child->gameObject()->name == "CurtainCloth") cloth = child->gameObject();
        if (child->gameObject()->name == "LoaderFigure") figure = child->gameObject();
    }
    ASSERT_NE(cloth, nullptr);
    ASSERT_NE(figure, nullptr);
    EXPECT_FALSE(cloth->activeSelf());
    EXPECT_FALSE(figure->activeSelf());

    // The darkening is sampled twice: partly dark at 0.2 seconds and fully dark at 0.8. The cloth
    // and its CanvasGroup are kept as raw pointers across both waits, so the curtain has to stay
    // alive during the fade.
    changer->FadeToLevel(game::GameScene::NAME, false);
    h.RunFor(0.2f);
    auto* fade = cloth->GetComponent<engine::CanvasGroup>();
    EXPECT_TRUE(cloth->activeSelf());
    EXPECT_TRUE(figure->activeSelf());
    EXPECT_GT(fade->alpha, 0.0f);
    EXPECT_LT(fade->alpha, 1.0f);
    h.RunFor(0.6f);
    EXPECT_FLOAT_EQ(fade->alpha, 1.0f);
    // Drawn under the walking hero.
    EXPECT_LT(cloth->transform().GetSiblingIndex(), figure->transform().GetSiblingIndex());
}

// ---- layout ---------------------------------------------------------------------------------

bool Overlap(const Rect& a, const Rect& b) {
    // The comparisons are strict, so rectangles that only touch don't overlap: one from x 0 to 10
    // and one from x 10 to 20 are clear of each other. All four must hold, as a gap on either axis
    // is enough to separate them.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The slack forgives rounding of up to half a pixel on each side. Against an outer right edge at
// 1080, an inner edge at 1080.4 is inside and one at 1080.6 is not.
bool Inside(const Rect& inner, const Rect& outer, float slack = 0.5f) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}

std::string Describe(const Rect& r) {
    return "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height) + "]";
}

// The board with its border ring, in screen pixels.
Rect BoardOnScreen() {
    const engine::Camera* cam = engine::Camera::main();
    // The bounds start inside out, so the first corner replaces all four of them.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    auto add = [&](Vec2 centre) {
        // Half the width and half the height of a flat-topped hexagon one unit high, 0.5774 being
        // 1 / sqrt(3). A cell centred on (2, 3) gives the corners (1.4226, 2.5) and (2.5774, 3.5).
        // Taking minimum and maximum after the projection keeps the result right whichever way the
        // screen's y axis runs.
        for (Vec2 corner : {Vec2{-0.5774f, -0.5f}, Vec2{0.5774f, 0.5f}}) {
            const Vec2 s = cam->WorldToScreenPoint(centre + corner);
            x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
        }
    };
    for (const game::BoardCellPlace& place : game::BoardLayout::Cells()) add(place.position);
    for (const game::BoardCellPlace& place : game::BoardLayout::Border()) add(place.position);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The size of the whole window, before the viewport is fitted into it. The name becomes the suffix
// of the test's name.
struct ScreenSize {
    const char* name;
    int width, height;
};

// Runs each layout test once per screen size. The screen size and the scene's art are global, so
// the constructor sets them and the destructor puts them back for the tests that follow. Members
// are built before the constructor's body runs, so the harness exists before the size is set: a
// test has to start its level in its own body, where the new size already applies.
class HudLayout : public ::testing::TestWithParam<ScreenSize> {
protected:
    HudLayout() {
        _savedWidth = engine::Screen::width;
        _savedHeight = engine::Screen::height;
        // A desktop window draws the game in the part of it the viewport keeps.
        const engine::Viewport vp = engine::Viewport::Fit(GetParam().width, GetParam().height);
        // The layout tests take their screen rectangle from these two values, so on a desktop they
        // measure against the fitted part and not the whole window.
        engine::Screen::width = vp.width;
        engine::Screen::height = vp.height;
        game::GameScene::Register(art);
    }
    // This body runs before the members are destroyed, so the scene forgets the art while the art
    // still exists.
    ~HudLayout() override {
        game::GameScene::ForgetArt();
        engine::Screen::width = _savedWidth;
        engine::Screen::height = _savedHeight;
    }

    // Declared before the harness, so it is destroyed after it and outlives the scene that draws
    // with it.
    engine::SpriteSource art{std::filesystem::path(VALKYN_SOURCE_DIR) / "game" / "content" / "art"};
    GameHarness h;

private:
    int _savedWidth = 0, _savedHeight = 0;
};

TEST_P(HudLayout, EveryElementIsOnTheScreenClearOfTheBoardAndOfEachOther) {
    h.StartLevel(GameHarness::FreshRun(20));
    ASSERT_TRUE(h.RunUntilState(game::GameState::PlayerTurn));
    // The fullest overlay: eight hearts, four flasks, the markers that show only at times.
    game::Player* hero = h.Hero();
    // Written straight into the fields, current and total alike, so every heart and flask is a
    // full one. The rows are then redrawn by hand from the new numbers.
    hero->Health->TotalHealth = hero->Health->CurrentHealth = 8;
    hero->Mana->TotalMana = hero->Mana->CurrentMana = 4;
    game::GameMenu* menu = game::GameMenu::Instance.Get();
    menu->UpdateHearts();
    menu->UpdateMana();
    h.Hud()->Feather->SetActive(true);
    menu->TomeIndicator->SetActive(true);
    h.Step(2);

    const Rect screen{0.0f, 0.0f, static_cast<float>(engine::Screen::width), static_cast<float>(engine::Screen::height)};
    const Rect board = BoardOnScreen();
    // Stops the test here if the board itself is off the screen, since being clear of it would
    // then prove little.
    ASSERT_TRUE(Inside(board, screen)) << "board " << Describe(board);

    const char* names[] = {"HeartContainer", "Feather", "FeatherCaption", "ManaContainer", "FlaskGroup", "KillStreakParent",
                           "TomeIndicator", "LevelCaption", "RequiredKills", "AbilitiesPanel"};
    std::vector<std::pair<std::string, Rect>> rects;
    for (const char* name : names) {
        engine::GameObject* obj = Named(name);
        ASSERT_NE(obj, nullptr);
        const Rect r = obj->GetComponent<engine::RectTransform>()->ScreenRect();
        EXPECT_TRUE(Inside(r, screen)) << name << " " << Describe(r) << " leaves the screen";
        EXPECT_FALSE(Overlap(r, board)) << name << " " << Describe(r) << " covers the board " << Describe(board);
        rects.emplace_back(name, r);
    }
    // Starting j at i + 1 tests each pair once and never an element against itself: ten elements
    // make 45 pairs.
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(Overlap(rects[i].second, rects[j].second)) << rects[i].first << " overlaps " << rects[j].first;

    // The pictures stay inside their rows.
    for (const char* row : {"HeartContainer", "ManaContainer", "KillStreakParent"}) {
        engine::GameObject* obj = Named(row);
        const Rect outer = obj->GetComponent<engine::RectTransform>()->ScreenRect();
        // Inactive children are passed over because they aren't shown, and a row without children
        // passes.
        for (engine::Transform* child : obj->transform().children())
            if (child->gameObject()->activeSelf()) {
                EXPECT_TRUE(Inside(child->gameObject()->GetComponent<engine::RectTransform>()->ScreenRect(), outer))
                    << child->gameObject()->name << " leaves " << row;
            }
    }
}

TEST_P(HudLayout, TheBandsButtonsAndThePauseButtonStayInTheirBandsClearOfTheBoardAndOfEachOther) {
    h.StartLevel(GameHarness::FreshRun(20));
    ASSERT_TRUE(h.RunUntilState(game::GameState::PlayerTurn));
    game::GameMenu* menu = game::GameMenu::Instance.Get();
    // Every slot showing, the class's too.
    menu->SkillBook->SetActive(true);
    // Slots that may be hidden are switched on by hand, so that the band is measured at its most
    // crowded.
    menu->ClassAbilityObject->SetActive(true);
    h.Hud()->Feather->SetActive(true);
    menu->TomeIndicator->SetActive(true);
    h.Step(2);

    const Rect screen{0.0f, 0.0f, static_cast<float>(engine::Screen::width), static_cast<float>(engine::Screen::height)};
    const Rect board = BoardOnScreen();
    const Rect band = Named("AbilitiesPanel")->GetComponent<engine::RectTransform>()->ScreenRect();
    auto rectOf = [](const char* name) { return Named(name)->GetComponent<engine::RectTransform>()->ScreenRect(); };
    // These must fit the band itself, which is stricter than being on the screen. The band's own
    // rectangle stays out of the overlap list, as it contains them all.
    const char* inBand[] = {"ClassAbilityObject", "LeapButton", "BashButton", "SpearButton", "SkillBook"};
    std::vector<std::pair<std::string, Rect>> rects;
    for (const char* name : inBand) {
        const Rect r = rectOf(name);
        EXPECT_TRUE(Inside(r, band)) << name << " " << Describe(r) << " leaves the band " << Describe(band);
        EXPECT_TRUE(Inside(r, screen)) << name << " leaves the screen";
        EXPECT_FALSE(Overlap(r, board)) << name << " " << Describe(r) << " covers the board " << Describe(board);
        rects.emplace_back(name, r);
    }
    // Follow, recall and judgment stand exactly where the spear does.
    for (auto which : {game::GameMenu::AbilityButton::Follow, game::GameMenu::AbilityButton::Recall, game::GameMenu::AbilityButton::Judgment}) {
        // These three share the spear's place, so they are compared with its rectangle and kept
        // out of the overlap list, where they would collide with it.
        engine::Button* button = menu->ButtonOf(which);
        ASSERT_NE(button, nullptr);
        const Rect r = button->gameObject()->GetComponent<engine::RectTransform>()->ScreenRect();
        const Rect spear = rectOf("SpearButton");
        EXPECT_FLOAT_EQ(r.x, spear.x) << button->gameObject()->name;
        EXPECT_FLOAT_EQ(r.y, spear.y) << button->gameObject()->name;
        EXPECT_FLOAT_EQ(r.width, spear.width) << button->gameObject()->name;
    }
    // The pause button shares the top band with the hearts, the flasks and the captions.
    const Rect pause = rectOf("PauseBtn");
    EXPECT_TRUE(Inside(pause, screen));
    EXPECT_FALSE(Overlap(pause, board)) << "the pause button " << Describe(pause) << " covers the board";
    rects.emplace_back("PauseBtn", pause);
    for (const char* name : {"HeartContainer", "Feather", "FeatherCaption", "ManaContainer", "FlaskGroup", "KillStreakParent",
                             "TomeIndicator", "LevelCaption", "RequiredKills"})
        rects.emplace_back(name, rectOf(name));
    // Five band buttons, the pause button and nine overlay elements make 15 rectangles and 105
    // pairs, so the top and the bottom of the screen are checked against each other too.
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(Overlap(rects[i].second, rects[j].second)) << rects[i].first << " overlaps " << rects[j].first;
}

// The pause menu with its restart and main-menu buttons, and the questions over it, fit too.
TEST_P(HudLayout, ThePauseMenuAndItsQuestionsKeepTheirButtonsOnTheirCardsOnTheScreen) {
    h.StartLevel(GameHarness::FreshRun(3));
    ASSERT_TRUE(h.RunUntilState(game::GameState::PlayerTurn));
    const Rect screen{0.0f, 0.0f, static_cast<float>(engine::Screen::width), static_cast<float>(engine::Screen::height)};
    auto rectOf = [](const char* name) { return Named(name)->GetComponent<engine::RectTransform>()->ScreenRect(); };
    // The order of clicks matters: the restart button belongs to the pause menu, so that has to be
    // open first. Twenty frames pass after each click before a card is measured.
    h.ClickButton("PauseBtn");
    h.Step(20);
    const Rect pause = rectOf("PauseMenuCard");
    EXPECT_TRUE(Inside(pause, screen)) << Describe(pause);
    for (const char* name : {"ResumeBtn", "RestartBtn", "MainMenuBtn", "AudioToggle", "FatFingerToggle"})
        EXPECT_TRUE(Inside(rectOf(name), pause)) << name << " " << Describe(rectOf(name));
    // Checks three pairs: the fat-finger toggle with resume, resume with restart, and restart with
    // main menu.
    EXPECT_FALSE(Overlap(rectOf("ResumeBtn"), rectOf("RestartBtn")));
    EXPECT_FALSE(Overlap(rectOf("RestartBtn"), rectOf("MainMenuBtn")));
    EXPECT_FALSE(Overlap(rectOf("FatFingerToggle"), rectOf("ResumeBtn")));
    h.ClickButton("RestartBtn");
    h.Step(20);
    const Rect restart = rectOf("RestartPanelCard");
    EXPECT_TRUE(Inside(restart, screen)) << Describe(restart);
    for (const char* name : {"RestartConfirmBtn", "RestartCancelBtn"}) EXPECT_TRUE(Inside(rectOf(name), restart)) << name;
}

TEST_P(HudLayout, EachOutcomePanelKeepsItsContentOnItsCardAndItsCardOnTheScreen) {
    h.StartLevel(GameHarness::FreshRun(3));
    ASSERT_TRUE(h.RunUntilState(game::GameState::PlayerTurn));
    const Rect screen{0.0f, 0.0f, static_cast<float>(engine::Screen::width), static_cast<float>(engine::Screen::height)};
    const game::OutcomePresenter* show = h.Outcome();
    // The panels are switched on directly, without playing to a win or a defeat, and one at a
    // time: each is hidden again before the next is measured.
    for (engine::GameObject* panel : {show->VictoryMenu.Get(), show->DefeatMenu.Get(), show->QuestDefeatMenu.Get(), show->VictoryQuestMenu.Get(), show->EndGame.Get()}) {
        ASSERT_NE(panel, nullptr);
        const std::string name = panel->name;
        SCOPED_TRACE(name);
        panel->SetActive(true);
        // The card is found by name, the panel's own name with "Card" added, so renaming one of
        // the two without the other fails here.
        engine::GameObject* cardObj = Named(name + "Card");
        ASSERT_NE(cardObj, nullptr);
        const Rect card = cardObj->GetComponent<engine::RectTransform>()->ScreenRect();
        EXPECT_TRUE(Inside(card, screen)) << "card " << Describe(card);
        std::vector<std::pair<std::string, Rect>> parts;
        for (auto* rect : panel->GetComponentsInChildren<engine::RectTransform>(true)) {
            engine::GameObject* obj = rect->gameObject();
            // The search also returns the panel itself, which is the container and not content,
            // and the card needn't be tested against itself.
            if (obj == panel || obj == cardObj) continue;
            const Rect r = rect->ScreenRect();
            EXPECT_TRUE(Inside(r, card)) << obj->name << " " << Describe(r) << " leaves the card " << Describe(card);
            // Buttons and the rows of figures do not run into each other.
            if (obj->transform().parent() == &panel->transform()) parts.emplace_back(obj->name, r);
        }
        // Only the panel's direct children are compared with each other. Deeper ones, such as a
        // label on its button, lie over their parent by design and are held only to the card's
        // edges.
        for (size_t i = 0; i < parts.size(); ++i)
            for (size_t j = i + 1; j < parts.size(); ++j) {
                // A row means exactly the same y. Two parts whose y differs by even a fraction of
                // a pixel count as separate rows and must not overlap.
                const bool row = parts[i].second.y == parts[j].second.y;
                // A caption and its count share a row side by side.
                if (row) continue;
                EXPECT_FALSE(Overlap(parts[i].second, parts[j].second)) << parts[i].first << " overlaps " << parts[j].first;
            }
        panel->SetActive(false);
    }
}

// Four portrait screens and two landscape windows. The lambda turns each name into a test suffix,
// which may hold only letters, digits and underscores, so 19.5 is written 19_5. Names must also be
// unique within the list.
INSTANTIATE_TEST_SUITE_P(Screens, HudLayout,
                         ::testing::Values(ScreenSize{"Phone9x16", 1080, 1920}, ScreenSize{"Phone9x19_5", 1080, 2340},
                                           ScreenSize{"Phone9x21", 1080, 2520}, ScreenSize{"Tablet3x4", 1536, 2048},
                                           ScreenSize{"Desktop16x10", 1280, 800}, ScreenSize{"Desktop16x9", 1920, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace valkyn::test
