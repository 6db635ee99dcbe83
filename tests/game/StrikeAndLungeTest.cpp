/*
 * Plays single hero turns against Minotaurs and checks who dies, how long the blows take and what
 * Defend does instead of a hop. A table of boards drives the main test: it builds the scene, sets
 * the spear before the first turn begins, taps the landing cell and compares each monster's fate
 * once the hero's part of the turn is over. The check comes at that point so that the monsters'
 * own moves cannot blur the result. The timing test reads the harness's record of states and
 * frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Animator.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/NormalMode.h"
#include "game/units/Player.h"
#include "game/units/Throw.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::GameState;
using game::SkillType;
using valkyn::test::GameHarness;
using valkyn::test::GameSetup;

int At(int c, int h) { return GameHarness::CellAt(c, h); }

// A monster's cell before the hop, and whether the hero's turn should kill it.
struct Spot {
    int column, halfRow;
    bool diesThisTurn;
};

struct StrikeCase {
    const char* name;
    std::vector<SkillType> skills;
    bool holdingSpear;
    std::vector<Spot> monsters;
    // Null means that the clip is not checked, not that none may play.
    const char* heroClip = nullptr; // the animation the hop starts, when it lunges
};

// Every hop goes from (0, 6) up to (0, 8). The cell beyond the landing cell is (0, 10), the one
// after it (0, 12); (1, 9) and (-1, 9) flank the cell beyond; (1, 7) and (-1, 7) touch both the
// cell left and the landing cell.
const std::vector<StrikeCase> CASES{
    {"common neighbour is struck", {}, true, {{1, 7, true}}},
    {"both common neighbours are struck", {}, true, {{1, 7, true}, {-1, 7, true}}},
    {"adjacent before only", {}, true, {{1, 5, false}}},
    {"adjacent after only", {}, true, {{1, 9, false}}},
    {"lunge straight ahead", {}, true, {{0, 10, true}}, "AttackUp"},
    {"lunge then the strikes after the hop", {}, true, {{0, 10, true}, {1, 7, true}}, "AttackUp"},
    {"two ahead is out of reach", {}, true, {{0, 12, false}}},
    {"beside the line is not lunged", {}, true, {{1, 9, false}, {-1, 9, false}}},
    {"no spear, no lunge", {}, false, {{0, 10, false}}},
    {"pummel lunges without the spear", {SkillType::Pummel}, false, {{0, 10, true}}, "AttackUp"},
    {"piercing reaches the second cell", {SkillType::PiercingLunge}, true, {{0, 10, true}, {0, 12, true}}, "AttackUp"},
    {"piercing needs a monster on the first cell", {SkillType::PiercingLunge}, true, {{0, 12, false}}},
    {"pummelling does not pierce", {SkillType::Pummel, SkillType::PiercingLunge}, false, {{0, 10, true}, {0, 12, false}}, "AttackUp"},
    {"sweeping takes the flanks", {SkillType::SweepingLunge}, true, {{0, 10, true}, {1, 9, true}, {-1, 9, true}}, "SlashUp"},
    {"sweeping with the cell ahead empty", {SkillType::SweepingLunge}, true, {{1, 9, true}}, "SlashUp"},
};

// The test library calls this to show a case by its name instead of as raw bytes.
void PrintTo(const StrikeCase& c, std::ostream* os) { *os << c.name; }

class HopStrike : public ::testing::TestWithParam<StrikeCase> {};

TEST_P(HopStrike, KillsExactlyTheMonstersInReach) {
    const StrikeCase& c = GetParam();
    GameHarness h;
    GameSetup setup{.heroCell = At(0, 6), .skills = c.skills, .hearts = 8, .totalHearts = 8};
    for (const Spot& s : c.monsters) setup.monsters.push_back({EnemyType::Minotaur, At(s.column, s.halfRow)});
    h.Build(setup);
    // Set after Build, which creates the hero, and before the first turn starts, so that the whole
    // turn sees the case's value.
    h.Hero()->Throw->HoldingSpear = c.holdingSpear;
    h.BeginFirstTurn();
    // Collected while each monster still stands on its starting cell, in the table's order, so
    // that the index below fits both lists.
    std::vector<game::BaseEnemy*> monsters;
    for (const Spot& s : c.monsters) monsters.push_back(h.MonsterOn(At(s.column, s.halfRow)));

    h.TapCell(At(0, 8));
    h.Step(2);
    // The clip has to be read while the hop is running; by AfterPlayer another animation may have
    // replaced it.
    ASSERT_EQ(h.Gm()->State, GameState::PlayerExecute);
    if (c.heroClip) {
        EXPECT_EQ(h.Hero()->Animator->CurrentClipName(), c.heroClip);
    }
    ASSERT_TRUE(h.RunUntilEntered(GameState::AfterPlayer));
    int expectedKills = 0;
    for (size_t i = 0; i < c.monsters.size(); ++i) {
        EXPECT_EQ(monsters[i]->Dead, c.monsters[i].diesThisTurn)
            << "monster on (" << c.monsters[i].column << ", " << c.monsters[i].halfRow << ")";
        // The bool counts as 0 or 1, so the sum is the number of kills expected.
        expectedKills += c.monsters[i].diesThisTurn;
    }
    EXPECT_EQ(h.Gm()->Counters.Kills, expectedKills);
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, At(0, 8));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
}

// Test names may hold only letters, digits and underscores, so "no spear, no lunge" becomes
// no_spear__no_lunge. Two cases whose names differ only in other characters would clash.
INSTANTIATE_TEST_SUITE_P(Cases, HopStrike, ::testing::ValuesIn(CASES), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(HopStrike, StrikesComeOneAnimationAfterAnother) {
    GameHarness h;
    h.Build({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(1, 7)}, {EnemyType::Minotaur, At(-1, 7)}}});
    h.BeginFirstTurn();
    h.TapCell(At(0, 8));
    h.Step(2);
    // Bound by reference, so the loop below also sees the states entered during the run.
    const auto& states = h.States();
    ASSERT_TRUE(h.RunUntilEntered(GameState::AfterPlayer));
    int64_t executed = 0, after = 0;
    for (auto& [s, frame] : states) {
        if (s == GameState::PlayerExecute) executed = frame;
        if (s == GameState::AfterPlayer) after = frame;
    }
    // The hop (0.3 s), the wait after landing (0.2 s) and two strike animations.
    const double seconds = static_cast<double>(after - executed) / 60.0;
    // With two strikes of 0.4 s the sum is 0.5 + 0.8 - 0.05 = 1.25 s, or 75 frames. Strikes played
    // together would take about 0.9 s and fail.
    EXPECT_GE(seconds, 0.5 + 2 * 0.4 - 0.05);
    EXPECT_EQ(h.Hero()->NormalMode->StabKillsThisTurn(), 0); // reset by the end of the hero turn
    EXPECT_EQ(h.Gm()->Counters.Kills, 2);
}

TEST(HopStrike, DefendRaisesAOneBlowShieldWithoutMoving) {
    GameHarness h;
    // Two Minotaurs next to the hero: the shield takes the first blow, the second costs a heart.
    h.Start({.heroCell = At(0, 6),
             .monsters = {{EnemyType::Minotaur, At(1, 7)}, {EnemyType::Minotaur, At(-1, 7)}},
             .skills = {SkillType::Defend}});
    // The tap goes to the hero's own cell, which with Defend counts as a turn.
    ASSERT_TRUE(h.PlayTurn(At(0, 6)));
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, At(0, 6));
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 1);
    EXPECT_FALSE(h.Hero()->Health->Shielding);
    // Both Minotaurs stand where a hop would have struck them, so their survival shows that
    // defending deals no blows.
    EXPECT_EQ(h.LivingMonsters().size(), 2u);
}

} // namespace
