// The achievements' rules and their bookkeeping, one table per rule: which values unlock or
// count, what the local entry then holds (written to the settings file at once), what the
// player is shown, and that nothing is shown or sent twice.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/models/SaveSystem.h"
#include "game/progression/AchievementHelper.h"
#include "tests/support/GameHarness.h"

namespace {

using game::AchievementHelper;
using game::AchievementSave;
using game::AchievementType;
using game::EnemyType;
using game::HexType;
using game::SaveSystem;
using valkyn::test::GameHarness;

// A fresh game with its own data folder, listening to what the tracker shows.
struct Tracker {
    // The harness member is built before this body runs, so the saves are set up inside its game.
    // The handlers capture this, which is why both tokens are kept for the destructor.
    Tracker() {
        SaveSystem::InitSaves();
        _pane = AchievementHelper::UnlockedPaneRequested.Subscribe([this](AchievementType t) { Panes.push_back(t); });
        _text = AchievementHelper::AchievementTextShown.Subscribe(
            [this](const std::string& text, bool unlocked) { Texts.emplace_back(text, unlocked); });
    }
    // The events are static and outlive the tracker. Without this, a later test's unlock would
    // write into vectors that no longer exist.
    ~Tracker() {
        AchievementHelper::UnlockedPaneRequested.Unsubscribe(_pane);
        AchievementHelper::AchievementTextShown.Unsubscribe(_text);
    }
    // No entry at all counts as not achieved.
    static bool Achieved(AchievementType t) {
        const AchievementSave* e = AchievementHelper::Entry(t);
        return e && e->Achieved;
    }
    // Gives -1 when there is no entry, which keeps "never counted" apart from an entry whose count
    // is 0. The tables below use -1 in that sense.
    static int Current(AchievementType t) {
        const AchievementSave* e = AchievementHelper::Entry(t);
        return e ? e->Current : -1;
    }
    // What the settings file holds now.
    static std::vector<AchievementSave> OnDisk() {
        // Reads the file again instead of looking at the settings in memory, so a change that was
        // made but not written shows up as a difference. A file without achievements gives an
        // empty list.
        const auto settings = SaveSystem::ReadFile<game::SettingsSave>(SaveSystem::GetPath<game::SettingsSave>());
        return settings.Achievements ? *settings.Achievements : std::vector<AchievementSave>{};
    }
    // Declared first so that it is destroyed last, after the handlers are unsubscribed and the
    // recorded vectors are gone.
    GameHarness h;
    std::vector<AchievementType> Panes;
    std::vector<std::pair<std::string, bool>> Texts;

private:
    uint64_t _pane = 0, _text = 0;
};

// Both values must match exactly. Zero hearts with zero mana does not unlock, so the heart check
// can't be loosened to "one or fewer".
TEST(AchievementRules, LayOnHandsAtExactlyOneHeartAndNoMana) {
    const struct {
        int hearts, mana;
        bool unlocks;
    } cases[] = {{1, 0, true}, {2, 0, false}, {1, 1, false}, {0, 0, false}, {3, 2, false}};
    for (const auto& c : cases) {
        // A new tracker for each case, since an unlock stays in the saves and would make the
        // following cases look achieved.
        Tracker t;
        AchievementHelper::CheckLayOnHands(c.hearts, c.mana);
        EXPECT_EQ(Tracker::Achieved(AchievementType::LayOnHands), c.unlocks) << c.hearts << " hearts, " << c.mana << " mana";
        EXPECT_EQ(t.Panes.size(), c.unlocks ? 1u : 0u);
    }
}

// Seven is the lowest value that unlocks; 12 shows that larger values do too, so a check that
// missed the exact turn would still succeed later.
TEST(AchievementRules, TheyWillBurnAtTheSeventhTurnInARowWithAKill) {
    const std::pair<int, bool> cases[] = {{0, false}, {5, false}, {6, false}, {7, true}, {12, true}};
    for (const auto& [turns, unlocks] : cases) {
        Tracker t;
        AchievementHelper::CheckTheyWillBurn(turns);
        EXPECT_EQ(Tracker::Achieved(AchievementType::TheyWillBurn), unlocks) << turns << " turns";
    }
}

// The two minimums are separate: 3 and 4 unlock, while 0 and 2 fail for want of a lunge kill and 1
// and 1 for want of a second step kill.
TEST(AchievementRules, GodsWorkWantsALungeKillAndTwoStepKillsInOneTurn) {
    const struct {
        int lunge, stab;
        bool unlocks;
    } cases[] = {{1, 2, true}, {3, 4, true}, {0, 2, false}, {1, 1, false}, {0, 0, false}};
    for (const auto& c : cases) {
        Tracker t;
        AchievementHelper::CheckGodsWork(c.lunge, c.stab);
        EXPECT_EQ(Tracker::Achieved(AchievementType::GodsWork), c.unlocks) << c.lunge << " / " << c.stab;
    }
}

// Works on plain positions and returns a count without touching the saves, so no tracker is
// needed. The pairs 1.69 and 1.71 put the margin between 0.29 and 0.31 for a hop of length 2.
// Several Minotaurs passed in one hop each add one, and other enemies in the list add none.
TEST(AchievementRules, LeapMasteryCountsTheMinotaursLeapedOverByMoreThanTheMargin) {
    using P = std::vector<std::pair<EnemyType, engine::Vec2>>;
    const engine::Vec2 before{0.0f, 0.0f}, now{0.0f, 2.0f};
    const struct {
        P enemies;
        int steps;
    } cases[] = {
        // The hero moved 2: a Minotaur 1.69 from where he stood was passed by 0.31, one 1.71 by 0.29.
        {{{EnemyType::Minotaur, {0.0f, 1.69f}}}, 1},
        {{{EnemyType::Minotaur, {0.0f, 1.71f}}}, 0},
        {{{EnemyType::Minotaur, {0.0f, 1.0f}}, {EnemyType::Minotaur, {0.2f, 1.1f}}}, 2},
        {{{EnemyType::Demon, {0.0f, 1.0f}}, {EnemyType::Minotaur, {0.0f, 1.0f}}}, 1},
        {{{EnemyType::Skeleton, {0.0f, 1.0f}}}, 0},
        // A Minotaur beside the hop's start is no leap over it.
        {{{EnemyType::Minotaur, {2.0f, 0.0f}}}, 0},
        {{}, 0},
    };
    // The position after the hop is passed before the one it started from; swapping them would
    // measure the enemies from the wrong end.
    for (const auto& c : cases) EXPECT_EQ(AchievementHelper::LeapedOverMinotaurs(c.enemies, now, before), c.steps);
}

// Lava and the border both unlock FieryCleanse whatever the enemy is. The other two need a
// Skeleton and split by hex: lava counts for DeathByFire and the border for TemplarsVerdict, never
// both for one bash.
TEST(AchievementRules, ABashIntoLavaOrOffTheEdgeCountsBySkeletonAndFieryCleanseBothWays) {
    const struct {
        HexType behind;
        EnemyType enemy;
        bool fiery;
        int deathByFire, templars;
    } cases[] = {
        {HexType::Lava, EnemyType::Skeleton, true, 1, -1},   {HexType::Border, EnemyType::Skeleton, true, -1, 1},
        {HexType::Lava, EnemyType::Ork, true, -1, -1},       {HexType::Border, EnemyType::Minotaur, true, -1, -1},
        {HexType::Grass, EnemyType::Skeleton, false, -1, -1},
    };
    for (const auto& c : cases) {
        Tracker t;
        // All three checks run on the same tracker, so the -1 values also show that one check
        // doesn't create an entry for another's achievement.
        AchievementHelper::CheckFieryCleanse(c.behind, 12, 20);
        AchievementHelper::CheckDeathByFire(c.behind, c.enemy);
        AchievementHelper::CheckTemplarsVerdict(c.behind, c.enemy);
        EXPECT_EQ(Tracker::Achieved(AchievementType::FieryCleanse), c.fiery);
        EXPECT_EQ(Tracker::Current(AchievementType::DeathByFire), c.deathByFire);
        EXPECT_EQ(Tracker::Current(AchievementType::TemplarsVerdict), c.templars);
    }
}

// With either flag missing no entry is created at all, rather than one with a count of 0. That
// matters because an entry by itself releases a reward skill.
TEST(AchievementRules, LungeMasteryWantsALeapInTheTurnAndADemonFirst) {
    const struct {
        bool demon, leaping;
        int current;
    } cases[] = {{true, true, 1}, {true, false, -1}, {false, true, -1}};
    for (const auto& c : cases) {
        Tracker t;
        AchievementHelper::CheckLungeMastery(c.demon, c.leaping);
        EXPECT_EQ(Tracker::Current(AchievementType::LungeMastery), c.current);
    }
}

// Each goal is approached in steps. For LeapMastery the count goes 23, 24, 25 and then 26: two
// texts below the goal, the unlock at 25, and silence afterwards.
TEST(AchievementRules, EveryProgressGoalShowsItsCountAndUnlocksAtTheGoal) {
    // The goals are written out here rather than read from the catalogue, so a changed goal in the
    // content has to be confirmed in this table.
    const std::pair<AchievementType, int> goals[] = {
        {AchievementType::LeapMastery, 25},   {AchievementType::LungeMastery, 10},    {AchievementType::ShieldMastery, 10},
        {AchievementType::DeathByFire, 10},   {AchievementType::TemplarsVerdict, 10}, {AchievementType::RelicHunter, 15},
        {AchievementType::TheLoremaster, 100},
    };
    for (const auto& [type, goal] : goals) {
        Tracker t;
        const std::string name = game::SpacedName(game::AchievementCatalog::TypeName(type));
        // Starting two short of the goal leaves one step that must still be below it before the
        // step that unlocks.
        AchievementHelper::ProgressAchievement(AchievementHelper::Pair(type), goal - 2);
        AchievementHelper::ProgressAchievement(AchievementHelper::Pair(type), 1);
        // The smallest goal in the table is 10, so both calls add a positive amount and two texts
        // are expected. The other branch would apply only to a goal of 2 or less.
        ASSERT_EQ(t.Texts.size(), goal > 2 ? 2u : 1u) << name;
        // For LeapMastery this is "Leap Mastery 24/25" with the unlocked flag false.
        EXPECT_EQ(t.Texts.back(), std::make_pair(name + " " + std::to_string(goal - 1) + "/" + std::to_string(goal), false));
        EXPECT_FALSE(Tracker::Achieved(type));
        EXPECT_TRUE(t.Panes.empty());
        AchievementHelper::ProgressAchievement(AchievementHelper::Pair(type), 1);
        EXPECT_TRUE(Tracker::Achieved(type)) << name;
        EXPECT_EQ(t.Texts.back(), std::make_pair(name + " Complete!", true));
        // The pane is requested once, by the step that reaches the goal, and not by the two before
        // it.
        EXPECT_EQ(t.Panes, std::vector<AchievementType>{type});
        // Progress goes on counting after the unlock, and nothing more is shown or unlocked.
        const size_t shown = t.Texts.size();
        AchievementHelper::ProgressAchievement(AchievementHelper::Pair(type), 1);
        // The stored count isn't capped: LungeMastery with a goal of 10 now holds 11. Code that
        // shows the count can't assume it stays within the goal.
        EXPECT_EQ(Tracker::Current(type), goal + 1);
        EXPECT_EQ(t.Panes.size(), 1u);
        EXPECT_EQ(t.Texts.size(), shown) << "past the goal nothing shows again";
        const auto disk = Tracker::OnDisk();
        // Four progress calls must have updated one entry; a second would mean that the lookup by
        // type missed the first.
        ASSERT_EQ(disk.size(), 1u);
        EXPECT_EQ(disk[0].Current, goal + 1);
        EXPECT_TRUE(disk[0].Achieved);
        // Created by progress: no date.
        EXPECT_EQ(disk[0].Date, game::DateTimeOffset{});
    }
}

// Follows the direct unlock, which differs from unlocking by progress: the entry gets a date, its
// count stays 0 and no floating text is shown.
TEST(AchievementRules, AnUnlockIsMadeOnceDatedAndWrittenAndASecondDoesNothing) {
    Tracker t;
    AchievementHelper::UnlockAchievement(AchievementHelper::Pair(AchievementType::Victory));
    AchievementHelper::UnlockAchievement(AchievementHelper::Pair(AchievementType::Victory));
    // One pane after two calls shows that the second call found the achievement already earned.
    EXPECT_EQ(t.Panes, std::vector<AchievementType>{AchievementType::Victory});
    EXPECT_TRUE(t.Texts.empty()) << "a new entry shows its pane, not the floating text";
    const auto disk = Tracker::OnDisk();
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_TRUE(disk[0].Achieved);
    // The count stays 0 even though the achievement is earned, so whether it is earned has to be
    // read from Achieved and not worked out from the count.
    EXPECT_EQ(disk[0].Current, 0);
    EXPECT_NE(disk[0].Date, game::DateTimeOffset{});
    // The social call fails here, yet the local entry and the pane are still made. The local
    // unlock must not depend on the services' answer.
    EXPECT_TRUE(t.h.LogContains("Failed triggering social achievement. Fell back to local."));
}

// The thresholds are 15, 100 and 250, each tested just below and at the value. One call can unlock
// several: 250 quests on fresh saves earn all three at once.
TEST(AchievementRules, TheMainMenusQuestCountsStopAtTheFirstThresholdNotMet) {
    const struct {
        int quests;
        bool relic, lore, valkyn;
    } cases[] = {{0, false, false, false}, {14, false, false, false}, {15, true, false, false}, {99, true, false, false},
                 {100, true, true, false}, {249, true, true, false},  {250, true, true, true},    {400, true, true, true}};
    for (const auto& c : cases) {
        Tracker t;
        AchievementHelper::CheckQuestCountAchievements(c.quests);
        EXPECT_EQ(Tracker::Achieved(AchievementType::RelicHunter), c.relic) << c.quests;
        EXPECT_EQ(Tracker::Achieved(AchievementType::TheLoremaster), c.lore) << c.quests;
        EXPECT_EQ(Tracker::Achieved(AchievementType::TheValkyn), c.valkyn) << c.quests;
    }
}

// The three checks compare differently. DivineDuty wants exactly level 10 and GrandCrusade exactly
// 9 classes, so 11 and 10 do not unlock them, whereas Fortitude accepts any streak from 10
// upwards.
TEST(AchievementRules, TheLevelStreakAndClassChecks) {
    const std::pair<int, bool> levels[] = {{9, false}, {10, true}, {11, false}, {-5, false}};
    for (const auto& [level, unlocks] : levels) {
        Tracker t;
        AchievementHelper::CheckLevelAchievements(level);
        EXPECT_EQ(Tracker::Achieved(AchievementType::DivineDuty), unlocks) << level;
    }
    const std::pair<int, bool> streaks[] = {{9, false}, {10, true}, {30, true}};
    for (const auto& [streak, unlocks] : streaks) {
        Tracker t;
        AchievementHelper::CheckFortitude(streak);
        EXPECT_EQ(Tracker::Achieved(AchievementType::Fortitude), unlocks) << streak;
    }
    const std::pair<size_t, bool> classes[] = {{8, false}, {9, true}, {10, false}};
    for (const auto& [count, unlocks] : classes) {
        Tracker t;
        // The same name repeated is enough, so only the length of the list counts and telling
        // classes apart is left to the caller.
        AchievementHelper::CheckGrandCrusade(std::vector<std::string>(count, "Spartan"));
        EXPECT_EQ(Tracker::Achieved(AchievementType::GrandCrusade), unlocks) << count;
    }
}

// The entry releases the skill, not the unlock: one step of LeapMastery's 25 is enough for its
// reward to leave the withheld list.
TEST(AchievementRules, ARewardSkillIsWithheldUntilItsAchievementHasAnEntry) {
    Tracker t;
    // Asks again on every call, so the check after the progress sees the new state and not an
    // earlier copy.
    auto withheld = [] { return AchievementHelper::WithheldSkills(); };
    auto holds = [](const std::vector<game::SkillType>& l, game::SkillType s) { return std::count(l.begin(), l.end(), s) > 0; };
    // Read from the catalogue so that giving LeapMastery another reward doesn't break this test.
    const game::SkillType reward = game::AchievementCatalog::Find(AchievementType::LeapMastery)->Unlocks;
    ASSERT_NE(reward, game::SkillType::Nothing);
    EXPECT_TRUE(holds(withheld(), reward));
    AchievementHelper::ProgressAchievement(AchievementHelper::Pair(AchievementType::LeapMastery), 1);
    EXPECT_FALSE(holds(withheld(), reward));
    EXPECT_FALSE(withheld().empty()) << "the other rewards still wait";
}

// Any one of three things gives "Complete!": the unlocked flag, a count that has reached the goal,
// or a goal of 1. The last is why LayOnHands reads complete at 0 of 1 without being unlocked.
TEST(AchievementText, ReadsCompleteOrTheCount) {
    const struct {
        AchievementType type;
        int current, goal;
        bool unlocked;
        const char* text;
    } cases[] = {
        {AchievementType::LeapMastery, 3, 25, false, "Leap Mastery 3/25"},
        {AchievementType::LeapMastery, 25, 25, false, "Leap Mastery Complete!"},
        {AchievementType::LeapMastery, 3, 25, true, "Leap Mastery Complete!"},
        {AchievementType::LayOnHands, 0, 1, false, "Lay On Hands Complete!"},
        {AchievementType::TemplarsVerdict, 9, 10, false, "Templars Verdict 9/10"},
    };
    for (const auto& c : cases) EXPECT_EQ(AchievementHelper::AchievementText(c.type, c.current, c.goal, c.unlocked), c.text);
}

} // namespace
