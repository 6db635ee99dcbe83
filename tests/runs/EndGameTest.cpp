// The final account of a run ended at the portal.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/progression/EndGame.h"

namespace {

using game::AchievementType;
using game::EndGame;
using game::RunTally;

// A plain linear search. It lets a case ask for one achievement and ignore others that the same
// tally earns.
bool Has(const std::vector<AchievementType>& list, AchievementType a) {
    return std::find(list.begin(), list.end(), a) != list.end();
}

// The count is the number of levels past 15 made without the tome: 18 gives 18 - 15 = 3. At 15 and
// below it stays at 0, so 14 does not give minus 1, and holding the tome gives 0 both at 18 and at
// 40.
TEST(EndGameAccount, StagesWithoutTheTome) {
    struct Case {
        int level;
        bool tome;
        int expected;
    };
    const Case cases[] = {{15, false, 0}, {18, false, 3}, {18, true, 0}, {40, true, 0}, {14, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(EndGame::StagesWithoutTomeFor(c.level, c.tome), c.expected) << c.level << (c.tome ? " with" : " without");
}

// A run that earns nothing: many actions, the rune used, hit, both hated kinds slain.
RunTally Plain() {
    RunTally t;
    // Well past the 150 actions that still earn FleetingJustice.
    t.TotalTurns = 400;
    t.Level = 16;
    t.TimesVisitedRune = 2;
    // Chivalry needs both kill counts at zero, so a case that clears one of them still earns
    // nothing.
    t.OrcsKilled = 1;
    t.SkeletonsKilled = 1;
    t.EnemiesKilledSinceTome = 5;
    t.BeenHit = true;
    t.WinStreak = 1;
    return t;
}

// The cases come mostly in pairs on the two sides of a limit, such as 150 and 151 actions, so a
// comparison that is off by one fails here.
TEST(EndGameAccount, EachAchievementAtItsEdge) {
    struct Case {
        const char* name;
        void (*change)(RunTally&);
        AchievementType achievement;
        bool earned;
    };
    const Case cases[] = {
        {"150 actions", [](RunTally& t) { t.TotalTurns = 150; }, AchievementType::FleetingJustice, true},
        {"151 actions", [](RunTally& t) { t.TotalTurns = 151; }, AchievementType::FleetingJustice, false},
        {"third win in a row", [](RunTally& t) { t.WinStreak = 3; }, AchievementType::Zealot, true},
        {"second win in a row", [](RunTally& t) { t.WinStreak = 2; }, AchievementType::Zealot, false},
        {"tome", [](RunTally& t) { t.HoldingTome = true; }, AchievementType::Victory, true},
        {"tome past 26", [](RunTally& t) { t.HoldingTome = true; t.Level = 27; }, AchievementType::Inquisitor, true},
        {"tome at 26", [](RunTally& t) { t.HoldingTome = true; t.Level = 26; }, AchievementType::Inquisitor, false},
        {"rune never used", [](RunTally& t) { t.TimesVisitedRune = 0; }, AchievementType::WithheldRepentance, true},
        {"never hit", [](RunTally& t) { t.BeenHit = false; }, AchievementType::FlawlessJudgment, true},
        {"no orks nor skeletons", [](RunTally& t) { t.OrcsKilled = 0; t.SkeletonsKilled = 0; }, AchievementType::Chivalry, true},
        {"only no skeletons", [](RunTally& t) { t.SkeletonsKilled = 0; }, AchievementType::Chivalry, false},
        {"no kill since the tome at 20", [](RunTally& t) { t.EnemiesKilledSinceTome = 0; t.Level = 20; }, AchievementType::ReservedCrusade, true},
        {"no kill since the tome at 19", [](RunTally& t) { t.EnemiesKilledSinceTome = 0; t.Level = 19; }, AchievementType::ReservedCrusade, false},
    };
    // The baseline has to earn nothing, or a case could pass without its change having any effect.
    EXPECT_TRUE(EndGame::EarnedAchievements(Plain()).empty());
    for (const Case& c : cases) {
        RunTally t = Plain();
        c.change(t);
        const auto earned = EndGame::EarnedAchievements(t);
        // Looks for the named achievement alone, because one change may earn more: the tome past
        // 26 brings Victory along with Inquisitor.
        EXPECT_EQ(Has(earned, c.achievement), c.earned) << c.name;
    }
}

// Four of the eight come from members left at their defaults, which must read as rune never used,
// never hit, no orks or skeletons slain and no kill since the tome.
TEST(EndGameAccount, UnlockOrderFollowsTheList) {
    RunTally t;
    t.TotalTurns = 100;
    t.Level = 30;
    t.HoldingTome = true;
    t.WinStreak = 5;
    const std::vector<AchievementType> expected{AchievementType::Zealot,           AchievementType::Victory,
                                                AchievementType::Inquisitor,       AchievementType::WithheldRepentance,
                                                AchievementType::FlawlessJudgment, AchievementType::FleetingJustice,
                                                AchievementType::Chivalry,         AchievementType::ReservedCrusade};
    // Compares whole lists, so a change of order fails just as a missing or an extra entry does.
    EXPECT_EQ(EndGame::EarnedAchievements(t), expected);
}

} // namespace
