// The run save: what a hero turn writes, and that a level written so comes back the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/board/Hex.h"
#include "game/misc/Session.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/enemies/Ork.h"
#include "game/models/SaveSystem.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "game/models/RunSideRecord.h"
#include "game/ui/GameMenu.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::GameState;
using game::HexInfo;
using game::HexInfoType;
using game::PlayerSave;
using game::SaveSystem;
using valkyn::test::GameHarness;

int At(int c, int h) { return GameHarness::CellAt(c, h); }

HexInfo Record(HexInfoType type, int hex, EnemyType enemy = EnemyType::Minotaur) {
    return GameHarness::Record(type, hex, enemy);
}

std::vector<HexInfo> Sorted(std::vector<HexInfo> infos) {
    std::sort(infos.begin(), infos.end(), [](const HexInfo& a, const HexInfo& b) { return a.HexId < b.HexId; });
    return infos;
}

PlayerSave Resumed(int level, std::vector<HexInfo> infos) {
    PlayerSave save = GameHarness::FreshRun(level);
    save.Started = true;
    save.TurnsThisGame = 2;
    save.HexInfos = Sorted(std::move(infos));
    return save;
}

// Every kind of cell content goes into the board list, in cell-id order.
TEST(RunSave, AHeroTurnWritesTheWholeBoardAndTheRun) {
    HexInfo ork = Record(HexInfoType::Enemy, At(2, 12), EnemyType::Ork);
    ork.HoldingBomb = false;
    ork.TurnsSinceThrown = 0;
    HexInfo stunned = Record(HexInfoType::Enemy, At(-2, 14), EnemyType::Skeleton);
    stunned.Stunned = true;
    const std::vector<HexInfo> board{Record(HexInfoType::Player, At(0, 6)),
                                     Record(HexInfoType::Lava, At(1, 9)),
                                     Record(HexInfoType::Lava, At(-3, 11)),
                                     ork,
                                     stunned,
                                     Record(HexInfoType::Enemy, At(0, 14), EnemyType::Demon),
                                     Record(HexInfoType::Bomb, At(-1, 5)),
                                     Record(HexInfoType::Portal, At(3, 15)),
                                     Record(HexInfoType::Tome, At(-3, 15))};
    PlayerSave save = Resumed(15, board);
    save.TotalTurns = 33;
    save.Kills = 12;
    save.TotalStars = 9;
    save.TimesVisitedRune = 4;
    save.OrcsKilled = 2;
    save.SkeletonsKilled = 3;
    save.EnemiesKilledSinceTome = 1;
    save.KillsThisGame = 2;
    save.Above23Index = 0;
    save.MaxHealth = 3;
    save.CurrentHealth = 2;
    save.BeenHit = true;
    save.BeenHitThisGame = true;
    save.Skills = std::vector<game::SkillType>{game::SkillType::Defend, game::SkillType::ImprovedLeap};

    GameHarness h;
    h.StartLevel(save);
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    // The spear lies on an empty cell and under the Demon.
    h.Cell(At(1, 3))->HasSpear = true;
    h.Cell(At(0, 14))->HasSpear = true;
    h.Gm()->SavePlayer(false);

    const auto written = SaveSystem::Load<PlayerSave>();
    ASSERT_TRUE(written && written->HexInfos);
    std::vector<HexInfo> expected = board;
    // The Ork's count rose at the turn's start and is written one lower.
    expected[3].TurnsSinceThrown = 0;
    HexInfo spear = Record(HexInfoType::Spear, At(1, 3));
    spear.HasSpear = true;
    expected.push_back(spear);
    expected[5].HasSpear = true;
    EXPECT_EQ(*written->HexInfos, Sorted(expected));
    EXPECT_TRUE(written->Started);
    EXPECT_EQ(written->Level, 15);
    EXPECT_EQ(written->TotalTurns, 33);
    EXPECT_EQ(written->TurnsThisGame, 2);
    EXPECT_EQ(written->Kills, 12);
    EXPECT_EQ(written->TotalStars, 9);
    EXPECT_EQ(written->TimesVisitedRune, 4);
    EXPECT_EQ(written->OrcsKilled, 2);
    EXPECT_EQ(written->SkeletonsKilled, 3);
    EXPECT_EQ(written->EnemiesKilledSinceTome, 1);
    EXPECT_EQ(written->KillsThisGame, 2);
    EXPECT_EQ(written->MaxHealth, 3);
    EXPECT_EQ(written->CurrentHealth, 2);
    EXPECT_TRUE(written->BeenHit);
    EXPECT_TRUE(written->BeenHitThisGame);
    EXPECT_EQ(written->Skills, save.Skills);
    EXPECT_EQ(written->TurnsRequiredForBonus, h.Gm()->Counters.TurnsRequiredForBonus);
    EXPECT_EQ(written->TurnsRequiredForRegen, h.Gm()->Counters.TurnsRequiredForRegen);
    EXPECT_EQ(written->TurnsSinceManaUse, h.Gm()->Counters.TurnsSinceManaUse);
    EXPECT_EQ(*SaveSystem::CurrentPlayerSave, *written);
}

// An Ork that threw two hero turns ago keeps its countdown through a save and a reload.
TEST(RunSave, AnOrksCountdownSurvivesSaveAndReload) {
    HexInfo ork = Record(HexInfoType::Enemy, At(2, 16), EnemyType::Ork);
    ork.HoldingBomb = false;
    // One below the count it had: the first hero turn of the level raises it to 1.
    ork.TurnsSinceThrown = 0;
    GameHarness h;
    h.StartLevel(Resumed(8, {Record(HexInfoType::Player, At(0, 2)), ork, Record(HexInfoType::Lava, At(-4, 12))}));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    auto* live = dynamic_cast<game::Ork*>(h.MonsterOn(At(2, 16)));
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(live->TurnsSinceThrow, 1);
    // A hop away: the Ork's turn passes and the count reaches 2 at the next hero turn, which saves.
    ASSERT_TRUE(h.PlayTurn(At(-1, 3)));
    ASSERT_EQ(h.Gm()->State, GameState::PlayerTurn);
    std::vector<game::Ork*> orks;
    for (game::BaseEnemy* e : h.LivingMonsters())
        if (auto* o = dynamic_cast<game::Ork*>(e)) orks.push_back(o);
    ASSERT_EQ(orks.size(), 1u);
    const int countdown = orks[0]->TurnsSinceThrow;
    const bool holding = orks[0]->HoldingBomb;
    const int cell = orks[0]->CurrentHex->HexId;
    ASSERT_EQ(countdown, 2);

    // A new process reads the file.
    game::Session::Begin();
    SaveSystem::InitSaves();
    ASSERT_TRUE(SaveSystem::CurrentPlayerSave.has_value());
    h.StartLevel(SaveSystem::CurrentPlayerSave);
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    auto* restored = dynamic_cast<game::Ork*>(h.MonsterOn(cell));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->TurnsSinceThrow, countdown);
    EXPECT_EQ(restored->HoldingBomb, holding);
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, At(-1, 3));
    EXPECT_EQ(h.Gm()->Counters.TotalTurns, 1);
}

// The record of a won level names the next one and leaves the board to be built fresh.
TEST(RunSave, ANewLevelRecordHoldsNoBoard) {
    GameHarness h;
    h.StartLevel(Resumed(5, {Record(HexInfoType::Player, At(0, 16)), Record(HexInfoType::Enemy, At(0, 2))}));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    h.Gm()->SavePlayer(true);
    const auto written = SaveSystem::Load<PlayerSave>();
    ASSERT_TRUE(written);
    EXPECT_FALSE(written->HexInfos.has_value());
    EXPECT_EQ(written->Level, 5);
}

// A new process reads the files the last one left, as a player's relaunch does.
void Relaunch(GameHarness& h) {
    game::Session::Begin();
    SaveSystem::InitSaves();
    ASSERT_TRUE(SaveSystem::CurrentPlayerSave.has_value());
    h.StartLevel(SaveSystem::CurrentPlayerSave);
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
}

PlayerSave Holding(int level, std::vector<game::SkillType> skills) {
    PlayerSave save = Resumed(level, {Record(HexInfoType::Player, At(0, 4)), Record(HexInfoType::Enemy, At(-3, 17))});
    save.Skills = std::move(skills);
    return save;
}

// Closed and reopened in the turn a swift leap bought: still no leap in it, and the monsters
// move after it.
TEST(RunSave, ARelaunchInASwiftLeapsExtraTurnKeepsThatTurn) {
    GameHarness h;
    h.StartLevel(Holding(13, {game::SkillType::SwiftLeap}));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    game::GameMenu::Instance->AbilityButtonClick("Leap");
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    ASSERT_FALSE(h.Entered(GameState::EnemyExecute)) << "the leap bought a turn";
    ASSERT_FALSE(game::GameMenu::Instance->IsUsable(game::GameMenu::AbilityButton::Leap));
    const int mana = h.Hero()->Mana->CurrentMana;
    ASSERT_GT(mana, 0);

    Relaunch(h);
    EXPECT_FALSE(game::GameMenu::Instance->IsUsable(game::GameMenu::AbilityButton::Leap)) << "no leap in the bought turn";
    game::GameMenu::Instance->AbilityButtonClick("Leap");
    EXPECT_NE(h.Hero()->Mode, game::PlayerMode::Leap);
    ASSERT_TRUE(h.PlayTurn(At(0, 10)));
    EXPECT_TRUE(h.Entered(GameState::EnemyExecute)) << "the monsters move after the bought turn";
    EXPECT_TRUE(game::GameMenu::Instance->IsUsable(game::GameMenu::AbilityButton::Leap));

    // The turn after it is an ordinary one, and so is its relaunch.
    Relaunch(h);
    EXPECT_TRUE(game::GameMenu::Instance->IsUsable(game::GameMenu::AbilityButton::Leap));
}

// The side record belongs to the run save it was written with: beside any other it is ignored.
TEST(RunSave, TheSideRecordIsReadOnlyBesideItsOwnRunSave) {
    game::RunSideRecord side;
    side.SwiftLeapExtraTurn = true;
    const std::string text = side.Encode("run save bytes");
    EXPECT_EQ(game::RunSideRecord::Decode(text, "run save bytes"), side);
    for (const char* other : {"other bytes", ""}) EXPECT_EQ(game::RunSideRecord::Decode(text, other), game::RunSideRecord{});
    for (const char* bad : {"", "[]", "{", "{\"run\": 7}", "\u0000"})
        EXPECT_EQ(game::RunSideRecord::Decode(bad, "run save bytes"), game::RunSideRecord{}) << bad;
}

// The bash button's count reads the same before and after a relaunch, whatever shortens the
// cooldown.
TEST(RunSave, TheBashCountReadsTheSameAfterARelaunch) {
    struct Case {
        std::vector<game::SkillType> skills;
        const char* shown;
    };
    for (const Case& c : {Case{{}, "3"}, Case{{game::SkillType::RapidBash}, "2"},
                          Case{{game::SkillType::RapidBash, game::SkillType::RapidBash2}, "1"}}) {
        SCOPED_TRACE(c.shown);
        GameHarness h;
        h.StartLevel(Holding(5, c.skills));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        game::GameMenu::Instance->AbilityButtonClick("Bash");
        ASSERT_TRUE(h.PlayTurn(At(0, 6)));
        engine::Text* count = game::GameMenu::Instance->BashCooldownText.Get();
        ASSERT_NE(count, nullptr);
        ASSERT_TRUE(count->gameObject()->activeSelf());
        EXPECT_EQ(count->text, c.shown);
        Relaunch(h);
        count = game::GameMenu::Instance->BashCooldownText.Get();
        ASSERT_NE(count, nullptr);
        EXPECT_TRUE(count->gameObject()->activeSelf());
        EXPECT_EQ(count->text, c.shown);
        EXPECT_FALSE(game::GameMenu::Instance->IsUsable(game::GameMenu::AbilityButton::Bash));
    }
}

} // namespace
