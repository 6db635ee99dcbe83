/*
 * Runs levels through the harness and asks the checker for faults, which come back as lines of
 * text, an empty list meaning a sound board. The checker is tested from both sides: random play
 * and a real throw must produce no line, while states broken by hand must produce the expected
 * one. The broken boards start from one fixture that is proven sound first, so what is reported
 * afterwards comes from the test's own change. Expected faults are mostly matched by fragments,
 * which ties these tests to the checker's wording. The table of state moves needs no level, and
 * the panel test depends on time, so it steps frames and checks after each.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Random.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/debug/InvariantChecker.h"
#include "game/enemies/BaseEnemy.h"
#include "game/turn/GameManager.h"
#include "game/misc/PoolTags.h"
#include "game/ui/GameMenu.h"
#include "game/ui/RateMessage.h"
#include "engine/ui/Selectable.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"
#include "game/units/ShieldBash.h"
#include "game/units/Spear.h"
#include "game/units/Throw.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::GameState;
using game::InvariantChecker;
using valkyn::test::GameHarness;
using valkyn::test::GameSetup;

std::string Join(const std::vector<std::string>& lines) {
    std::ostringstream s;
    for (const std::string& l : lines) s << "\n  " << l;
    return s.str();
}

// True if one line contains the fragment. Further faults beside it do not matter, which suits a
// break that upsets several rules at once.
bool Mentions(const std::vector<std::string>& lines, const std::string& fragment) {
    for (const std::string& l : lines)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

// Random play: taps on cells (lit or not), anywhere on the screen (buttons, panels, nothing),
// presses held over frames, all at random moments, also while actions and monsters animate.
struct RandomCase {
    int level;
    // Used twice: as the level's own seed and, mixed with the level number, for the taps. A
    // failing case can therefore be repeated from the level and seed in its message.
    uint64_t seed;
};

class RandomPlay : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomPlay, BoardHoldsAfterEveryFrame) {
    const RandomCase c = GetParam();
    constexpr int FRAMES = 900;
    GameHarness h;
    InvariantChecker checker;
    h.StartLevel(GameHarness::FreshRun(c.level), c.seed);
    ASSERT_NE(h.Gm(), nullptr);
    {
        // Checked before any input, so that a level that starts out broken is told apart from one
        // broken by play.
        std::vector<std::string> v = checker.Check();
        ASSERT_TRUE(v.empty()) << "level " << c.level << " seed " << c.seed << " frame 0:" << Join(v);
    }
    // The taps have a generator of their own, seeded for level 1 and seed 11 with 11 * 7919 + 1 =
    // 87110.
    engine::Random random(c.seed * 7919 + static_cast<uint64_t>(c.level));
    int turns = 0;
    int endedFrames = 0;
    int restarts = 0;
    GameState last = h.Gm()->State;
    for (int frame = 1; frame <= FRAMES; ++frame) {
            // One roll picks the frame's input by bands: below 0.12 a neighbour of the hero, to
            // 0.22 a numbered cell, to 0.27 a point on the screen, to 0.29 a press. From 0.29 up
            // nothing is done, which leaves frames for animations to run. Without a hero on a cell
            // with neighbours, a roll below 0.12 falls through to the numbered cells.
            const float roll = random.Value();
        game::Player* hero = h.Hero();
        if (roll < 0.12f && hero && hero->CurrentHex && !hero->CurrentHex->Neighbors.empty()) {
            // Mostly lawful moves next to the hero, so that turns get played.
            const auto& near = hero->CurrentHex->Neighbors;
            // The list's size as upper bound requires that Range excludes it for integers; read
            // the same way, Range(1, 80) below yields cells 1 to 79.
            h.TapCell(near[static_cast<size_t>(random.Range(0, static_cast<int>(near.size())))]->HexId);
        } else if (roll < 0.22f) {
            h.TapCell(random.Range(1, 80));
        } else if (roll < 0.27f) {
            h.TapScreen({random.Range(0.0f, static_cast<float>(engine::Screen::width)),
                         random.Range(0.0f, static_cast<float>(engine::Screen::height))});
        } else if (roll < 0.29f) {
            h.PressCell(random.Range(1, 80));
        }
        h.Step(1);
        std::vector<std::string> v = checker.Check();
        ASSERT_TRUE(v.empty()) << "level " << c.level << " seed " << c.seed << " frame " << frame << " state "
                               << (h.Gm() ? game::GameStateName(h.Gm()->State) : "no scene") << ":" << Join(v);
        // A level that has ended (or a scene left for a menu) gives way to a fresh one.
        const bool over = !h.Gm() || h.Gm()->State == GameState::Victory || h.Gm()->State == GameState::Defeat ||
                          h.Gm()->State == GameState::EndGame;
        // Counts frames in a row. A Defeat that leads back into play, which the table of moves
        // allows, sets it to 0 again, so a level that goes on is not thrown away.
        endedFrames = over ? endedFrames + 1 : 0;
        if (endedFrames > 90) {
            ++restarts;
            // Each restart shifts the seed by 1000, so seed 11 goes on with 1011 and then 2011
            // instead of replaying the same level. The checker is kept across the restart and has
            // to accept the new scene at once.
            h.StartLevel(GameHarness::FreshRun(c.level), c.seed + 1000 * static_cast<uint64_t>(restarts));
            endedFrames = 0;
            v = checker.Check();
            ASSERT_TRUE(v.empty()) << "level " << c.level << " seed " << c.seed + 1000 * restarts
                                   << " (fresh level) frame " << frame << ":" << Join(v);
        }
        // States are sampled once a frame, after the step. An arrival in PlayerTurn counts as a
        // turn; staying there does not.
        if (h.Gm() && h.Gm()->State != last) {
            last = h.Gm()->State;
            if (last == GameState::PlayerTurn) ++turns;
        }
    }
    // Random taps must have moved the game along, or the run proved nothing.
    EXPECT_GT(turns, 0) << "level " << c.level << " seed " << c.seed << ": no hero turn was played";
}

INSTANTIATE_TEST_SUITE_P(Levels, RandomPlay,
                         ::testing::Values(RandomCase{1, 11}, RandomCase{3, 5}, RandomCase{6, 21}, RandomCase{9, 3},
                                           RandomCase{12, 8}, RandomCase{14, 40}, RandomCase{15, 2},
                                           RandomCase{18, 17}, RandomCase{20, 9}, RandomCase{24, 31},
                                           RandomCase{27, 6}, RandomCase{30, 13}),
                         [](const ::testing::TestParamInfo<RandomCase>& info) {
                             // Gives names such as Level1Seed11. GoogleTest accepts just letters,
                             // digits and underscores here, and the names must be unique within
                             // the suite.
                             return "Level" + std::to_string(info.param.level) + "Seed" +
                                    std::to_string(info.param.seed);
                         });

// The checker catches a broken board.
class BrokenBoard : public ::testing::Test {
protected:
    // The cell numbers chosen here return in the tests' expected messages: the Minotaur on 40, the
    // Skeleton on 60, lava on 30. A fault found already at this point is fatal, and GoogleTest
    // then skips the test's body.
    void SetUp() override {
        GameSetup setup;
        setup.heroCell = 5;
        setup.monsters = {{EnemyType::Minotaur, 40}, {EnemyType::Skeleton, 60}};
        setup.lava = {30};
        h.Start(setup);
        ASSERT_TRUE(checker.Check().empty()) << Join(checker.Check());
    }
    GameHarness h;
    // Declared after the harness, so it is destroyed before it.
    InvariantChecker checker;
};

TEST_F(BrokenBoard, TwoUnitsOnOneCell) {
    game::BaseEnemy* a = h.MonsterOn(40);
    game::BaseEnemy* b = h.MonsterOn(60);
    ASSERT_TRUE(a && b);
    // Writing the pointer alone leaves the cells' own records behind: cell 40 still names the
    // Minotaur. That gives two faults, the shared cell and a cell that does not name the unit
    // standing on it.
    b->CurrentHex = a->CurrentHex;
    std::vector<std::string> v = checker.Check();
    EXPECT_TRUE(Mentions(v, "share cell 40")) << Join(v);
    EXPECT_TRUE(Mentions(v, "does not name it")) << Join(v);
}

TEST_F(BrokenBoard, WalkableLava) {
    h.Cell(30)->Walkable = true;
    std::vector<std::string> v = checker.Check();
    // The whole list is compared, so the lava cell must be reported once and must not set off
    // another rule as well.
    EXPECT_EQ(v, std::vector<std::string>{"lava cell 30 is walkable"});
}

TEST_F(BrokenBoard, DeadMonsterLeftOnItsCell) {
    game::BaseEnemy* a = h.MonsterOn(40);
    ASSERT_NE(a, nullptr);
    // Sets the flag without going through a death, so the cell keeps its occupant.
    a->Dead = true;
    std::vector<std::string> v = checker.Check();
    EXPECT_TRUE(Mentions(v, "still the occupant of cell 40")) << Join(v);
}

TEST_F(BrokenBoard, OccupiedCellWalkableAndEmptyCellClosed) {
    // Two opposite faults in one board: 40 holds the Minotaur yet is open, 50 is empty yet closed.
    // Both must be in the same result, so the checker may not stop at the first one.
    h.Cell(40)->Walkable = true;
    h.Cell(50)->Walkable = false;
    std::vector<std::string> v = checker.Check();
    EXPECT_TRUE(Mentions(v, "cell 40 is walkable although")) << Join(v);
    EXPECT_TRUE(Mentions(v, "empty grass cell 50 is not walkable")) << Join(v);
}

TEST_F(BrokenBoard, ExitFollowsTheLockDuringTheHeroTurn) {
    game::Hex* goal = h.Gm()->GoalHex.Get();
    ASSERT_NE(goal, nullptr);
    // The exit should be walkable exactly when it is not locked. Copying the lock into Walkable is
    // therefore wrong in either state: locked gives an open exit, unlocked a closed one.
    goal->Walkable = h.Map()->GoalLocked;
    EXPECT_TRUE(Mentions(checker.Check(), "exit cell 75"));
}

TEST_F(BrokenBoard, HeartsAboveTheirContainers) {
    // The hero starts with two containers, so this makes 3 hearts of 2.
    h.Hero()->Health->CurrentHealth = h.Hero()->Health->TotalHealth + 1;
    EXPECT_TRUE(Mentions(checker.Check(), "hearts 3 of 2 are out of bounds"));
}

TEST_F(BrokenBoard, TurnSkippingTheMonsters) {
    // The first move is a lawful one made through UpdateState; the second is written straight into
    // the field. It jumps over AfterPlayer, ChoosingSkill and EnemyTurn, and no frame is stepped
    // in between.
    h.Gm()->UpdateState(GameState::PlayerExecute);
    h.Gm()->State = GameState::EnemyExecute;
    std::vector<std::string> v = checker.Check();
    EXPECT_TRUE(Mentions(v, "PlayerExecute -> EnemyExecute")) << Join(v);
}

// A spear from the pool laid on the cell, as a landing throw lays it.
game::Spear* LaySpear(int cell, GameHarness& h) {
    // Returns null when the pool has no object to give or the object has no Spear, so callers
    // assert on the result. Laying a spear marks the cell but does not empty the hero's hand; a
    // case that wants a lawful lying spear clears HoldingSpear itself.
    engine::GameObject* obj = game::ObjectPooler::SharedInstance->GetPooledObject(game::PoolTags::DISPLAY_SPEAR_EFFECT);
    game::Spear* spear = obj ? obj->GetComponent<game::Spear>() : nullptr;
    if (spear) spear->LayOn(h.Cell(cell));
    return spear;
}

// Each board puts the spear, a unit or the hero's mode where the rules never leave them.
struct SpearCase {
    const char* name;
    // Runs on the sound board from SetUp. An ASSERT inside it leaves just the lambda: the failure
    // is recorded, but the test still goes on to its check.
    std::function<void(GameHarness&)> breakIt;
    const char* expected;
};

// BrokenBoard already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class BrokenSpearAndModes : public BrokenBoard, public ::testing::WithParamInterface<SpearCase> {};

TEST_P(BrokenSpearAndModes, IsCaught) {
    GetParam().breakIt(h);
    const std::vector<std::string> v = checker.Check();
    EXPECT_TRUE(Mentions(v, GetParam().expected)) << Join(v);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSpearAndModes,
    ::testing::Values(
        SpearCase{"HeldAndLying", [](GameHarness& h) { ASSERT_NE(LaySpear(20, h), nullptr); },
                  "the hero holds the spear while it lies on cell 20"},
        SpearCase{"TwoLying",
                  [](GameHarness& h) {
                      // The hand is emptied first, so that the two spears on the board are the
                      // fault and not a held spear beside a lying one.
                      h.Hero()->Throw->HoldingSpear = false;
                      ASSERT_NE(LaySpear(20, h), nullptr);
                      ASSERT_NE(LaySpear(21, h), nullptr);
                  },
                  "2 spears lie on the board"},
        SpearCase{"MarkWithoutSpear", [](GameHarness& h) { h.Cell(20)->HasSpear = true; },
                  "cell 20 carries the spear's mark but no spear lies there"},
        SpearCase{"MarkBesideTheSpear",
                  [](GameHarness& h) {
                      h.Hero()->Throw->HoldingSpear = false;
                      ASSERT_NE(LaySpear(20, h), nullptr);
                      h.Cell(22)->HasSpear = true;
                  },
                  "cell 22 carries the spear's mark but the spear lies on cell 20"},
        SpearCase{"LyingWithoutItsMark",
                  [](GameHarness& h) {
                      h.Hero()->Throw->HoldingSpear = false;
                      ASSERT_NE(LaySpear(20, h), nullptr);
                      h.Cell(20)->HasSpear = false;
                  },
                  "the spear lies on cell 20, which carries no mark"},
        SpearCase{"Lost", [](GameHarness& h) { h.Hero()->Throw->HoldingSpear = false; },
                  "the spear is neither in the hero's hand nor on the board in PlayerTurn"},
        SpearCase{"MonsterOnTheBorder",
                  [](GameHarness& h) {
                      game::Hex* border = nullptr;
                      // Looks at the six neighbours of cells 1 to 79 and takes the first border
                      // cell. Step can return null, hence the test of n, and both loops end once a
                      // border cell is found.
                      for (int id = 1; id <= 79 && !border; ++id)
                          for (int d = 0; d < 6 && !border; ++d)
                              if (game::Hex* n = h.Cell(id)->Step(d); n && n->BorderHex) border = n;
                      ASSERT_NE(border, nullptr);
                      h.MonsterOn(40)->SetNewPosition(border);
                  },
                  "stands on a border cell in PlayerTurn"},
        SpearCase{"LeapWithoutMana",
                  [](GameHarness& h) {
                      h.Hero()->Mana->CurrentMana = 0;
                      h.Hero()->Mode = game::PlayerMode::Leap;
                  },
                  "the hero is in the leap mode with no mana"},
        SpearCase{"ThrowWithoutSpear",
                  [](GameHarness& h) {
                      // The spear is laid on the board as well; with an empty hand alone the board
                      // would also break the rule about a lost spear, as in the Lost case.
                      h.Hero()->Throw->HoldingSpear = false;
                      ASSERT_NE(LaySpear(20, h), nullptr);
                      h.Hero()->Mode = game::PlayerMode::Throw;
                  },
                  "the hero is in the throw mode without the spear in hand"},
        SpearCase{"BashWhileResting",
                  [](GameHarness& h) {
                      // One turn of rest is short of the cooldown's 3, so the bash is still
                      // resting when the mode is set.
                      h.Hero()->ShieldBash->OnCooldown = true;
                      h.Hero()->ShieldBash->TurnsSinceBash = 1;
                      h.Hero()->Mode = game::PlayerMode::ShieldBash;
                  },
                  "the hero is in the bash mode while the bash rests"},
        SpearCase{"RestPastItsLength",
                  [](GameHarness& h) {
                      h.Hero()->ShieldBash->ToggleBashCooldown(true, 0);
                      // Written after the cooldown is switched on, which takes the count as an
                      // argument. With a CoolDown of 3 this makes 4 turns.
                      h.Hero()->ShieldBash->TurnsSinceBash = h.Hero()->ShieldBash->CoolDown + 1;
                  },
                  "the bash has rested 4 turns of its 3"}),
    [](const ::testing::TestParamInfo<SpearCase>& info) { return std::string(info.param.name); });

// A throw through the game and the spear taken up again: the checker finds nothing at any frame,
// the flight from the hand to the cell included.
TEST_F(BrokenBoard, ThrownSpearKeepsToOnePlaceEveryFrame) {
    game::Player* hero = h.Hero();
    // The farthest cell in reach: the hero's own is lit too, but a tap there throws nothing.
    const std::vector<game::Hex*> throwable = hero->Throw->GatherThrowableHexes();
    // One entry could be the hero's own cell, where a tap throws nothing, so a second one is
    // needed for a real target.
    ASSERT_GT(throwable.size(), 1u);
    game::Hex* target = throwable.back();
    game::GameMenu::Instance->AbilityButtonClick("Throw");
    ASSERT_EQ(hero->Mode, game::PlayerMode::Throw);
    h.TapCell(target->HexId);
    bool thrown = false;
    // The state alone cannot end the loop, since it is PlayerTurn before the throw too; the spear
    // must have left the hand first. The limit of 900 frames keeps a throw that gets stuck from
    // looping forever, and the asserts after the loop tell which half was missing.
    for (int frame = 0; frame < 900 && !(thrown && h.Gm()->State == GameState::PlayerTurn); ++frame) {
        h.Step(1);
        // Latched: once the hand has been seen empty it stays true, whatever HoldingSpear becomes
        // later.
        thrown = thrown || !hero->Throw->HoldingSpear;
        const std::vector<std::string> v = checker.Check();
        ASSERT_TRUE(v.empty()) << "frame " << frame << " in " << game::GameStateName(h.Gm()->State) << ":" << Join(v);
    }
    ASSERT_TRUE(thrown);
    ASSERT_EQ(h.Gm()->State, GameState::PlayerTurn);
    ASSERT_NE(game::Spear::Instance.Get(), nullptr);
    EXPECT_EQ(game::Spear::Instance->CurrentHex, target);
    EXPECT_TRUE(target->HasSpear);
}

TEST(InvariantTransitions, TableOfMoves) {
    struct Move {
        GameState from, to;
        bool allowed;
    };
    // Samples of both answers, not the full set of moves. EnemyTurn may go straight back to
    // PlayerTurn, as happens when no monster is left, but EnemyExecute may not, because AfterEnemy
    // lies between.
    const Move moves[] = {
        {GameState::PlayerTurn, GameState::PlayerExecute, true},
        {GameState::PlayerTurn, GameState::ExecuteClassAbility, true},
        {GameState::ExecuteClassAbility, GameState::PlayerTurn, true},
        {GameState::AfterPlayer, GameState::Victory, true},
        {GameState::EnemyTurn, GameState::PlayerTurn, true},
        {GameState::Defeat, GameState::ChoosingSkill, true},
        {GameState::Defeat, GameState::PlayerTurn, true},
        {GameState::PlayerTurn, GameState::EnemyTurn, false},
        {GameState::PlayerExecute, GameState::ChoosingSkill, false},
        {GameState::EnemyExecute, GameState::PlayerTurn, false},
        {GameState::Victory, GameState::PlayerTurn, false},
        {GameState::AfterEnemy, GameState::EnemyTurn, false},
    };
    for (const Move& m : moves)
        EXPECT_EQ(InvariantChecker::TransitionAllowed(m.from, m.to), m.allowed)
            << game::GameStateName(m.from) << " -> " << game::GameStateName(m.to);
}

} // namespace

namespace {

// A panel that stays on top holds the run: the checker names it, with what it offers, once it
// has held longer than its allowance; a panel passed in time is no fault.
struct HeldPanelCase {
    const char* name;
    // Makes its buttons refuse presses.
    bool disableWays;
    // Clicks "Later" between the two stretches of frames, while the panel is still within its
    // allowance.
    bool pressLater;
    // Fragment expected in the faults, or null when the panel must not be reported.
    const char* fault;
};

class HeldPanel : public ::testing::TestWithParam<HeldPanelCase> {};

TEST_P(HeldPanel, IsReportedByName) {
    const HeldPanelCase c = GetParam();
    // In seconds. The 30 frames of the first stretch are half of it, which means 60 frames a
    // second; the 60 frames after that bring the total to 1.5 seconds, well past the allowance.
    constexpr double ALLOWED = 1.0;
    GameHarness h;
    h.StartLevel(GameHarness::FreshRun(4));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    InvariantChecker checker(InvariantChecker::DEFAULT_MAX_ENEMY_FRAMES, ALLOWED);
    engine::GameObject* canvas = engine::GameObject::Find("RateCanvas");
    ASSERT_NE(canvas, nullptr);
    canvas->GetComponent<game::RateMessage>()->Show();
    // Both buttons have to refuse. With one still taking presses the panel would have a way on,
    // and the checker would report that way as not taken instead.
    if (c.disableWays)
        for (const char* name : {"LaterBtn", "RateCloseBtn"})
            engine::GameObject::Find(name)->GetComponent<engine::Selectable>()->interactable = false;
    // The prompt is brought up over a hero turn, where the release of the press on "Later"
    // reaches the board once the prompt has let go of the pointer: only the panels' faults count.
    std::vector<std::string> faults;
    // Keeps the lines that begin with "panel ", which is what rfind at position 0 tests, and
    // gathers them over all frames of the test. The strings can be moved out because the returned
    // list lives until the loop ends.
    auto check = [&] {
        for (std::string& f : checker.Check())
            if (f.rfind("panel ", 0) == 0) faults.push_back(std::move(f));
    };
    // Half the allowance: nothing yet.
    for (int i = 0; i < 30; ++i) {
        h.Step(1);
        check();
    }
    EXPECT_TRUE(faults.empty()) << Join(faults);
    if (c.pressLater) h.ClickButton("LaterBtn");
    for (int i = 0; i < 60; ++i) {
        h.Step(1);
        check();
    }
    // Here the click must have worked in both respects: no fault in the whole 90 frames, and the
    // prompt gone from the screen.
    if (!c.fault) {
        EXPECT_TRUE(faults.empty()) << Join(faults);
        EXPECT_FALSE(canvas->GetComponent<game::RateMessage>()->Showing()) << "Later put the question off";
        return;
    }
    ASSERT_FALSE(faults.empty());
    EXPECT_TRUE(Mentions(faults, "panel RateMenu has held the run")) << Join(faults);
    EXPECT_TRUE(Mentions(faults, c.fault)) << Join(faults);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldPanel,
                         ::testing::Values(HeldPanelCase{"NobodyPressesLater", false, false, "its way on LaterBtn was not taken"},
                                           HeldPanelCase{"NoButtonTakesAPress", true, false, "none of its ways on takes a press"},
                                           HeldPanelCase{"PassedInTime", false, true, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
