/*
 * Builds fixed records for tests to encode, decode and compare. Each call returns a new record by
 * value, so a test can change its own without affecting another. The two run samples fill the same
 * type in different ways, and the quest run takes its nested part from SampleQuest. Between them
 * the samples cover nested and empty lists, negative numbers, repeated entries and members left at
 * their defaults.
 */
#pragma once
// Records with every member set, shaped like the reference serialiser's own samples: a run in
// progress, a quest run, meta-progress and settings with achievements.
#include "game/models/GeneralSave.h"
#include "game/models/PlayerSave.h"
#include "game/models/SettingsSave.h"

namespace valkyn::test {

// The argument sets CurrentStage alone, while Stage stays 1. Layouts and Enemies hold three lists
// each, in step with TotalLevels; keep the three together when changing one.
inline game::Quest SampleQuest(int32_t stage) {
    game::Quest q;
    q.Id = 1;
    q.Name = "The Tome of Emissaries";
    q.Level = 101;
    q.TotalLevels = 3;
    q.Stage = 1;
    q.CurrentStage = stage;
    // The numbers are not sorted (the second list runs 23, 19, 15), so a round trip has to keep
    // their order.
    q.Layouts =
        std::vector<std::vector<int32_t>>{{6, 9, 18, 21, 25, 27, 36, 42, 49, 50, 53, 57, 62, 68, 73, 78, 79},
                                          {11, 16, 21, 23, 19, 15, 30, 39, 27, 36, 41, 58, 62, 63},
                                          {13, 20, 25, 30, 39, 40, 41, 32}};
    // The lists hold thirteen, one and no entries. The empty last one must survive as a list of
    // its own, or the outer count would drop to 2.
    q.Enemies = std::vector<std::vector<game::EnemyLocation>>{{{0, 51},
                                                               {2, 43},
                                                               {2, 37},
                                                               {1, 16},
                                                               {3, 14},
                                                               {1, 39},
                                                               {1, 30},
                                                               {0, 35},
                                                               {0, 20},
                                                               {3, 15},
                                                               {0, 56},
                                                               {2, 77},
                                                               {2, 26}},
                                                              {{3, 44}},
                                                              {}};
    q.Skills = std::vector<int32_t>{21, 12, 30, 27, 23};
    return q;
}

// Leaves Quest unassigned, so this covers a run without one, while QuestRunSave covers the other
// case.
inline game::PlayerSave RunSave() {
    using game::EnemyType;
    using game::HexInfoType;
    using game::SkillType;
    game::PlayerSave p;
    p.Started = true;
    p.Level = 7;
    p.Kills = 23;
    p.TotalTurns = 88;
    p.TurnsThisGame = 5;
    p.TotalStars = 11;
    p.MaxHealth = 4;
    p.CurrentHealth = 2;
    p.MaxMana = 3;
    p.CurrentMana = 1;
    p.BashOnCooldown = true;
    p.CooldownRemaining = 2;
    p.TurnsRequiredForRegen = 4;
    p.TurnsSinceManaUse = 1;
    p.KillsThisGame = 2;
    p.OrcsKilled = 3;
    p.SkeletonsKilled = 1;
    p.BeenHit = true;
    p.TimesVisitedRune = 5;
    p.AppliedClassAbilities = true;
    p.LevelsSinceHealerHeal = 2;
    p.KillsSinceAbility = 6;
    p.TurnsRequiredForBonus = 14;
    // Designated initialisers must follow the order in which HexInfo declares its members, and
    // those left out keep their defaults. That is why Stunned stands before HexId and HasSpear
    // after it.
    p.HexInfos = std::vector<game::HexInfo>{
        {.HexId = 5, .HexInfoType = HexInfoType::Player},
        {.HexId = 11, .HexInfoType = HexInfoType::Lava},
        {.HoldingBomb = false,
         .TurnsSinceThrown = 1,
         .HexId = 20,
         .HexInfoType = HexInfoType::Enemy,
         .EnemyType = EnemyType::Ork},
        {.Stunned = true,
         .HexId = 31,
         .HasSpear = true,
         .HexInfoType = HexInfoType::Enemy,
         .EnemyType = EnemyType::Skeleton},
        {.HexId = 40, .HasSpear = true, .HexInfoType = HexInfoType::Spear},
        {.HexId = 47, .HexInfoType = HexInfoType::Bomb},
        {.HexId = 63, .HexInfoType = HexInfoType::Rune},
    };
    p.Skills = std::vector<SkillType>{SkillType::ImprovedThrow, SkillType::Defend, SkillType::SweepingBash};
    p.SelectedSkillsForLevel = std::vector<game::SaveSkill>{
        {SkillType::RapidBash}, {SkillType::ImprovedLeap}, {SkillType::Reaction}};
    return p;
}

inline game::PlayerSave QuestRunSave() {
    using game::SkillType;
    game::PlayerSave p;
    p.Started = true;
    p.Level = game::PlayerSave::QUEST_LEVEL;
    p.MaxHealth = 2;
    p.CurrentHealth = 2;
    p.MaxMana = 2;
    p.CurrentMana = 2;
    p.Quest = SampleQuest(2);
    p.Skills = std::vector<SkillType>{SkillType::Defend, SkillType::ImprovedLeap2, SkillType::Judgment,
                                      SkillType::AvengersShield, SkillType::ImprovedLeap3};
    // Creates a list that is present but empty, which differs from leaving the optional without a
    // value.
    p.SelectedSkillsForLevel.emplace();
    return p;
}

inline game::GeneralSave ProgressGeneral() {
    game::GeneralSave g;
    g.DailyQuestStreak = 4;
    g.LastDailyId = 1520;
    g.QuestAmount = 1521;
    g.GoldCoins = 57;
    g.CompletedQuests = std::vector<int32_t>{3, 1, 1520};
    // Holds negative numbers and -6 twice, so treating the list as a sorted set would lose data.
    g.CompletedTutorials = std::vector<int32_t>{-6, -5, -6};
    g.Characters = std::vector<std::string>{"DeathKnight", "Witch"};
    return g;
}

inline game::SettingsSave AchievementSettings() {
    using game::AchievementType;
    game::SettingsSave s;
    s.GearSet = game::GearSet::Witch;
    s.WinStreak = 2;
    s.ShownWelcomeMessage = true;
    s.FatFingerMode = true;
    s.Music = false;
    // Each date is a tick count with an offset in minutes: 60 is one hour ahead and -330 is five
    // and a half hours behind, so the sign and the half hour must both survive. The middle entry
    // has a default date and false as its last value.
    s.Achievements = std::vector<game::AchievementSave>{
        {AchievementType::LayOnHands, {639335610050000000, 60}, 0, true},
        {AchievementType::LeapMastery, {}, 3, false},
        {AchievementType::GrandCrusade, {638713838450000000, -330}, 1, true},
    };
    return s;
}

} // namespace valkyn::test
