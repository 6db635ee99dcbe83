// The ranges a loaded record must keep: values out of range are brought back, runs that cannot
// be played are refused with a reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "game/models/SaveValidation.h"
#include "tests/models/SampleSaves.h"

using namespace game;
using ::testing::HasSubstr;

namespace {

using V = SaveValidation;

// Values no game writes, each tried on every numeric member.
const int32_t HOSTILE_VALUES[] = {0, -1, INT_MIN, INT_MIN + 1, INT_MAX, 200'000, 1'000'000'000};

// One row for the parameterized test: the pointer to member lets the same code set and read any of
// the numeric members. Both limits belong to the range. The name must match the one used in the
// validation's messages and also serves as part of the test's name.
struct RunField {
    const char* name;
    int32_t PlayerSave::*member;
    int32_t lo, hi;
};

// RunSave() holds 4 hearts and 3 flasks at most.
const RunField RUN_FIELDS[] = {
    {"MaxHealth", &PlayerSave::MaxHealth, 1, V::MAX_HEARTS},
    {"CurrentHealth", &PlayerSave::CurrentHealth, 1, 4},
    {"MaxMana", &PlayerSave::MaxMana, 1, V::MAX_MANA},
    {"CurrentMana", &PlayerSave::CurrentMana, 0, 3},
    {"CooldownRemaining", &PlayerSave::CooldownRemaining, 0, V::MAX_BASH_COOLDOWN},
    {"TurnsRequiredForRegen", &PlayerSave::TurnsRequiredForRegen, 0, V::MAX_REGEN_TURNS},
    {"TurnsSinceManaUse", &PlayerSave::TurnsSinceManaUse, 0, V::MAX_REGEN_TURNS},
    {"TurnsRequiredForBonus", &PlayerSave::TurnsRequiredForBonus, -PlayerSave::QUEST_LEVEL,
     V::MAX_BONUS_TURNS},
    {"Above23Index", &PlayerSave::Above23Index, 0, V::MAX_ABOVE_23_INDEX},
    {"EnemiesKilledSinceTome", &PlayerSave::EnemiesKilledSinceTome, 0, V::MAX_COUNT},
    {"Kills", &PlayerSave::Kills, 0, V::MAX_COUNT},
    {"OrcsKilled", &PlayerSave::OrcsKilled, 0, V::MAX_COUNT},
    {"SkeletonsKilled", &PlayerSave::SkeletonsKilled, 0, V::MAX_COUNT},
    {"TimesVisitedRune", &PlayerSave::TimesVisitedRune, 0, V::MAX_COUNT},
    {"TotalStars", &PlayerSave::TotalStars, 0, V::MAX_COUNT},
    {"TotalTurns", &PlayerSave::TotalTurns, 0, V::MAX_COUNT},
    {"TurnsThisGame", &PlayerSave::TurnsThisGame, 0, V::MAX_COUNT},
    {"KillsThisGame", &PlayerSave::KillsThisGame, 0, V::MAX_COUNT},
    {"LevelsSinceHealerHeal", &PlayerSave::LevelsSinceHealerHeal, 0, V::MAX_COUNT},
    {"KillsSinceAbility", &PlayerSave::KillsSinceAbility, 0, V::MAX_COUNT},
};

class RunFieldTest : public ::testing::TestWithParam<RunField> {};

// Each value is put into a fresh sample, so a correction from one round cannot hide the next. A
// single bad number must never make the run unplayable: it is moved into the range and reported.
TEST_P(RunFieldTest, EveryHostileValueIsBroughtIntoRangeAndNamed) {
    const RunField f = GetParam();
    for (int32_t value : HOSTILE_VALUES) {
        PlayerSave save = valkyn::test::RunSave();
        // The dot binds tighter than the pointer-to-member operator, so this reads as
        // save.*(f.member).
        save.*f.member = value;
        const V::Result r = V::Check(save);
        ASSERT_TRUE(r.Playable()) << f.name << " " << value << ": " << r.Unplayable;
        const int32_t kept = save.*f.member;
        // Some of the values are fine for some members: 0 is valid for CurrentMana, whose range
        // starts there, but not for MaxMana, which starts at 1. A valid value must stay and must
        // not be reported.
        if (value >= f.lo && value <= f.hi) {
            EXPECT_EQ(kept, value) << f.name;
            EXPECT_TRUE(r.Adjusted.empty()) << f.name << " " << value;
        } else {
            EXPECT_GE(kept, f.lo) << f.name << " " << value;
            EXPECT_LE(kept, f.hi) << f.name << " " << value;
            // A capacity brought down may take the value it bounds with it, named after it.
            ASSERT_FALSE(r.Adjusted.empty()) << f.name << " " << value;
            // The first message must be about the member that was set. This relies on Check
            // treating a capacity before the value it bounds.
            EXPECT_THAT(r.Adjusted[0], HasSubstr(f.name));
        }
    }
}

// The generator turns the row's name into the test's name, so names in the table must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(PlayerSave, RunFieldTest, ::testing::ValuesIn(RUN_FIELDS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveValidation, TheSampleRecordsPassUntouched) {
    PlayerSave run = valkyn::test::RunSave();
    PlayerSave quest = valkyn::test::QuestRunSave();
    GeneralSave general = valkyn::test::ProgressGeneral();
    SettingsSave settings = valkyn::test::AchievementSettings();
    // Check changes the record it is given, so the comparisons after the loop use new samples and
    // not copies taken from these.
    for (const V::Result& r : {V::Check(run), V::Check(quest), V::Check(general), V::Check(settings)}) {
        EXPECT_TRUE(r.Playable()) << r.Unplayable;
        // The text after the check is only evaluated when it fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(r.Adjusted.empty()) << r.Adjusted.front();
    }
    EXPECT_EQ(run, valkyn::test::RunSave());
    EXPECT_EQ(quest, valkyn::test::QuestRunSave());
}

// The capacity has to be settled before the value is compared with it. The hearts go from 200000
// to the limit in both members. MaxMana goes from a large negative number to 1, and CurrentMana
// then follows from 200000 down to that 1, not to the general limit for mana.
TEST(SaveValidation, HeartsNeverExceedTheirCapacity) {
    PlayerSave save = valkyn::test::RunSave();
    save.MaxHealth = 200'000;
    save.CurrentHealth = 200'000;
    save.MaxMana = -2'147'483'647;
    save.CurrentMana = 200'000;
    EXPECT_TRUE(V::Check(save).Playable());
    EXPECT_EQ(save.MaxHealth, V::MAX_HEARTS);
    EXPECT_EQ(save.CurrentHealth, V::MAX_HEARTS);
    EXPECT_EQ(save.MaxMana, 1);
    EXPECT_EQ(save.CurrentMana, 1);
}

// The last member is only compared when the level is playable; in the refused rows its 0 means
// nothing.
struct LevelCase {
    int32_t level;
    bool playable;
    int32_t kept;
};

TEST(SaveValidation, LevelsOutsideARunAreRefusedOrBroughtBack) {
    // Levels above the last one of a run but below QUEST_LEVEL come back to MAX_RUN_LEVEL, on both
    // ends of that gap. 0 and negative levels have no sensible neighbour to go to here and are
    // refused, and so is the level of a lesson.
    const LevelCase cases[] = {
        {1, true, 1},
        {V::MAX_RUN_LEVEL, true, V::MAX_RUN_LEVEL},
        {V::MAX_RUN_LEVEL + 1, true, V::MAX_RUN_LEVEL},
        {PlayerSave::QUEST_LEVEL - 1, true, V::MAX_RUN_LEVEL},
        {0, false, 0},
        {-1, false, 0},
        {static_cast<int32_t>(TutorialType::Movement), false, 0},
        {INT_MIN, false, 0},
        // Read as a quest, and the run holds none.
        {INT_MAX, false, 0},
    };
    for (const LevelCase& c : cases) {
        PlayerSave save = valkyn::test::RunSave();
        save.Level = c.level;
        const V::Result r = V::Check(save);
        EXPECT_EQ(r.Playable(), c.playable) << c.level << ": " << r.Unplayable;
        if (c.playable) {
            EXPECT_EQ(save.Level, c.kept);
        }
    }
}

// The change works directly on the cells of the sample run. The refusal is a part of the expected
// reason, so it need not repeat the whole sentence.
struct BoardCase {
    const char* name;
    std::function<void(std::vector<HexInfo>&)> change;
    // Empty when the board stays playable.
    const char* refusal;
};

// The default gives every cell a known monster, so a case fails for the defect it is about.
// UnknownMonster is the case that passes a bad one on purpose.
HexInfo Cell(HexInfoType type, int32_t id, EnemyType enemy = EnemyType::Minotaur) {
    HexInfo info;
    info.HexInfoType = type;
    info.HexId = id;
    info.EnemyType = enemy;
    return info;
}

class BoardTest : public ::testing::TestWithParam<BoardCase> {};

TEST_P(BoardTest, ABoardIsPlayableOnlyWithOneHeroAndOneThingPerCell) {
    const BoardCase& c = GetParam();
    PlayerSave save = valkyn::test::RunSave();
    c.change(*save.HexInfos);
    const V::Result r = V::Check(save);
    // An empty refusal means the board must stay playable, and then the cells left over are
    // checked too: a monster put on the exit must be gone, because no remaining cell may have that
    // id.
    if (std::string(c.refusal).empty()) {
        EXPECT_TRUE(r.Playable()) << r.Unplayable;
        for (const HexInfo& info : *save.HexInfos) {
            EXPECT_GE(info.HexId, V::FIRST_CELL);
            EXPECT_LE(info.HexId, V::LAST_CELL);
            EXPECT_NE(info.HexId, V::EXIT_CELL);
        }
    } else {
        EXPECT_THAT(r.Unplayable, HasSubstr(c.refusal));
    }
}

// The cases depend on the layout of RunSave: its hero is the first entry, cells 11 and 20 are
// taken, 60 is free, it has a rune, and the third entry is the one with the countdown. Changing
// the sample means going through these again. Every bad entry that cannot be dropped without
// guessing refuses the board, but cell 0 and a monster on the exit leave it playable.
const BoardCase BOARD_CASES[] = {
    {"NoHero",
     [](auto& b) { std::erase_if(b, [](const HexInfo& i) { return i.HexInfoType == HexInfoType::Player; }); },
     "0 heroes"},
    {"TwoHeroes", [](auto& b) { b.push_back(Cell(HexInfoType::Player, 60)); }, "2 heroes"},
    {"NoCells", [](auto& b) { b.clear(); }, "0 heroes"},
    {"HeroOnTheExit", [](auto& b) { b[0].HexId = V::EXIT_CELL; }, "exit"},
    {"MonsterOnLava", [](auto& b) { b.push_back(Cell(HexInfoType::Enemy, 11, EnemyType::Demon)); }, "twice"},
    {"TwoOccupants", [](auto& b) { b.push_back(Cell(HexInfoType::Bomb, 20)); }, "twice"},
    {"CellZeroIsAnEmptyRecord", [](auto& b) { b.push_back(Cell(HexInfoType::Lava, 0)); }, ""},
    {"CellEighty", [](auto& b) { b.push_back(Cell(HexInfoType::Lava, 80)); }, "cell 80"},
    {"NegativeCell", [](auto& b) { b.push_back(Cell(HexInfoType::Lava, -3)); }, "cell -3"},
    {"LargestCell", [](auto& b) { b.push_back(Cell(HexInfoType::Enemy, INT_MAX)); }, "which no cell has"},
    {"MonsterOnTheExitIsDropped", [](auto& b) { b.push_back(Cell(HexInfoType::Enemy, V::EXIT_CELL)); }, ""},
    {"UnknownContent", [](auto& b) { b.push_back(Cell(static_cast<HexInfoType>(8), 60)); }, "unknown kind"},
    {"UnknownMonster",
     [](auto& b) { b.push_back(Cell(HexInfoType::Enemy, 60, static_cast<EnemyType>(INT_MIN))); },
     "unknown monster"},
    {"TwoRunes", [](auto& b) { b.push_back(Cell(HexInfoType::Rune, 64)); }, "once"},
    {"OrkCountdown", [](auto& b) { b[2].TurnsSinceThrown = INT_MIN; }, ""},
    {"HugeBoard",
     [](auto& b) {
         // The remainder runs from 0 to LAST_CELL - 1, so the ids go from 1 to LAST_CELL and then
         // start over. With 100000 entries the cells repeat many times, and the board must be
         // refused for that.
         for (int i = 0; i < 100'000; ++i)
             b.push_back(Cell(HexInfoType::Lava, 1 + i % V::LAST_CELL));
     },
     "twice"},
};

INSTANTIATE_TEST_SUITE_P(PlayerSave, BoardTest, ::testing::ValuesIn(BOARD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveValidation, AnOrksCountdownStaysWithinItsRange) {
    PlayerSave save = valkyn::test::RunSave();
    (*save.HexInfos)[2].TurnsSinceThrown = INT_MIN;
    // The board case above only proves that such a run stays playable; here the corrected value is
    // checked as well. The entry is read again by its position, so Check must keep the order of
    // the cells.
    ASSERT_TRUE(V::Check(save).Playable());
    EXPECT_EQ((*save.HexInfos)[2].TurnsSinceThrown, -1);
}

// The change is applied to the quest inside a playable quest run, so each case spoils or alters
// one thing only.
struct QuestCase {
    const char* name;
    std::function<void(Quest&)> change;
    bool playable;
};

class QuestTest : public ::testing::TestWithParam<QuestCase> {};

TEST_P(QuestTest, AQuestRunNeedsEveryStage) {
    const QuestCase& c = GetParam();
    PlayerSave save = valkyn::test::QuestRunSave();
    c.change(save.Quest);
    const V::Result r = V::Check(save);
    EXPECT_EQ(r.Playable(), c.playable) << r.Unplayable;
    // A refusal always says why.
    EXPECT_EQ(r.Unplayable.empty(), c.playable);
}

// The sample quest has three stages, so stage 3 is the last valid one and 0 and 4 are just
// outside. Layouts and Enemies are indexed by stage from 0, and an enemy is a pair of monster and
// cell: {4, 60} fails for the monster 4, {0, 13} for the lava on cell 13 of the third stage.
// Missing or contradictory stage data refuses the run, while unknown skills and an overlong name
// are repaired.
const QuestCase QUEST_CASES[] = {
    {"LastStage", [](Quest& q) { q.CurrentStage = 3; }, true},
    {"StageZero", [](Quest& q) { q.CurrentStage = 0; }, false},
    {"StageAfterTheLast", [](Quest& q) { q.CurrentStage = 4; }, false},
    {"StageSmallest", [](Quest& q) { q.CurrentStage = INT_MIN; }, false},
    {"StageLargest", [](Quest& q) { q.CurrentStage = INT_MAX; }, false},
    {"NoLayouts", [](Quest& q) { q.Layouts.reset(); }, false},
    {"LayoutMissing", [](Quest& q) { q.Layouts->pop_back(); }, false},
    {"NoMonsterLists", [](Quest& q) { q.Enemies.reset(); }, false},
    {"OneStage", [](Quest& q) { q.TotalLevels = 1; }, false},
    {"HugeStageCount", [](Quest& q) { q.TotalLevels = INT_MAX; }, false},
    {"IdZero", [](Quest& q) { q.Id = 0; }, false},
    {"LavaOffTheBoard", [](Quest& q) { (*q.Layouts)[1].push_back(80); }, false},
    {"MonsterOnLava",
     [](Quest& q) {
         (*q.Enemies)[2].push_back({0, 13});
     },
     false},
    {"MonsterOnTheHero",
     [](Quest& q) {
         (*q.Enemies)[1].push_back({0, V::START_CELL});
     },
     false},
    {"MonsterOnTheExit",
     [](Quest& q) {
         (*q.Enemies)[1].push_back({0, V::EXIT_CELL});
     },
     false},
    {"TwoMonstersOnACell",
     [](Quest& q) {
         (*q.Enemies)[1].push_back({2, 44});
     },
     false},
    {"UnknownMonster",
     [](Quest& q) {
         (*q.Enemies)[1].push_back({4, 60});
     },
     false},
    {"UnknownSkillsAreDropped", [](Quest& q) { q.Skills->push_back(INT_MAX); }, true},
    {"HugeNameIsCut", [](Quest& q) { q.Name = std::string(500'000, 'a'); }, true},
};

INSTANTIATE_TEST_SUITE_P(PlayerSave, QuestTest, ::testing::ValuesIn(QUEST_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveValidation, ALongQuestNameIsCutBetweenCharacters) {
    PlayerSave save = valkyn::test::QuestRunSave();
    // Two-byte characters from an odd offset: the limit falls inside one.
    save.Quest.Name = "a";
    // The name becomes 1 + 2 * 1000 = 2001 bytes long, and each two-byte character starts at an
    // odd offset. With a limit of 64 bytes, for example, the cut would keep the first half of a
    // character at offset 63, so only 63 bytes may stay.
    for (int i = 0; i < 1000; ++i)
        *save.Quest.Name += "\u00e9";
    ASSERT_TRUE(V::Check(save).Playable());
    EXPECT_EQ(save.Quest.Name->size(), V::MAX_QUEST_NAME_BYTES - 1);
    // 0xA9 is the second byte of the character, so the name ends with a whole one. The cast is
    // needed because char may be signed, and a plain 0xA9 would then not compare equal.
    EXPECT_EQ(save.Quest.Name->back(), static_cast<char>(0xA9));
}

TEST(SaveValidation, ListsKeepOnlyWhatTheGameCanHold) {
    PlayerSave save = valkyn::test::RunSave();
    // The list holds 200000 times the same skill, then two values that are no skill to own, then a
    // valid one. One Defend and the Recall must remain, in the order in which they first appeared.
    save.Skills->assign(200'000, SkillType::Defend);
    save.Skills->push_back(SkillType::Nothing);
    save.Skills->push_back(static_cast<SkillType>(-1));
    save.Skills->push_back(SkillType::Recall);
    save.SelectedSkillsForLevel = std::vector<SaveSkill>(100'000, SaveSkill{SkillType::Judgment});
    save.SelectedSkillsForLevel->front().SkillType = SkillType::ReservedForSpecificLevel;
    ASSERT_TRUE(V::Check(save).Playable());
    EXPECT_EQ(save.Skills, (std::vector<SkillType>{SkillType::Defend, SkillType::Recall}));
    // Only the length of the offer is fixed here: it is cut to MAX_OFFER entries.
    EXPECT_EQ(save.SelectedSkillsForLevel->size(), static_cast<size_t>(V::MAX_OFFER));

    // A quest's leftovers outside a quest are not read, and go.
    save.Quest = valkyn::test::SampleQuest(INT_MAX);
    ASSERT_TRUE(V::Check(save).Playable());
    // The whole quest is compared with an empty one, so no part of the sample may stay behind.
    EXPECT_EQ(save.Quest, Quest{});
}

TEST(SaveValidation, MetaProgressAndSettingsAreBroughtIntoRange) {
    GeneralSave general = valkyn::test::ProgressGeneral();
    general.QuestAmount = INT_MAX;
    general.DailyQuestStreak = INT_MAX;
    general.LastDailyId = -1;
    general.GoldCoins = INT_MIN;
    // Of these only 3 and 12 remain: the second 3 is a repeat, and 0, -7 and INT_MAX are outside
    // the valid ids.
    general.CompletedQuests = std::vector<int32_t>{3, 0, 3, -7, INT_MAX, 12};
    // Unlike the quests, repeats are kept here: both -6 entries stay, and 0, -7 and 5 go.
    general.CompletedTutorials = std::vector<int32_t>{-6, 0, -7, 5, -6};
    // The second Witch goes as a repeat, and so do Valkyn and Nobody, which the list may not hold.
    // The order of the others is kept.
    general.Characters = std::vector<std::string>{"Witch", "Valkyn", "Nobody", "Witch", "Healer"};
    EXPECT_TRUE(V::Check(general).Playable());
    EXPECT_EQ(general.QuestAmount, V::MAX_QUESTS);
    EXPECT_EQ(general.DailyQuestStreak, V::MAX_QUESTS);
    EXPECT_EQ(general.LastDailyId, 0);
    EXPECT_EQ(general.GoldCoins, 0);
    EXPECT_EQ(general.CompletedQuests, (std::vector<int32_t>{3, 12}));
    EXPECT_EQ(general.CompletedTutorials, (std::vector<int32_t>{-6, -6}));
    EXPECT_EQ(general.Characters, (std::vector<std::string>{"Witch", "Healer"}));

    SettingsSave settings = valkyn::test::AchievementSettings();
    settings.GearSet = static_cast<GearSet>(INT_MAX);
    settings.WinStreak = INT_MAX;
    settings.Achievements->push_back({AchievementType::LayOnHands, {}, 5, false});
    settings.Achievements->push_back({static_cast<AchievementType>(-1), {}, 5, false});
    (*settings.Achievements)[1].Current = INT_MIN;
    EXPECT_TRUE(V::Check(settings).Playable());
    // A choice from a fixed set has no nearest value, so an unknown gear set goes back to the
    // default, while a number such as WinStreak is moved to its limit.
    EXPECT_EQ(settings.GearSet, GearSet::Valkyn);
    EXPECT_EQ(settings.WinStreak, V::MAX_COUNT);
    // The entries are read by position next, so the test stops here if the number is wrong.
    ASSERT_EQ(settings.Achievements->size(), 3u);
    EXPECT_TRUE((*settings.Achievements)[0].Achieved);
    EXPECT_EQ((*settings.Achievements)[1].Current, 0);
}

} // namespace
