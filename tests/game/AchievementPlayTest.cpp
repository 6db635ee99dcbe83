// The achievements as they are earned in play: the Regen blessing at one heart and no mana, a
// bash's killing push (the last step into lava, or off the edge at any step), a leap over a
// Minotaur, a lunge at a Demon after a leap, the seventh turn in a row with a kill, the level
// check; the pane and the floating text showing; the rewards kept out of the offers until begun.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/models/SaveSystem.h"
#include "game/progression/AchievementHelper.h"
#include "game/progression/Skills.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "tests/support/GameHarness.h"

namespace valkyn::test {
namespace {

using game::AchievementHelper;
using game::AchievementType;
using game::EnemyType;
using game::GameState;
using game::SkillType;

int At(int c, int h) { return GameHarness::CellAt(c, h); }

// A missing entry reads as not achieved, so a check for false holds both for an entry still locked
// and for one that was never made.
bool Achieved(AchievementType t) {
    const game::AchievementSave* e = AchievementHelper::Entry(t);
    return e && e->Achieved;
}
// Progress with no entry reads as 0, which lets the tests expect 0 without asking first whether
// the achievement was ever touched.
int Current(AchievementType t) {
    const game::AchievementSave* e = AchievementHelper::Entry(t);
    return e ? e->Current : 0;
}

// Commits an ability (or a hop without one) on the cell and runs until the hero's action is
// over and the monsters have answered.
bool Act(GameHarness& h, const char* ability, int cell) {
    // With a null ability nothing is armed and the tap alone gives the hop.
    if (ability) game::GameMenu::Instance->AbilityButtonClick(ability);
    // Taken after the button click and before the tap, so an AfterPlayer left in the log by an
    // earlier turn cannot end the wait at once.
    const size_t before = h.States().size();
    h.TapCell(cell);
    return h.RunUntil([&] {
        // The whole tail of the log is searched rather than its last state, so AfterPlayer is
        // found even if another state has already followed it.
        for (size_t k = before; k < h.States().size(); ++k)
            if (h.States()[k].first == GameState::AfterPlayer) return true;
        return false;
    }, 1200);
}

// A resumed level with the hero below the exit, a monster far off and these cells besides.
game::PlayerSave NearTheExit(int level, std::vector<game::HexInfo> more) {
    // The list of extra cells comes by value, so it can be added to, sorted and moved into the
    // save without touching the caller's.
    game::PlayerSave save = GameHarness::FreshRun(level);
    save.Started = true;
    save.TurnsThisGame = 3;
    more.push_back(GameHarness::Record(game::HexInfoType::Player, At(0, 16)));
    more.push_back(GameHarness::Record(game::HexInfoType::Enemy, At(0, 2)));
    // The hero and the monster were appended at the end, so sorting puts the records in cell order
    // whatever order the caller gave.
    std::sort(more.begin(), more.end(), [](const auto& a, const auto& b) { return a.HexId < b.HexId; });
    save.HexInfos = std::move(more);
    return save;
}

// A free cell beside both cells, or 0.
int NextToBoth(GameHarness& h, int a, int b) {
    // Walks the neighbours of the first cell and takes the first one that is walkable and also in
    // the second cell's list. The two cells themselves are ruled out, as they may adjoin each
    // other.
    for (game::Hex* n : h.Cell(a)->Neighbors)
        if (n->HexId != a && n->HexId != b && n->Walkable &&
            std::count(h.Cell(b)->Neighbors.begin(), h.Cell(b)->Neighbors.end(), n))
            return n->HexId;
    return 0;
}

// The pane's name as it shows, or empty.
std::string PaneShowing() {
    // An absent object, an inactive one and one without a Text all give the empty string, so
    // waiting for empty means waiting until no pane can be read.
    engine::GameObject* name = engine::GameObject::Find("PaneName");
    if (!name || !name->activeInHierarchy()) return "";
    const engine::Text* t = name->GetComponent<engine::Text>();
    return t ? t->text : "";
}

TEST(AchievementPlay, TheRegenBlessingAtOneHeartAndNoManaIsLayOnHands) {
    const struct {
        int hearts, mana;
        bool unlocks;
    } cases[] = {{1, 0, true}, {1, 1, false}, {2, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hearts) + " hearts, " + std::to_string(c.mana) + " mana");
        GameHarness h;
        h.StartLevel(GameHarness::RuneLevel(c.hearts, 3));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        // Set on the live hero before the step onto the rune, so that the case's mana is in place
        // when the blessing is chosen.
        h.Hero()->Mana->CurrentMana = c.mana;
        ASSERT_TRUE(h.StepOnTheRune());
        h.ClickButton("RegenBtn");
        h.Step(2);
        EXPECT_EQ(Achieved(AchievementType::LayOnHands), c.unlocks);
        if (c.unlocks) {
            ASSERT_TRUE(h.RunUntil([] { return !PaneShowing().empty(); }, 120));
            EXPECT_EQ(PaneShowing(), "Lay On Hands");
            // The pane goes by itself and never held the turn.
            EXPECT_TRUE(h.RunUntil([] { return PaneShowing().empty(); }, 600));
        }
        // Checked for the cases that unlock nothing too: the blessing must hand the turn back
        // either way.
        EXPECT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    }
}

TEST(AchievementPlay, ABashKillsIntoLavaOnlyOnItsLastStepAndOffTheEdgeAtAny) {
    const struct {
        const char* name;
        std::vector<SkillType> skills;
        int hero;
        std::vector<std::pair<EnemyType, int>> monsters;
        std::vector<int> lava;
        int kicked;
        bool fiery;
        int deathByFire, templars;
    } cases[] = {
        {"power two over lava onto grass", {SkillType::ReinforcedShield}, 40, {{EnemyType::Skeleton, 49}}, {58}, 49, false, 0, 0},
        {"power two into lava on the last step", {SkillType::ReinforcedShield}, 40, {{EnemyType::Skeleton, 49}}, {58, 67}, 49, true, 1, 0},
        {"lava right behind a Minotaur", {}, 40, {{EnemyType::Minotaur, 49}}, {58}, 49, true, 0, 0},
        {"the last of a line off the board", {}, 45, {{EnemyType::Minotaur, 50}, {EnemyType::Minotaur, 55}, {EnemyType::Skeleton, 60}},
         {}, 50, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        h.Start({.heroCell = c.hero, .monsters = c.monsters, .lava = c.lava, .skills = c.skills, .hearts = 3, .totalHearts = 3});
        // The tap goes on the monster's cell, not on the one it is pushed to.
        ASSERT_TRUE(Act(h, "Bash", c.kicked));
        EXPECT_EQ(Achieved(AchievementType::FieryCleanse), c.fiery);
        EXPECT_EQ(Current(AchievementType::DeathByFire), c.deathByFire);
        EXPECT_EQ(Current(AchievementType::TemplarsVerdict), c.templars);
    }
}

TEST(AchievementPlay, ALeapOverAMinotaurThatEndsInItsStrikeIsAStepAndAHopBesideOneIsNot) {
    {
        GameHarness h;
        // The cells are 5 apart in a line: from 40 over the Minotaur at 45 to 50.
        h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 45}}, .mana = 2});
        ASSERT_TRUE(Act(h, "Leap", 50));
        EXPECT_EQ(Current(AchievementType::LeapMastery), 1);
        // "Leap Mastery 1/25" rises over the hero.
        EXPECT_TRUE(h.RunUntil([] { return engine::GameObject::Find("AchievementTextFloat") != nullptr; }, 120));
    }
    {
        GameHarness h;
        // A hop to a cell beside both the hero's and the Minotaur's strikes it, without a leap.
        h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 45}}});
        const int target = NextToBoth(h, 40, 45);
        // 0 means that no shared cell was found; going on would tap cell 0 instead.
        ASSERT_NE(target, 0);
        // Held from before the hop, since a monster killed by it can no longer be looked up by its
        // cell.
        engine::Ref<game::BaseEnemy> minotaur = h.MonsterOn(45);
        ASSERT_TRUE(Act(h, nullptr, target));
        // A destroyed monster empties the reference and a dying one is still there with Dead set,
        // so either counts. This also shows that the 0 below is not for want of a strike.
        EXPECT_TRUE(!minotaur.Get() || minotaur->Dead) << "struck";
        EXPECT_EQ(Current(AchievementType::LeapMastery), 0);
    }
}

TEST(AchievementPlay, ALungeAtADemonCountsOnlyInATurnWithALeap) {
    GameHarness h;
    // The leap from 40 to 58 covers two steps of 9 and ends one step short of the Demon at 67, in
    // line with it.
    h.Start({.heroCell = 40, .monsters = {{EnemyType::Demon, 67}}, .mana = 2});
    ASSERT_TRUE(Act(h, "Leap", 58));
    EXPECT_EQ(Current(AchievementType::LungeMastery), 1);
}

TEST(AchievementPlay, TheSeventhTurnInARowWithAKillUnlocksTheyWillBurn) {
    // The counter is preset to the turns already made: 5 becomes 6 and unlocks nothing, 6 becomes
    // 7 and unlocks.
    const std::pair<int, bool> cases[] = {{5, false}, {6, true}};
    for (const auto& [before, unlocks] : cases) {
        SCOPED_TRACE(before);
        GameHarness h;
        // The Minotaur at 45 is the one to be struck; the one at 11 is left, so the board still
        // has a monster after the kill.
        h.Start({.heroCell = 40, .monsters = {{EnemyType::Minotaur, 45}, {EnemyType::Minotaur, 11}}});
        h.Gm()->Counters.TurnsWithKills = before;
        ASSERT_TRUE(h.PlayTurn(NextToBoth(h, 40, 45)));
        EXPECT_EQ(h.Gm()->Counters.TurnsWithKills, before + 1);
        EXPECT_EQ(Achieved(AchievementType::TheyWillBurn), unlocks);
    }
}

TEST(AchievementPlay, WinningLevelNineIsDivineDuty) {
    for (const int level : {8, 9}) {
        GameHarness h;
        h.StartLevel(NearTheExit(level, {}));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        // Cell 75 is the exit, and the hero starts below it, so a single move wins the level.
        ASSERT_TRUE(h.PlayTurn(75));
        ASSERT_EQ(h.Gm()->State, GameState::Victory);
        EXPECT_EQ(Achieved(AchievementType::DivineDuty), level == 9) << level;
        // The pane lets the panel's button through (after the rating prompt, which level nine's
        // win brings): the next level loads.
        h.RunFor(0.6f);
        // The prompt has to be closed first when it is up; otherwise the click on the next level's
        // button would come while it still shows.
        if (GameHarness::Showing("RateMenu")) {
            h.ClickButton("RateCloseBtn");
            h.RunFor(0.5f);
        }
        // The reference empties when this manager is destroyed, which is how the wait below knows
        // that the old level has been replaced.
        engine::Ref<game::GameManager> before = h.Gm();
        h.ClickButton("NextLevelBtn");
        EXPECT_TRUE(h.RunUntil([&] { return !before.Get(); }, 300)) << level;
    }
}

TEST(AchievementPlay, AFreshLevelsOfferKeepsTheRewardsOutUntilTheirAchievementIsBegun) {
    std::vector<SkillType> rewards;
    // Gathered from the catalog, so an achievement given a reward later is covered without a
    // change here.
    for (const auto& a : game::AchievementCatalog::All())
        if (a.Unlocks != SkillType::Nothing) rewards.push_back(a.Unlocks);
    auto offered = [&](bool begun) {
        std::vector<SkillType> seen;
        // Twelve seeds on three levels make 36 fresh levels for each call, enough draws for a
        // reward to have its chance to turn up.
        for (uint64_t seed = 1; seed <= 12; ++seed)
            for (const int level : {9, 11, 12}) {
                GameHarness h;
                // One point of progress on each achievement with a reward, made before the level
                // starts because the offer is read once the level is running.
                if (begun)
                    for (const auto& a : game::AchievementCatalog::All())
                        if (a.Unlocks != SkillType::Nothing) AchievementHelper::ProgressAchievement(AchievementHelper::Pair(a.Type), 1);
                game::PlayerSave save = GameHarness::FreshRun(level);
                save.Skills = {SkillType::SweepingBash, SkillType::Protection};
                // The skill draw and the level are both seeded, so the begun and the not begun
                // runs go through the same 36 pairs of seed and level.
                game::SkillHelper::SeedRandom(seed);
                h.StartLevel(save, seed);
                h.RunUntilState(GameState::PlayerTurn);
                // Duplicates are kept, since the callers ask only whether the list is empty.
                for (const auto& card : h.Gm()->SelectedSkillsForLevel)
                    if (std::count(rewards.begin(), rewards.end(), card.SkillType)) seen.push_back(card.SkillType);
            }
        return seen;
    };
    EXPECT_TRUE(offered(false).empty());
    EXPECT_FALSE(offered(true).empty()) << "begun, the rewards come into the draw";
}

TEST(AchievementPlay, ThePortalWithTheTomeAtLevel27IsVictoryAndInquisitorAt26OnlyVictory) {
    for (const int level : {26, 27}) {
        SCOPED_TRACE(level);
        GameHarness h;
        game::PlayerSave save = NearTheExit(level, {GameHarness::Record(game::HexInfoType::Portal, At(0, 14))});
        // These values are the same for both levels, so the level number alone decides whether
        // Inquisitor comes.
        save.TotalTurns = 400;
        save.TimesVisitedRune = 4;
        save.OrcsKilled = 2;
        save.HoldingTome = true;
        save.BeenHit = true;
        save.EnemiesKilledSinceTome = 3;
        std::vector<AchievementType> panes;
        // Subscribed before the level starts so that no request is missed. The handler writes to
        // the local list by reference, so it must be removed before that list goes out of scope.
        const uint64_t token = AchievementHelper::UnlockedPaneRequested.Subscribe([&panes](AchievementType t) { panes.push_back(t); });
        h.StartLevel(save);
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        ASSERT_TRUE(h.PlayTurn(At(0, 14)));
        h.RunFor(1.5f);
        AchievementHelper::UnlockedPaneRequested.Unsubscribe(token);
        // The whole list is compared, so the order counts, Victory before Inquisitor, and a
        // repeated or unexpected pane fails the test.
        std::vector<AchievementType> expected{AchievementType::Victory};
        if (level == 27) expected.push_back(AchievementType::Inquisitor);
        EXPECT_EQ(panes, expected);
        EXPECT_TRUE(Achieved(AchievementType::Victory));
        EXPECT_EQ(Achieved(AchievementType::Inquisitor), level == 27);
    }
}

} // namespace
} // namespace valkyn::test
