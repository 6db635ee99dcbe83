/*
 * Guards the hand-written tables behind the levels: the cell regions, the layouts of each level
 * band, the monster lists and the order of the extra monsters. The tests read the static tables of
 * LevelTables and compare them with counts, ranges and fixed lists written out here, so a
 * deliberate change to a table needs the matching number changed here too. They share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "game/board/LevelTables.h"
#include "game/misc/KnuthRandom.h"

namespace {

using game::EnemyType;
using game::LevelRange;
using game::LevelTables;

// A set ignores order and repeats, so two layouts match when they cover the same cells, however
// they are listed.
std::set<int> AsSet(const std::vector<int>& cells) { return {cells.begin(), cells.end()}; }

TEST(LevelTables, RegionsHoldEveryCellOnce) {
    std::vector<int> all;
    for (const auto& group : LevelTables::HexGroups()) all.insert(all.end(), group.begin(), group.end());
    ASSERT_EQ(LevelTables::HexGroups().size(), 7u);
    std::sort(all.begin(), all.end());
    // After sorting, the joined regions must read exactly 1 to 79. A cell missing from the
    // regions, one listed twice or one out of range makes the two vectors differ; a repeated 12,
    // for instance, leaves 80 entries.
    std::vector<int> expected(79);
    for (int i = 0; i < 79; ++i) expected[static_cast<size_t>(i)] = i + 1;
    EXPECT_EQ(all, expected);
}

TEST(LevelTables, BandsHaveTheirLayoutsAndNoneCoversTheStart) {
    const auto& layouts = LevelTables::LevelLayouts();
    // The number of layouts expected in each band. Adding or dropping a layout means changing its
    // number here.
    const std::vector<std::pair<LevelRange, size_t>> sizes{
        {LevelRange::Tutorials, 1},        {LevelRange::OneToFive, 23},     {LevelRange::SixToTen, 21},
        {LevelRange::ElevenToFifteen, 14}, {LevelRange::SixteenToTwenty, 14}, {LevelRange::TwentyAndUp, 23},
        {LevelRange::Debug, 1}};
    for (auto [range, size] : sizes) {
        ASSERT_EQ(layouts.at(range).size(), size) << static_cast<int>(range);
        for (const auto& layout : layouts.at(range))
            for (int id : layout) {
                // Cell 5 is the start, so a layout that listed it would cover the cell the hero
                // begins on.
                EXPECT_NE(id, 5);
                EXPECT_LE(id, 79);
            }
    }
}

// The bands share some layouts; a slip in one copy would show here.
TEST(LevelTables, SharedLayoutsAreTheSame) {
    const auto& l = LevelTables::LevelLayouts();
    // Each pair holds an index into the OneToFive layouts and the index of its twin in SixToTen:
    // layout 17 of the first must cover the same cells as layout 8 of the second. Inserting a
    // layout in the middle of a band shifts these indexes.
    const std::vector<std::pair<int, int>> oneToFiveFromSixToTen{{17, 8}, {18, 9}, {19, 10}, {20, 11}, {21, 4}};
    for (auto [a, b] : oneToFiveFromSixToTen)
        EXPECT_EQ(AsSet(l.at(LevelRange::OneToFive)[a]), AsSet(l.at(LevelRange::SixToTen)[b])) << a;
    // The first three SixToTen layouts come back as the last three of TwentyAndUp, which has 23,
    // so index 2 meets index 22.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(AsSet(l.at(LevelRange::SixToTen)[i]), AsSet(l.at(LevelRange::TwentyAndUp)[20 + i])) << i;
    EXPECT_EQ(AsSet(l.at(LevelRange::SixToTen)[7]), AsSet(l.at(LevelRange::ElevenToFifteen)[7]));
}

TEST(LevelTables, BandOfEachLevel) {
    // Both ends of the bands are tried, as with 5 and 6 on either side of a border. Level 60 shows
    // that the last band reaches far past 21.
    const std::vector<std::pair<int, LevelRange>> cases{
        {0, LevelRange::Debug},           {1, LevelRange::OneToFive},        {5, LevelRange::OneToFive},
        {6, LevelRange::SixToTen},        {10, LevelRange::SixToTen},        {11, LevelRange::ElevenToFifteen},
        {15, LevelRange::ElevenToFifteen}, {16, LevelRange::SixteenToTwenty}, {20, LevelRange::SixteenToTwenty},
        {21, LevelRange::TwentyAndUp},    {60, LevelRange::TwentyAndUp}};
    for (auto [level, range] : cases) EXPECT_EQ(LevelTables::RangeOf(level), range) << level;
}

TEST(LevelTables, MonsterListCounts) {
    // Entry 0 belongs to level 1, hence the level - 1 below. The counts don't rise throughout:
    // level 20 has 16 monsters and level 21 has 14.
    const std::vector<size_t> perLevel{2, 3, 4, 5, 5, 6, 7, 7, 8, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 16, 14, 15};
    const auto& lists = LevelTables::EnemyLayouts();
    ASSERT_EQ(lists.size(), perLevel.size());
    for (int level = 1; level <= 22; ++level)
        EXPECT_EQ(lists.at(level).size(), perLevel[static_cast<size_t>(level - 1)]) << level;
    const std::vector<size_t> above22{16, 14, 15, 16};
    const std::vector<EnemyType> tail{EnemyType::Minotaur, EnemyType::Ork, EnemyType::Ork, EnemyType::Skeleton,
                                      EnemyType::Demon};
    // Each list above 35 must be the list above 22 at the same index with the five monsters of the
    // tail added at its end.
    for (size_t i = 0; i < 4; ++i) {
        const auto& low = LevelTables::EnemyLayoutsAbove22()[i];
        const auto& high = LevelTables::EnemyLayoutsAbove35()[i];
        EXPECT_EQ(low.size(), above22[i]);
        // Has to stop the test on a mismatch, since the comparisons below read low.size() entries
        // from the front of high and five from its end.
        ASSERT_EQ(high.size(), low.size() + 5);
        EXPECT_TRUE(std::equal(low.begin(), low.end(), high.begin()));
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), high.end() - 5));
    }
    EXPECT_EQ(lists.at(1), (std::vector<EnemyType>{EnemyType::Minotaur, EnemyType::Demon}));
}

// The extra monsters from level 27 on are drawn from the quest generator seeded with 123.
TEST(LevelTables, ExtraMonstersComeInTheirFixedOrder) {
    game::KnuthRandom rand(123);
    std::vector<EnemyType> drawn;
    for (int i = 0; i < 5; ++i) drawn.push_back(static_cast<EnemyType>(rand.Next(0, 4)));
    // Any change to the generator's arithmetic, its seeding or the range asked for shows up here
    // as another order.
    EXPECT_EQ(drawn, (std::vector<EnemyType>{EnemyType::Ork, EnemyType::Ork, EnemyType::Skeleton, EnemyType::Ork,
                                             EnemyType::Skeleton}));
}

} // namespace
