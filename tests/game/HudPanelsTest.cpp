// The overlay's buttons and panels: the ability buttons switch the hero's mode, the power rune's
// screen offers its two blessings once, the pause menu stops time and holds the settings (kept
// across a restart), the skill book lists the held skills, and the back key closes the panel on
// top first.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Object.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/device/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/board/Hex.h"
#include "game/debug/ScreenPoints.h"
#include "game/units/PowerRune.h"
#include "game/misc/Session.h"
#include "game/misc/Settings.h"
#include "game/models/SaveSystem.h"
#include "game/models/SettingsSave.h"
#include "game/progression/Skills.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/ui/ToggleBoolAnimator.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "tests/support/GameHarness.h"

namespace valkyn::test {
namespace {

using game::GameManager;
using game::GameMenu;
using game::GameState;
using game::HexInfoType;
using game::PlayerMode;
using game::SkillType;
using game::ToggleBoolAnimator;

// Column first, then half-row. A step along a column is two half-rows, so At(0, 6) and At(0, 12)
// are three cells apart.
int At(int c, int h) { return GameHarness::CellAt(c, h); }

// Null once the menu has been destroyed and the engine has stepped; the test that plays without
// the overlay asserts this.
GameMenu* Menu() { return GameMenu::Instance.Get(); }
ToggleBoolAnimator* Panels() { return ToggleBoolAnimator::Instance.Get(); }

// A cell counts as lit when its overlay has exactly its own Viable colour, so cells coloured for
// another reason are left out. Ids start at 1, and an id that yields no cell is skipped.
int LitCells(const GameHarness& h) {
    int lit = 0;
    for (int id = 1; id <= 79; ++id)
        if (game::Hex* cell = h.Cell(id); cell && cell->OverlayColor() == cell->Viable) ++lit;
    return lit;
}

// Counts entries in the harness's state log rather than looking at the current state, so a state
// that was entered and left again between two checks still shows, and a repeated entry counts
// twice.
int TimesEntered(const GameHarness& h, GameState state) {
    return static_cast<int>(std::count_if(h.States().begin(), h.States().end(), [state](const auto& s) { return s.first == state; }));
}

// ---- the rune's screen -----------------------------------------------------------------------

TEST(SkillScreen, EachBlessingIsOfferedOnlyWhenItGivesSomething) {
    struct Case {
        const char* name;
        int hearts, total;
        bool moreHearts, heal;
    } const cases[] = {
        {"eight containers, one empty", 7, 8, false, true},
        {"all hearts full", 3, 3, true, false},
        {"room and a wound", 2, 3, true, true},
    };
    // The three rows cover each blessing refused alone and then both offered: 7 of 8 leaves only
    // the heal, 3 of 3 only the extra heart, 2 of 3 both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        h.StartLevel(GameHarness::RuneLevel(c.hearts, c.total));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        ASSERT_TRUE(h.StepOnTheRune());
        EXPECT_TRUE(GameHarness::Showing("SelectSkillCanvas"));
        EXPECT_EQ(Menu()->HealthUpBtn->interactable, c.moreHearts);
        EXPECT_EQ(Menu()->RegenBtn->interactable, c.heal);
        // A disabled blessing ignores the press: the screen still waits.
        h.ClickButton(c.moreHearts ? "RegenBtn" : "HealthUpBtn");
        h.Step(3);
        // With both blessings on offer the button pressed above was enabled, so that press was a
        // real choice and the screen need not wait any more. Only the rows with one disabled
        // blessing can check that nothing happened.
        if (!(c.moreHearts && c.heal)) {
            EXPECT_TRUE(GameMenu::AwaitsSkillChoice());
            EXPECT_EQ(h.Hero()->Health->TotalHealth, c.total);
        }
    }
}

// At 8 of 8 there is no room for another heart and no wound to heal, so the rune has nothing to
// give. The step must then lead to EnemyTurn without a press on any button.
TEST(SkillScreen, NothingToTakeLeavesTheScreenClosedAndTheTurnGoesOn) {
    GameHarness h;
    h.StartLevel(GameHarness::RuneLevel(8, 8));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    h.TapCell(At(0, 12));
    ASSERT_TRUE(h.RunUntilEntered(GameState::EnemyTurn));
    // The rune is used up by the visit even though it gave nothing.
    EXPECT_EQ(h.Gm()->LevelRune.Get(), nullptr);
    EXPECT_FALSE(GameHarness::Showing("SelectSkillCanvas"));
}

// The hero starts at 1 of 3 so that either blessing leaves its own mark. The extra heart adds a
// container and fills one, giving 2 of 4; the heal fills what is there, giving 3 of 3.
TEST(SkillScreen, TheRuneHoldsTheTurnUntilABlessingAndThenTheMonstersMove) {
    struct Case {
        const char* button;
        int heartsAfter, totalAfter;
    } const cases[] = {{"HealthUpBtn", 2, 4}, {"RegenBtn", 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        GameHarness h;
        h.StartLevel(GameHarness::RuneLevel(1, 3));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        ASSERT_TRUE(h.StepOnTheRune());
        EXPECT_EQ(h.Gm()->State, GameState::ChoosingSkill);
        EXPECT_FALSE(GameManager::SkillSelected);
        // It waits for the player as long as he likes.
        h.RunFor(2.0f);
        EXPECT_EQ(h.Gm()->State, GameState::ChoosingSkill);
        // The state alone would not show a monster turn that had begun and ended during the wait,
        // so the log is asked as well.
        EXPECT_FALSE(h.Entered(GameState::EnemyTurn));

        h.ClickButton(c.button);
        h.Step(2);
        EXPECT_TRUE(GameManager::SkillSelected);
        EXPECT_EQ(h.Hero()->Health->CurrentHealth, c.heartsAfter);
        EXPECT_EQ(h.Hero()->Health->TotalHealth, c.totalAfter);
        // A second press on either, while the screen fades, counts for nothing.
        Menu()->ClickFortificationIcon("+1 Heart");
        Menu()->ClickFortificationIcon("Regen");
        // The two direct calls bypass the buttons' own enabled check, so the menu itself has to
        // refuse them. If they counted, 2 of 4 would not stay at 2 hearts, and 3 of 3 would not
        // stay at 3 containers.
        EXPECT_EQ(h.Hero()->Health->CurrentHealth, c.heartsAfter);
        EXPECT_EQ(h.Hero()->Health->TotalHealth, c.totalAfter);

        ASSERT_TRUE(h.RunUntilEntered(GameState::EnemyExecute));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        // Exactly one entry: neither the choice nor the later presses may hand the turn over a
        // second time.
        EXPECT_EQ(TimesEntered(h, GameState::EnemyTurn), 1);
        EXPECT_FALSE(GameHarness::Showing("SelectSkillCanvas"));
        EXPECT_EQ(h.Hero()->Health->TotalHealth, c.totalAfter);
    }
}

// At 1 of 3 both blessings would help, so here the turn goes on because there is no menu to ask,
// not because there is nothing to offer. Without this path the game would wait for a choice nobody
// can make.
TEST(SkillScreen, WithoutTheOverlayTheRuneStillPassesTheTurnOn) {
    GameHarness h;
    h.StartLevel(GameHarness::RuneLevel(1, 3));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    engine::Destroy(Menu());
    // Destruction is not relied on to be immediate; the frames let it take effect before the
    // instance is checked for null.
    h.Step(2);
    ASSERT_EQ(Menu(), nullptr);
    h.TapCell(At(0, 12));
    ASSERT_TRUE(h.RunUntilEntered(GameState::EnemyExecute));
    EXPECT_EQ(h.Gm()->LevelRune.Get(), nullptr);
    // The visit is still counted, although no blessing was chosen.
    EXPECT_EQ(h.Gm()->Counters.TimesVisitedRune, 1);
}

// ---- the ability buttons ---------------------------------------------------------------------

TEST(AbilityButtons, EachButtonSwitchesTheModeAndLightsItsCells) {
    struct Case {
        const char* button;
        std::vector<SkillType> skills;
        PlayerMode mode;
        GameMenu::AbilityButton which;
    } const cases[] = {
        {"LeapButton", {}, PlayerMode::Leap, GameMenu::AbilityButton::Leap},
        {"BashButton", {}, PlayerMode::ShieldBash, GameMenu::AbilityButton::Bash},
        {"SpearButton", {}, PlayerMode::Throw, GameMenu::AbilityButton::Spear},
        {"JudgmentBtn", {SkillType::Judgment}, PlayerMode::Judgment, GameMenu::AbilityButton::Judgment},
    };
    // Judgment is the only row that lists a skill, because its button has to be showing before it
    // can be pressed; the other three are there for a hero without skills.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        GameHarness h;
        h.Start({.heroCell = At(0, 6), .monsters = {{game::EnemyType::Minotaur, At(0, 12)}}, .skills = c.skills});
        ASSERT_TRUE(GameHarness::Showing(c.button));
        ASSERT_EQ(h.Hero()->Mode, PlayerMode::Normal);
        engine::GameObject* button = engine::GameObject::Find(c.button);
        // Full alpha marks a usable ability. The same button is drawn at 0.5 when it can't be
        // used, as the test without mana shows.
        EXPECT_FLOAT_EQ(button->GetComponent<engine::CanvasGroup>()->alpha, 1.0f);
        h.ClickButton(c.button);
        h.Step(2);
        EXPECT_EQ(h.Hero()->Mode, c.mode);
        EXPECT_GT(LitCells(h), 0);
        // The cancel picture stands in for the ability's while its mode is on.
        EXPECT_FALSE(button->transform().GetChild(0)->gameObject()->activeSelf());
        // The pictures are found by child order: child 0 is the ability's own, child 1 the cancel
        // picture. Reordering the button's children breaks this check and the one after a second
        // press.
        EXPECT_TRUE(button->transform().GetChild(1)->gameObject()->activeSelf());
        EXPECT_EQ(button->GetComponent<engine::Image>()->color, Menu()->AbilityFrameSelectedColor);
    }
}

// The second press cancels the mode, and what the hero falls back to depends on the board: Normal
// while a monster lives, FreeWalk on an empty one. The setup's monster list is simply left empty
// for the second case.
TEST(AbilityButtons, BashPressedTwiceGoesBackToNormalOrToFreeWalkWithNoMonsterAlive) {
    for (const bool monster : {true, false}) {
        SCOPED_TRACE(monster ? "a monster lives" : "no monster left");
        GameHarness h;
        GameSetup setup{.heroCell = At(0, 6)};
        if (monster) setup.monsters = {{game::EnemyType::Minotaur, At(0, 12)}};
        h.Start(setup);
        h.ClickButton("BashButton");
        h.Step(2);
        ASSERT_EQ(h.Hero()->Mode, PlayerMode::ShieldBash);
        h.ClickButton("BashButton");
        h.Step(2);
        EXPECT_EQ(h.Hero()->Mode, monster ? PlayerMode::Normal : PlayerMode::FreeWalk);
        engine::GameObject* button = engine::GameObject::Find("BashButton");
        EXPECT_TRUE(button->transform().GetChild(0)->gameObject()->activeSelf());
        EXPECT_FALSE(button->transform().GetChild(1)->gameObject()->activeSelf());
    }
}

TEST(AbilityButtons, LeapWithoutManaKeepsTheModeAndOnlyLightsAgain) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{game::EnemyType::Minotaur, At(0, 12)}}, .mana = 0});
    EXPECT_FALSE(Menu()->IsUsable(GameMenu::AbilityButton::Leap));
    EXPECT_FLOAT_EQ(engine::GameObject::Find("LeapButton")->GetComponent<engine::CanvasGroup>()->alpha, 0.5f);
    // Taken before any press, as the number of cells the normal mode lights. The last check
    // compares against it, so a press that lit Leap's cells instead, or cleared the board's, would
    // be noticed if the count differs.
    const int lit = LitCells(h);
    ASSERT_GT(lit, 0);
    h.ClickButton("LeapButton");
    h.Step(2);
    EXPECT_EQ(h.Hero()->Mode, PlayerMode::Normal);
    // Pressed all the same (the button only looks disabled to the rules): the cells light again.
    Menu()->AbilityButtonClick("Leap");
    // The direct call skips the disabled button, so it reaches the menu's own handling of an
    // ability that can't be paid for.
    h.Step(1);
    EXPECT_EQ(h.Hero()->Mode, PlayerMode::Normal);
    EXPECT_EQ(LitCells(h), lit);
}

TEST(AbilityButtons, TheClassButtonHidesInALessonAndWithoutAClassPicture) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{game::EnemyType::Minotaur, At(0, 12)}}});
    GameMenu* menu = Menu();
    menu->CheckClassAbilityIcon();
    EXPECT_FALSE(GameHarness::Showing("ClassAbilityObject"));
    EXPECT_FALSE(menu->ClassAbilityBtn->interactable);

    // A class with a button: usable once enough kills were made since its last use.
    const auto picture = menu->ClassIcons.at(game::GearSet::Spartan);
    ASSERT_TRUE(picture);
    struct Case {
        int cooldown, kills;
        bool usable;
        const char* text;
    } const cases[] = {{3, 1, false, "1/3"}, {3, 3, true, ""}, {2, 5, true, ""}};
    // The text shows progress only while kills are short of the cooldown: 1 of 3 reads "1/3" and
    // the button is off. At 3 of 3 it is empty and the button is on, and 5 kills against a
    // cooldown of 2 behave the same, so the comparison must accept surplus kills.
    for (const Case& c : cases) {
        GameManager::ClassAbilityButtonView view;
        view.Shown = true;
        view.Class = game::GearSet::Spartan;
        view.Active = true;
        view.Cooldown = c.cooldown;
        view.KillsSinceAbility = c.kills;
        // The menu is driven through the event alone, with no hero of that class needed. The
        // checks follow without a frame in between, so the listener has to update the button
        // within the call.
        GameManager::ClassAbilityButtonEvent.Invoke(view);
        EXPECT_TRUE(GameHarness::Showing("ClassAbilityObject"));
        EXPECT_EQ(menu->ClassAbilityBtn->interactable, c.usable) << c.text;
        EXPECT_EQ(menu->ClassAbilityText->text, c.text);
        EXPECT_EQ(menu->ClassAbilityBtn->gameObject()->GetComponent<engine::Image>()->sprite, picture);
    }
}

// ---- the skill book --------------------------------------------------------------------------

std::vector<std::string> ListedSkills() {
    // Reads the titles a player would see. Entries that are inactive or already marked for
    // destruction are passed over, since those of an earlier opening can still hang under the
    // holder until the engine removes them.
    std::vector<std::string> names;
    for (engine::Transform* entry : Menu()->ObtainedSkillsHolder->transform().children())
        if (entry->gameObject()->activeSelf() && !entry->gameObject()->IsDestroyPending())
            names.push_back(entry->gameObject()->GetComponentInChildren<engine::Text>(true)->text);
    return names;
}

TEST(SkillBook, OpeningTheListTwiceShowsEachHeldSkillOnce) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6),
             .monsters = {{game::EnemyType::Minotaur, At(0, 12)}},
             .skills = {SkillType::ImprovedThrow2, SkillType::Efficiency, SkillType::LetThereBeLight}});
    ASSERT_TRUE(GameHarness::Showing("SkillBook"));
    // Each by the catalogue's title (the order is the skill list's own, tested with the list).
    std::vector<std::string> expected;
    for (SkillType skill : {SkillType::ImprovedThrow2, SkillType::Efficiency, SkillType::LetThereBeLight})
        expected.push_back(game::SkillCatalog::Find(skill)->Name);
    // Both lists are sorted before they are compared, so this test passes whatever order the book
    // uses, but a duplicate or a missing title still fails it.
    std::sort(expected.begin(), expected.end());
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        h.ClickButton("SkillBook");
        h.Step(2);
        EXPECT_TRUE(Panels()->SkillMenuActive());
        std::vector<std::string> listed = ListedSkills();
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected);
        h.RunFor(ToggleBoolAnimator::PANEL_FADE + 0.05f);
        // This counts raw children, without the filter in ListedSkills. Entries from the first
        // opening that were hidden but never removed would make it 6 on the second round.
        EXPECT_EQ(Menu()->ObtainedSkillsHolder->transform().childCount(), 3);
        h.ClickButton("CloseSkillsBtn");
        h.RunFor(ToggleBoolAnimator::PANEL_FADE + 0.05f);
        EXPECT_FALSE(GameHarness::Showing("ObtainedSkillsPanel"));
    }
}

// The counterpart of the test above: with no skills in the setup the button that opens the book is
// not showing at all.
TEST(SkillBook, ShowsOnlyWhileTheHeroHoldsASkill) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{game::EnemyType::Minotaur, At(0, 12)}}});
    EXPECT_FALSE(GameHarness::Showing("SkillBook"));
}

// ---- pause and the back key ------------------------------------------------------------------

TEST(PauseMenu, TimeStandsStillWhileItIsOpen) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{game::EnemyType::Minotaur, At(0, 12)}}});
    h.ClickButton("PauseBtn");
    h.Step(2);
    EXPECT_TRUE(Panels()->PauseMenuActive());
    EXPECT_TRUE(GameHarness::Showing("PauseMenu"));
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0.0f);
    // The menu fades in while the game's clock stands still.
    h.Step(30);
    EXPECT_FLOAT_EQ(engine::GameObject::Find("PauseMenu")->GetComponent<engine::CanvasGroup>()->alpha, 1.0f);
    h.ClickButton("ResumeBtn");
    h.Step(2);
    // Time has to run again as soon as the menu is closed, not when its fade ends; whether the
    // panel is gone is looked at only after the fade.
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1.0f);
    EXPECT_FALSE(Panels()->PauseMenuActive());
    h.RunFor(ToggleBoolAnimator::PANEL_FADE + 0.05f);
    EXPECT_FALSE(GameHarness::Showing("PauseMenu"));
}

// One press may close one panel at most, in the order quit, skills, pause. Only when none of them
// is open does the key open the pause menu, which the fourth press shows.
TEST(PauseMenu, TheBackKeyClosesTheQuitPanelThenTheSkillsPanelThenTogglesThePauseMenu) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{game::EnemyType::Minotaur, At(0, 12)}}, .skills = {SkillType::Efficiency}});
    ToggleBoolAnimator* panels = Panels();
    // The three open at once (the skills panel covers the pause button, so through the controller).
    h.ClickButton("SkillBook");
    h.Step(2);
    // Opened through the controller while the skills panel stays up, since both have to be open
    // for the order to matter.
    panels->TogglePauseMenuBool();
    h.Step(20);
    h.ClickButton("MainMenuBtn");
    h.Step(2);
    ASSERT_TRUE(panels->QuitMenuActive());
    ASSERT_TRUE(panels->SkillMenuActive());
    ASSERT_TRUE(panels->PauseMenuActive());

    struct After {
        bool quit, skills, pause;
        float timeScale;
    } const steps[] = {
        {false, true, true, 0.0f},   // the quit question goes first
        {false, false, true, 0.0f},  // then the skills
        {false, false, false, 1.0f}, // then the pause menu closes
        {false, false, true, 0.0f},  // and opens again
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("back key " + std::to_string(i + 1));
        h.PressKey(engine::Key::Escape);
        h.Step(20);
        EXPECT_EQ(panels->QuitMenuActive(), steps[i].quit);
        EXPECT_EQ(panels->SkillMenuActive(), steps[i].skills);
        EXPECT_EQ(panels->PauseMenuActive(), steps[i].pause);
        EXPECT_FLOAT_EQ(engine::Time::timeScale, steps[i].timeScale);
        // In the first row the clock is stopped, so the quit panel can only be gone after 20
        // frames if its fade does not depend on game time.
        EXPECT_EQ(GameHarness::Showing("QuitPanel"), steps[i].quit);
    }
}

TEST(PauseMenu, LeavingAsksFirstAndThenAbandonsTheRun) {
    GameHarness h;
    bool menuLoaded = false;
    // Gives the name MainMenu something to load. The callback only raises a flag, which is how the
    // test tells "leaving has begun" from "the menu has arrived".
    engine::SceneManager::Register("MainMenu", [&menuLoaded] { menuLoaded = true; });
    h.StartLevel(GameHarness::FreshRun(3));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    // The save must exist beforehand, or its absence after the confirmation would prove nothing.
    ASSERT_TRUE(game::SaveSystem::Load<game::PlayerSave>().has_value());
    h.ClickButton("PauseBtn");
    h.Step(2);
    h.ClickButton("MainMenuBtn");
    h.Step(20);
    EXPECT_TRUE(GameHarness::Showing("QuitPanel"));
    // "Stay" keeps everything.
    h.ClickButton("QuitCancelBtn");
    h.Step(30);
    EXPECT_FALSE(GameHarness::Showing("QuitPanel"));
    EXPECT_FALSE(menuLoaded);
    h.ClickButton("MainMenuBtn");
    h.Step(20);
    h.ClickButton("QuitConfirmBtn");
    h.Step(3);
    // The run is given up at once; the main menu comes behind the curtain.
    EXPECT_FALSE(game::SaveSystem::Load<game::PlayerSave>().has_value());
    // The run is left from an open pause menu, where the scale was 0. It has to be back at 1 so
    // that the next scene does not start frozen.
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1.0f);
    // Three frames after the confirmation the save is already gone but the scene has not changed:
    // the loader figure shows first, and the menu follows within the limit given below.
    EXPECT_FALSE(menuLoaded);
    EXPECT_TRUE(GameHarness::Showing("LoaderFigure"));
    EXPECT_TRUE(h.RunUntil([&menuLoaded] { return menuLoaded; }, 180));
}

// No MainMenu scene is registered here, so GoToMenu has nowhere to go. It has to find that out
// before it gives up the run; otherwise the save would be lost while the player stays on the
// level.
TEST(PauseMenu, WithNoMainMenuToGoToTheRunIsKept) {
    GameHarness h;
    h.StartLevel(GameHarness::FreshRun(3));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    Menu()->GoToMenu();
    h.Step(3);
    EXPECT_TRUE(game::SaveSystem::Load<game::PlayerSave>().has_value());
    EXPECT_NE(h.Gm(), nullptr);
    EXPECT_TRUE(h.LogContains("no main menu"));
}

// ---- the settings ----------------------------------------------------------------------------

struct Toggle {
    const char* button;
    // Pointers to members let one loop read the same flag from different copies of the settings:
    // the current ones, those taken before the clicks, and those loaded from the file.
    bool game::SettingsSave::*flag;
    engine::Ref<engine::Image> GameMenu::*picture;
};
const Toggle TOGGLES[] = {
    {"AudioToggle", &game::SettingsSave::Audio, &GameMenu::AudioToggleImage},
    {"MusicToggle", &game::SettingsSave::Music, &GameMenu::MusicToggleImage},
    {"VibrateToggle", &game::SettingsSave::Vibrate, &GameMenu::VibrateToggleImage},
    {"FatFingerToggle", &game::SettingsSave::FatFingerMode, &GameMenu::FatFingerToggleImage},
};

// The ASSERT in here ends only this helper, not the test that called it; the caller carries on
// with its next line.
void ExpectPicture(const Toggle& t, bool on) {
    const engine::Image* picture = (Menu()->*t.picture).Get();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->color, on ? Menu()->OnToggleColor : Menu()->OffToggleColor) << t.button;
}

// Each toggle is checked in four places: the current settings, the picture's colour, the file
// straight after the click, and the settings read back after the restart.
TEST(Settings, EachToggleFlipsItsFlagWritesItAtOnceAndSurvivesARestart) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{game::EnemyType::Minotaur, At(0, 12)}}});
    // A copy, not a reference, because the clicks below change the current settings and every
    // later check compares with the starting values.
    const game::SettingsSave before = game::Settings::Current();
    for (const Toggle& t : TOGGLES) ExpectPicture(t, before.*t.flag);
    h.ClickButton("PauseBtn");
    h.Step(20);
    for (const Toggle& t : TOGGLES) {
        SCOPED_TRACE(t.button);
        h.ClickButton(t.button);
        h.Step(2);
        EXPECT_EQ(game::Settings::Current().*t.flag, !(before.*t.flag));
        ExpectPicture(t, !(before.*t.flag));
        // Nothing in the test asks for a save, so the click itself must have written the file.
        const auto written = game::SaveSystem::Load<game::SettingsSave>();
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ((*written).*t.flag, !(before.*t.flag));
    }
    // Larger touch targets now decide how taps find their cells.
    EXPECT_EQ(game::Settings::FatFingerMode(), !before.FatFingerMode);

    // A new process reads the file.
    game::Session::Begin();
    // The session is begun afresh and the saves are initialised before the level starts. The
    // checks afterwards expect the opposite of the starting values, so settings that merely fell
    // back to those would fail.
    game::SaveSystem::InitSaves();
    h.StartLevel(GameHarness::FreshRun(2));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    for (const Toggle& t : TOGGLES) {
        SCOPED_TRACE(t.button);
        EXPECT_EQ(game::Settings::Current().*t.flag, !(before.*t.flag));
        ExpectPicture(t, !(before.*t.flag));
    }
}

TEST(Settings, SwitchingVibrationOnVibratesOnce) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{game::EnemyType::Minotaur, At(0, 12)}}});
    // A cast to a reference throws if the backend is of another type, so the test fails here
    // instead of reading a counter that isn't there.
    auto& device = dynamic_cast<engine::HeadlessDevice&>(engine::Device::Backend());
    // Vibration has to start switched on: the first toggle then turns it off and must leave the
    // counter alone, and the second turns it on and must add exactly one.
    ASSERT_TRUE(game::Settings::Vibrate());
    const int before = device.vibrations;
    Menu()->VibrateToggled();
    EXPECT_FALSE(game::Settings::Vibrate());
    EXPECT_EQ(device.vibrations, before);
    Menu()->VibrateToggled();
    EXPECT_TRUE(game::Settings::Vibrate());
    EXPECT_EQ(device.vibrations, before + 1);
}

// Resume closes the pause menu with its click; the press and the release were the menu's, so the
// lit cell under the button is not played, whether the tap spans two frames or one (a touchpad's).
TEST(PauseMenu, ResumeNeverPlaysTheLitCellUnderIt) {
    // Where Resume lies over the board, and a cell beside the one under it for the hero.
    int under = 0, hero = 0;
    engine::Vec2 resume;
    {
        // This first game serves only to measure. Its block ends before the loop starts, so it is
        // gone by the time the games under test are built.
        GameHarness h;
        h.StartLevel(GameHarness::FreshRun(3));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        h.ClickButton("PauseBtn");
        h.Step(30);
        resume = engine::GameObject::Find("ResumeBtn")->GetComponent<engine::RectTransform>()->ScreenCenter();
        float best = 1e9f;
        // Picks the cell whose screen point lies nearest to the centre of Resume. Cells without a
        // screen point are skipped, and under stays 0 if none has one, which the assertion below
        // catches.
        for (int id = 1; id <= 79; ++id)
            if (auto p = game::CellScreenPoint(id); p && (*p - resume).Length() < best) {
                best = (*p - resume).Length();
                under = id;
            }
        ASSERT_GT(under, 0);
        for (const game::Hex* n : game::CellById(under)->Neighbors)
            if (n && n->HexId != under && !hero) hero = n->HexId;
    }
    for (bool oneFrame : {false, true}) {
        SCOPED_TRACE(oneFrame ? "press and release in one frame" : "over two frames");
        game::PlayerSave save = GameHarness::FreshRun(3);
        // The save is marked as started, with a turn played and its own cell records, so that the
        // level opens with the hero on the chosen cell; the assertion on his cell confirms it.
        save.Started = true;
        save.TurnsThisGame = 1;
        // A Minotaur far off, so that the hero's mode is the step and the cell is lit for it.
        const int monster = hero == 79 || under == 79 ? 1 : 79;
        // The monster goes on cell 79, or on cell 1 if 79 is the hero's or the one under the
        // button, so it can't take either. The records are then put in ascending order of cell id,
        // whichever of the two comes first.
        std::vector<game::HexInfo> infos{GameHarness::Record(HexInfoType::Player, hero), GameHarness::Record(HexInfoType::Enemy, monster)};
        std::sort(infos.begin(), infos.end(), [](const auto& a, const auto& b) { return a.HexId < b.HexId; });
        save.HexInfos = infos;
        GameHarness g;
        g.StartLevel(save);
        ASSERT_TRUE(g.RunUntilState(GameState::PlayerTurn));
        game::Player* player = g.Hero();
        ASSERT_EQ(player->CurrentHex->HexId, hero);
        // Without this the test could pass for the wrong reason: a tap that leaked through to an
        // unlit cell would not move the hero either.
        ASSERT_NE(std::find(player->ViableHexes.begin(), player->ViableHexes.end(), game::CellById(under)), player->ViableHexes.end())
            << "cell " << under << " beside the hero on " << hero << " is lit (" << player->ViableHexes.size() << " are)";
        g.ClickButton("PauseBtn");
        g.Step(30);
        if (oneFrame) {
            // Both events go into a single frame, so the press and the release are handled
            // together and the menu closes in the same frame in which the board could see the tap.
            g.engine().headlessInput().QueueFrame({engine::InputEvent{engine::InputEvent::Type::PointerDown, resume},
                                                   engine::InputEvent{engine::InputEvent::Type::PointerUp, resume}});
        } else {
            g.TapScreen(resume);
        }
        // Long enough for a wrongly played step to begin and show, both in the game state and in
        // the hero's cell.
        g.Step(90);
        EXPECT_FALSE(game::ToggleBoolAnimator::Instance.Get()->PauseMenuActive());
        EXPECT_EQ(g.Gm()->State, GameState::PlayerTurn);
        EXPECT_EQ(g.Hero()->CurrentHex->HexId, hero) << "the tap on Resume moved the hero";
    }
}

} // namespace
} // namespace valkyn::test
