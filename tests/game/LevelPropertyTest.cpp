/*
 * Builds every level from 1 to 60 with six seeds each and checks that the finished board obeys the
 * placement rules, whatever the random draws gave. One harness is restarted for all 360 builds, so
 * each level also starts on top of what the previous one left. After each start the test reads
 * cells and units back from the game and compares the monster count with ExpectedMonsters, which
 * derives it from the level tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "game/board/Hex.h"
#include "game/board/LevelTables.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/enemies/Minotaur.h"
#include "game/turn/GameManager.h"
#include "game/units/FieldItem.h"
#include "game/units/Player.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::FieldItemType;
using valkyn::test::GameHarness;

// Levels up to 22 have a list each; later ones take one of the rotating lists, with a longer set
// from 35. Extras start at 27: level 27 gives 6 / 5 = 1, level 35 gives 14 / 5 = 2, and from 46 on
// it stays at 5. The early return matters for level 26, where 5 / 5 would already add one.
size_t ExpectedMonsters(int level, int above23Index) {
    if (level <= 22) return game::LevelTables::EnemyLayouts().at(level).size();
    const auto& lists = level < 35 ? game::LevelTables::EnemyLayoutsAbove22() : game::LevelTables::EnemyLayoutsAbove35();
    const size_t base = lists[static_cast<size_t>(above23Index)].size();
    if (level < 27) return base;
    return base + static_cast<size_t>(level - 21 < 30 ? (level - 21) / 5 : 5);
}

// Every level of the run, built fresh with many seeds, keeps the placement rules.
TEST(LevelProperty, EveryLevelFromOneToSixtyKeepsThePlacementRules) {
    const std::set<int> startZone{1, 2, 3, 5, 8, 9, 13};
    constexpr int SEEDS = 6;
    GameHarness h;
    int builds = 0;
    for (int level = 1; level <= 60; ++level) {
        for (int seed = 1; seed <= SEEDS; ++seed) {
            // Six consecutive seeds pass through all four remainders, so each level from 23 on is
            // built with every list.
            const int above23Index = (level + seed) % 4;
            game::PlayerSave save = GameHarness::FreshRun(level);
            save.Above23Index = above23Index;
            h.ClearLog();
            h.StartLevel(save, static_cast<uint64_t>(level * 1000 + seed));
            const std::string at = "level " + std::to_string(level) + " seed " + std::to_string(seed);
            game::MapManager* map = h.Map();
            ASSERT_NE(map, nullptr) << at;
            ASSERT_TRUE(game::MapManager::Initialized) << at;
            ASSERT_FALSE(map->PlacementFailed) << at;
            // Searching back from position 0 matches only at the start of a line, so a line that
            // merely contains the word elsewhere passes.
            for (const std::string& line : h.logLines()) EXPECT_EQ(line.rfind("error", 0), std::string::npos) << at << ": " << line;
            ++builds;

            EXPECT_EQ(h.Cell(75)->HexType, game::HexType::Grass) << at;
            EXPECT_EQ(h.LivingMonsters().size(), ExpectedMonsters(level, above23Index)) << at;
            std::set<int> taken;
            for (game::FieldItem* item : h.Gm()->UnitHolder->GetComponentsInChildren<game::FieldItem>()) {
                ASSERT_NE(item->CurrentHex, nullptr) << at;
                const int id = item->CurrentHex->HexId;
                EXPECT_TRUE(taken.insert(id).second) << at << ": two units on " << id;
                // The link must hold both ways: the unit names its cell and the cell names the
                // unit.
                EXPECT_EQ(item->CurrentHex->Occupant(), item) << at << ": cell " << id;
                EXPECT_NE(item->CurrentHex->HexType, game::HexType::Lava) << at << ": cell " << id;
                switch (item->FieldItemType) {
                case FieldItemType::Player: EXPECT_EQ(id, 5) << at; break;
                case FieldItemType::Enemy: EXPECT_EQ(startZone.count(id), 0u) << at << ": monster on " << id; break;
                case FieldItemType::Rune:
                case FieldItemType::Tome:
                case FieldItemType::Portal: EXPECT_GT(id, 40) << at; break;
                default: ADD_FAILURE() << at << ": unexpected item"; break;
                }
            }
            for (game::BaseEnemy* e : h.LivingMonsters())
                if (e->EnemyType == EnemyType::Minotaur) {
                    // The cast relies on the EnemyType check just above it.
                    EXPECT_TRUE(static_cast<game::Minotaur*>(e)->GrassPathToPlayer())
                        << at << ": Minotaur on " << e->CurrentHex->HexId << " cut off from the hero";
                }
        }
    }
    EXPECT_EQ(builds, 60 * SEEDS);
}

} // namespace
