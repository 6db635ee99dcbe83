/*
 * Starts levels through the harness and checks the board that MapManager leaves behind, along its
 * three routes: built fresh from the level number and seed, restored from the records in a save,
 * or laid out from a quest stage. Most tests fill in a PlayerSave, call StartLevel and then read
 * the map, the cells, the hero and the counters. Later tests cover the rules that work on a
 * finished board: the kills needed to open the exit, the healing of a tome carrier, and the
 * picking of empty cells region by region.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "game/board/Hex.h"
#include "game/board/LevelTables.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/enemies/Ork.h"
#include "game/models/HexInfo.h"
#include "game/progression/QuestHelper.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/units/Bomb.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "game/units/Portal.h"
#include "game/units/PowerRune.h"
#include "game/units/Throw.h"
#include "game/units/Tome.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::GameState;
using game::HexInfo;
using game::HexInfoType;
using game::PlayerSave;
using valkyn::test::GameHarness;

// Dead units are left out. Looking up a type that is absent from the result gives 0, so callers
// can test for none without a separate check.
std::map<game::FieldItemType, int> ItemsByType(GameHarness& h) {
    std::map<game::FieldItemType, int> out;
    for (game::FieldItem* item : h.Gm()->UnitHolder->GetComponentsInChildren<game::FieldItem>())
        if (!item->Dead) out[item->FieldItemType] += 1;
    return out;
}

HexInfo Record(HexInfoType type, int hex) { return GameHarness::Record(type, hex); }

HexInfo Monster(EnemyType type, int hex, bool stunned = false) {
    HexInfo info = Record(HexInfoType::Enemy, hex);
    info.EnemyType = type;
    info.Stunned = stunned;
    return info;
}

// A run resumed in the middle of a level: the board comes from the save.
PlayerSave Resumed(int level, std::vector<HexInfo> infos) {
    PlayerSave save = GameHarness::FreshRun(level);
    // A turn count above zero goes with a level already in progress; the saved offer, for one, is
    // kept only then.
    save.TurnsThisGame = 3;
    save.HexInfos = std::move(infos);
    return save;
}

TEST(MapGeneration, NoSaveStartsANewRunAtLevelOne) {
    GameHarness h;
    h.StartLevel(std::nullopt);
    ASSERT_TRUE(game::MapManager::Initialized);
    EXPECT_EQ(h.Map()->Level, 1);
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, 5);
    EXPECT_EQ(h.LivingMonsters().size(), 2u);
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
    // 3 x 2 monsters - level 1, plus 2 on the first two levels.
    EXPECT_EQ(h.Gm()->Counters.TurnsRequiredForBonus, 7);
    EXPECT_FALSE(game::QuestHelper::IsQuest());
}

TEST(MapGeneration, SaveWithoutBoardBuildsTheSavedLevelFresh) {
    GameHarness h;
    PlayerSave save = GameHarness::FreshRun(10);
    save.MaxMana = 3;
    save.CurrentMana = 1;
    save.MaxHealth = 3;
    save.CurrentHealth = 2;
    h.StartLevel(save, 4);
    EXPECT_EQ(h.Map()->Level, 10);
    EXPECT_EQ(h.LivingMonsters().size(), 9u);
    EXPECT_EQ(h.Gm()->Counters.TotalMonstersThisLevel, 9);
    // 3 x 9 - 10 = 17, without the two extra turns that only the first two levels get.
    EXPECT_EQ(h.Gm()->Counters.TurnsRequiredForBonus, 3 * 9 - 10);
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 2);
    EXPECT_EQ(h.Hero()->Health->TotalHealth, 3);
    // A fresh level refills the flasks.
    EXPECT_EQ(h.Hero()->Mana->CurrentMana, 3);
    EXPECT_EQ(ItemsByType(h)[game::FieldItemType::Rune], 1);
}

TEST(MapGeneration, SaveWithBoardRestoresItExactly) {
    // The Ork is saved without its bomb, so the restore has to clear both the flag and the bomb
    // shown in its hand.
    HexInfo ork = Monster(EnemyType::Ork, 50);
    ork.HoldingBomb = false;
    ork.TurnsSinceThrown = 1;
    HexInfo spear = Record(HexInfoType::Spear, 12);
    spear.HasSpear = true;
    // Each record lands on its own cell. The Skeleton alone is stunned, so the Minotaur shows that
    // the flag is restored per monster and does not spread to the others.
    PlayerSave save = Resumed(7, {Record(HexInfoType::Lava, 30), Record(HexInfoType::Lava, 31),
                                  Record(HexInfoType::Player, 5), ork, Monster(EnemyType::Skeleton, 60, true),
                                  Monster(EnemyType::Minotaur, 44), Record(HexInfoType::Rune, 70),
                                  Record(HexInfoType::Bomb, 20), spear});
    save.KillsThisGame = 2;
    save.CurrentHealth = 1;
    save.MaxHealth = 3;
    save.Above23Index = 2;
    GameHarness h;
    h.StartLevel(save);

    for (int id : {30, 31}) {
        EXPECT_EQ(h.Cell(id)->HexType, game::HexType::Lava) << id;
        EXPECT_FALSE(h.Cell(id)->Walkable);
    }
    EXPECT_EQ(h.Cell(29)->HexType, game::HexType::Grass);
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, 5);
    ASSERT_EQ(h.LivingMonsters().size(), 3u);
    auto* restoredOrk = dynamic_cast<game::Ork*>(h.MonsterOn(50));
    ASSERT_NE(restoredOrk, nullptr);
    EXPECT_FALSE(restoredOrk->HoldingBomb);
    EXPECT_FALSE(restoredOrk->HandBomb->enabled());
    // The saved count is one short; the first hero turn of the resumed level adds it back.
    EXPECT_EQ(restoredOrk->TurnsSinceThrow, 2);
    ASSERT_NE(h.MonsterOn(60), nullptr);
    EXPECT_EQ(h.MonsterOn(60)->EnemyType, EnemyType::Skeleton);
    EXPECT_TRUE(h.MonsterOn(60)->Stunned);
    EXPECT_FALSE(h.MonsterOn(44)->Stunned);
    auto* rune = dynamic_cast<game::PowerRune*>(h.Cell(70)->Occupant());
    ASSERT_NE(rune, nullptr);
    // The manager's own reference must point at the rune restored on the cell, not at another one
    // or at nothing.
    EXPECT_EQ(h.Gm()->LevelRune.Get(), rune);
    auto* bomb = dynamic_cast<game::Bomb*>(h.Cell(20)->Occupant());
    ASSERT_NE(bomb, nullptr);
    EXPECT_TRUE(bomb->gameObject()->activeInHierarchy());
    // The spear lies on its cell without occupying it, out of the hero's hand.
    EXPECT_TRUE(h.Cell(12)->HasSpear);
    EXPECT_EQ(h.Cell(12)->Occupant(), nullptr);
    EXPECT_FALSE(h.Hero()->Throw->HoldingSpear);
    EXPECT_EQ(h.Map()->KillsThisGame, 2);
    EXPECT_EQ(h.Map()->Above23Index, 2);
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 1);
    EXPECT_EQ(h.Gm()->Counters.TurnsThisGame, 3);
    // Counts the three monsters on the restored board; the two kills already in the save are not
    // added to it.
    EXPECT_EQ(h.Gm()->Counters.TotalMonstersThisLevel, 3);
    EXPECT_EQ(ItemsByType(h)[game::FieldItemType::Portal], 0);
}

TEST(MapGeneration, ExitCellIsNeverLava) {
    PlayerSave save = GameHarness::FreshRun(PlayerSave::QUEST_LEVEL);
    save.Quest.Id = 3;
    save.Quest.CurrentStage = 1;
    // The layout lists the cells that turn to lava, and 75 is put among them on purpose: the exit
    // stays grass while 30 and 74 change.
    save.Quest.Layouts = std::vector<std::vector<int32_t>>{{75, 30, 74}};
    // Each pair is a monster type number and a cell: 0 on cell 40 gives a Minotaur, 2 on cell 60 a
    // Skeleton. Stage 1 reads the first entry of both lists, so stages count from one.
    save.Quest.Enemies = std::vector<std::vector<game::EnemyLocation>>{{{0, 40}, {2, 60}}};
    GameHarness h;
    h.StartLevel(save);
    EXPECT_EQ(h.Cell(75)->HexType, game::HexType::Grass);
    EXPECT_EQ(h.Cell(74)->HexType, game::HexType::Lava);
    EXPECT_EQ(h.Cell(30)->HexType, game::HexType::Lava);
    // A quest stage places exactly its own monsters and no rune or portal.
    EXPECT_EQ(h.MonsterOn(40)->EnemyType, EnemyType::Minotaur);
    EXPECT_EQ(h.MonsterOn(60)->EnemyType, EnemyType::Skeleton);
    auto items = ItemsByType(h);
    EXPECT_EQ(items[game::FieldItemType::Rune] + items[game::FieldItemType::Portal] + items[game::FieldItemType::Tome], 0);
    EXPECT_TRUE(h.Map()->IsQuest());
    EXPECT_TRUE(game::QuestHelper::IsQuest());
}

TEST(MapGeneration, RuneUpToFourteenPortalAndTomeOnFifteenPortalAfter) {
    struct Case {
        int level;
        int runes, portals, tomes;
    };
    for (const Case& c : {Case{1, 1, 0, 0}, Case{14, 1, 0, 0}, Case{15, 0, 1, 1}, Case{16, 0, 1, 0}, Case{40, 0, 1, 0}}) {
        GameHarness h;
        h.StartLevel(GameHarness::FreshRun(c.level), 11);
        auto items = ItemsByType(h);
        EXPECT_EQ(items[game::FieldItemType::Rune], c.runes) << c.level;
        EXPECT_EQ(items[game::FieldItemType::Portal], c.portals) << c.level;
        EXPECT_EQ(items[game::FieldItemType::Tome], c.tomes) << c.level;
        // The manager's references must be set exactly when the unit was placed, since other code
        // reaches the portal and the tome through them.
        EXPECT_EQ(h.Gm()->LevelPortal.Get() != nullptr, c.portals == 1) << c.level;
        EXPECT_EQ(h.Gm()->LevelTome.Get() != nullptr, c.tomes == 1) << c.level;
    }
}

TEST(MapGeneration, MonsterCountsOfTheLaterLevels) {
    struct Case {
        int level;
        int above23Index;
        size_t monsters;
    };
    // 22 from its own list; 23 of a new run takes list 0; 27 adds one Ork; 35 switches to the
    // longer lists and adds two; 46 adds all five.
    for (const Case& c : {Case{22, 0, 15}, Case{23, 0, 16}, Case{24, 1, 14}, Case{27, 0, 17}, Case{35, 1, 21},
                          Case{46, 0, 26}, Case{46, 1, 24}}) {
        // A new harness for each case keeps one level's board and counters out of the next.
        GameHarness h;
        PlayerSave save = GameHarness::FreshRun(c.level);
        save.Above23Index = c.above23Index;
        h.StartLevel(save, 5);
        EXPECT_EQ(h.LivingMonsters().size(), c.monsters) << c.level;
        // The index moves on only when a level from 23 up is built fresh: level 24 starts at 1 and
        // leaves 2, while level 22 leaves it as it was.
        EXPECT_EQ(h.Map()->Above23Index, c.level >= 23 ? c.above23Index + 1 : c.above23Index) << c.level;
    }
}

TEST(MapGeneration, ExtraMonstersFromLevel27AreOrksAndSkeletonsInOrder) {
    GameHarness h;
    h.StartLevel(GameHarness::FreshRun(46), 2);
    std::vector<EnemyType> kinds;
    for (game::BaseEnemy* e : h.LivingMonsters()) kinds.push_back(e->EnemyType);
    ASSERT_EQ(kinds.size(), 26u);
    // The size check above makes stepping back five entries valid. List 0 for these levels gives
    // the first 21 monsters and the extras follow, so their order shows at the tail.
    EXPECT_EQ(std::vector<EnemyType>(kinds.end() - 5, kinds.end()),
              (std::vector<EnemyType>{EnemyType::Ork, EnemyType::Ork, EnemyType::Skeleton, EnemyType::Ork,
                                      EnemyType::Skeleton}));
}

// Resuming a level keeps the rotation where the save has it; the next fresh level carries on.
TEST(MapGeneration, RotationCarriesOnAcrossAResumedLevel) {
    // A restored board takes its monsters from the records, so the rotation must not advance here;
    // moving it would make the next fresh level skip a list.
    PlayerSave mid = Resumed(25, {Record(HexInfoType::Player, 5), Monster(EnemyType::Minotaur, 44)});
    // Level 25 used list 2 and left the index at 3.
    mid.Above23Index = 3;
    {
        GameHarness h;
        h.StartLevel(mid);
        EXPECT_EQ(h.Map()->Above23Index, 3);
    }
    PlayerSave next = GameHarness::FreshRun(26);
    next.Above23Index = 3;
    {
        GameHarness h;
        h.StartLevel(next, 8);
        EXPECT_EQ(h.LivingMonsters().size(), 16u); // list 3
        EXPECT_EQ(h.Map()->Above23Index, 4);
    }
    PlayerSave after = GameHarness::FreshRun(27);
    // The index is stored without wrapping, so 4 is a legal value. The next fresh build takes it
    // as list 0 and leaves 1.
    after.Above23Index = 4;
    GameHarness h;
    h.StartLevel(after, 8);
    EXPECT_EQ(h.LivingMonsters().size(), 17u); // wrapped to list 0, plus one Ork
    EXPECT_EQ(h.Map()->Above23Index, 1);
}

// Uses every second cell from 40, which keeps cells distinct and clear of the hero and the exit:
// sixteen monsters end on 70. Nineteen would reach 76, past the exit cell.
std::vector<HexInfo> BoardWithMonsters(int count) {
    std::vector<HexInfo> infos{Record(HexInfoType::Player, 5)};
    for (int i = 0; i < count; ++i) infos.push_back(Monster(EnemyType::Minotaur, 40 + 2 * i));
    return infos;
}

TEST(MapGeneration, KillRequirement) {
    struct Case {
        int level;
        int monsters;
        int required;
    };
    // The requirement starts at level 20 and grows with the level, but cannot exceed the monsters
    // there are: level 30 asks for 8 with twelve monsters and only 6 with six. Quests ask for up
    // to 12 in the same way, so four monsters give 4.
    for (const Case& c : {Case{19, 14, 0}, Case{20, 16, 5}, Case{25, 3, 3}, Case{30, 6, 6}, Case{30, 12, 8}, Case{36, 16, 12},
                          Case{PlayerSave::QUEST_LEVEL, 14, 12}, Case{PlayerSave::QUEST_LEVEL, 4, 4}}) {
        PlayerSave save = Resumed(c.level, BoardWithMonsters(c.monsters));
        GameHarness h;
        h.StartLevel(save);
        EXPECT_EQ(h.Map()->RequiredKills(), c.required) << c.level << " with " << c.monsters;
        EXPECT_EQ(h.Map()->GoalLocked, c.required > 0) << c.level;
        EXPECT_EQ(h.Map()->RequiredKillsObject->gameObject()->activeSelf(), c.required > 0) << c.level;
        if (c.required > 0) {
            EXPECT_EQ(h.Map()->RequiredKillsText->text, "0/" + std::to_string(c.required));
            // The exit stays closed to the hero while locked.
            EXPECT_FALSE(h.Cell(75)->Walkable);
            EXPECT_NEAR(h.Map()->MapRenderer->color.a, 0.3f, 1e-6f);
        }
    }
}

TEST(MapGeneration, EnoughKillsUnlockTheExit) {
    // Six monsters are enough for the full requirement of level 20, so four saved kills leave the
    // hero one short of five.
    PlayerSave save = Resumed(20, BoardWithMonsters(6));
    save.KillsThisGame = 4;
    GameHarness h;
    h.StartLevel(save);
    ASSERT_TRUE(h.Map()->GoalLocked);
    EXPECT_EQ(h.Map()->RequiredKillsText->text, "4/5");
    h.MonsterOn(40)->GetHit(true, true, false);
    EXPECT_EQ(h.Map()->KillsThisGame, 5);
    // The kill raises the count at once; this call then compares it with the requirement and must
    // find the lock released.
    h.Map()->HandleRequiredKills(false);
    EXPECT_FALSE(h.Map()->GoalLocked);
    // Time has to pass before the look is checked, as the map goes from its faded 0.3 alpha back
    // to 1 and the kill counter goes to 0.
    h.RunFor(0.5f);
    EXPECT_NEAR(h.Map()->MapRenderer->color.a, 1.0f, 1e-6f);
    EXPECT_NEAR(h.Map()->RequiredKillsObject->alpha, 0.0f, 1e-6f);
}

TEST(MapGeneration, LevelWithoutMonstersStartsInFreeWalkWithTheExitOpen) {
    // Level 22 would normally ask for kills, but with no monsters on the board nothing can be
    // required, so the exit must be open from the start.
    PlayerSave save = Resumed(22, BoardWithMonsters(0));
    GameHarness h;
    h.StartLevel(save);
    EXPECT_EQ(h.Hero()->Mode, game::PlayerMode::FreeWalk);
    EXPECT_TRUE(h.Cell(75)->Walkable);
}

TEST(MapGeneration, TomeCarrierIsHealedAtTheStartOfAFreshLevel) {
    PlayerSave save = GameHarness::FreshRun(16);
    save.MaxHealth = 3;
    // Below the maximum of 3, so the single point of healing is visible as 1 to 2.
    save.CurrentHealth = 1;
    save.HoldingTome = true;
    {
        // The block ends this harness before the second one starts; the menu and the map are
        // reached through statics such as GameMenu::Instance, which both would share.
        GameHarness h;
        h.StartLevel(save);
        EXPECT_EQ(h.Hero()->Health->CurrentHealth, 2);
        EXPECT_TRUE(h.Hero()->HoldingTome);
        EXPECT_TRUE(game::GameMenu::Instance->TomeIndicator->activeSelf());
    }
    // Resuming the level does not heal again.
    PlayerSave resumed = Resumed(16, BoardWithMonsters(1));
    resumed.MaxHealth = 3;
    resumed.CurrentHealth = 1;
    resumed.HoldingTome = true;
    GameHarness again;
    again.StartLevel(resumed);
    EXPECT_EQ(again.Hero()->Health->CurrentHealth, 1);
}

TEST(MapGeneration, SelectEmptyHexRotatesThroughTheRegions) {
    GameHarness h;
    h.StartLevel(GameHarness::FreshRun(1), 3);
    game::MapManager* map = h.Map();
    const auto& groups = game::LevelTables::HexGroups();
    // Fourteen picks go twice round the seven regions, so the step from the last region back to
    // the first is covered as well.
    for (int i = 0; i < 14; ++i) {
        // Has to be read before the pick, because SelectEmptyHex moves the index on to the next
        // region.
        const int group = map->CurrentHexGroupIndex();
        game::Hex* hex = map->SelectEmptyHex(0);
        ASSERT_NE(hex, nullptr);
        const auto& cells = groups[static_cast<size_t>(group)];
        EXPECT_NE(std::find(cells.begin(), cells.end(), hex->HexId), cells.end()) << "pick " << i;
        EXPECT_EQ(map->CurrentHexGroupIndex(), (group + 1) % 7);
        EXPECT_FALSE(hex->Occupant());
        // The start zone around the hero and the exit cell are never handed out, although they
        // belong to the board.
        for (int invalid : {1, 2, 3, 5, 8, 9, 13, 75}) EXPECT_NE(hex->HexId, invalid);
    }
    // The argument is an exclusive lower bound: cell 40 itself must not come back. Runes, portals
    // and tomes keep to the same range.
    for (int i = 0; i < 20; ++i) EXPECT_GT(map->SelectEmptyHex(40)->HexId, 40);
}

TEST(MapGeneration, SelectEmptyHexOnAFullBoardLogsAndGivesNone) {
    GameHarness h;
    h.StartLevel(GameHarness::FreshRun(1), 3);
    // Blocking every cell leaves no candidate, so the search must give up by itself instead of
    // looping for ever. Callers have to expect a null result, with or without a lower bound.
    for (game::Hex* hex : game::MapManager::Hexes) hex->Walkable = false;
    h.ClearLog();
    EXPECT_EQ(h.Map()->SelectEmptyHex(0), nullptr);
    EXPECT_TRUE(h.LogContains("Hit count protection..."));
    EXPECT_EQ(h.Map()->SelectEmptyHex(40), nullptr);
}

} // namespace
