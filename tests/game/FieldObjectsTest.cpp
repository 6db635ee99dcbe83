/*
 * Plays short turns on small staged boards and checks what bombs, the tome, the rune, the portal
 * and free walk do to the hero, the monsters and the turn order. A level comes either from a setup
 * given to Start or from saved records put together by Record and Resumed. A tap then drives the
 * turn, and the tests read the state left behind in the hero, the cells, the counters and the
 * pooled effects. The level has to be started before DropBomb is called, since it needs both the
 * shared pool and the board's cells.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/PoolTags.h"
#include "game/models/HexInfo.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/units/Bomb.h"
#include "game/board/BoardLayout.h"
#include "game/units/Freewalk.h"
#include "game/units/Health.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"
#include "game/units/Portal.h"
#include "game/units/PowerRune.h"
#include "game/units/Tome.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::GameState;
using game::HexInfo;
using game::HexInfoType;
using game::PlayerSave;
using valkyn::test::GameHarness;

// Cells are named by column and half row, and the two share their parity. The next cell in a
// column is two half rows away and a cell in the next column is one: (0, 6) touches (0, 8) and (1,
// 7).
int At(int c, int h) { return GameHarness::CellAt(c, h); }

// The monster kind matters to enemy records alone; the other types pass the default along, so
// their calls can leave it out.
HexInfo Record(HexInfoType type, int hex, EnemyType enemy = EnemyType::Minotaur) {
    return GameHarness::Record(type, hex, enemy);
}

// Builds a save in the middle of a run, so that the level is laid from the given records and
// positions are known in advance. The two turns already played make the first turn of the test the
// third of the run, which the rune test counts on.
PlayerSave Resumed(int level, std::vector<HexInfo> infos) {
    PlayerSave save = GameHarness::FreshRun(level);
    save.TurnsThisGame = 2;
    save.HexInfos = std::move(infos);
    return save;
}

// Puts a bomb on the board without an Ork to throw it. The pool hands out inactive objects, so the
// bomb is activated straight away; left inactive, it could be handed out again by the next
// request. SetNewPosition then ties it to its cell, which moving the transform alone would not do.
game::Bomb* DropBomb(GameHarness& h, int cellId) {
    engine::GameObject* obj = game::ObjectPooler::SharedInstance->GetPooledObject(game::PoolTags::ORK_BOMB_TEMPLATE);
    obj->transform().SetPosition(h.Cell(cellId)->Pos());
    obj->SetActive(true);
    auto* bomb = obj->GetComponent<game::Bomb>();
    bomb->SetNewPosition(h.Cell(cellId));
    return bomb;
}

// Gives positions instead of objects, so a test can check both how many effects were raised and
// where.
std::vector<engine::Vec2> ActiveEffects(const char* tag) {
    std::vector<engine::Vec2> out;
    for (engine::GameObject* obj : engine::GameObject::FindGameObjectsWithTag(tag)) out.push_back(obj->transform().position());
    return out;
}

// A bomb goes off when the hero's turn ends: one heart for the hero next to it, unless his shield
// takes the blow.
TEST(Bombs, CostTheHeroAHeartUnlessShielded) {
    // A new harness for each pass keeps the hearts and the bomb of the first from leaking into the
    // second.
    for (bool shielded : {false, true}) {
        GameHarness h;
        // Both of the hero's choices leave him beside the bomb on (0, 8): (0, 6) lies straight
        // below it and (1, 7) touches it from the side. The Minotaur on (0, 18) is too far away to
        // account for a lost heart.
        h.Start({.heroCell = At(0, 6),
                 .monsters = {{EnemyType::Minotaur, At(0, 18)}},
                 .skills = {game::SkillType::Defend},
                 .hearts = 2});
        DropBomb(h, At(0, 8));
        // Defend: a tap on his own cell raises the shield; otherwise he hops along the bomb.
        ASSERT_TRUE(h.PlayTurn(shielded ? At(0, 6) : At(1, 7)));
        // From 2 hearts the blast leaves 1, or 2 when the shield takes it.
        EXPECT_EQ(h.Hero()->Health->CurrentHealth, shielded ? 2 : 1) << shielded;
        EXPECT_EQ(h.Cell(At(0, 8))->Occupant(), nullptr);
    }
}

TEST(Bombs, KillEveryMonsterAroundAndNotTheFarOnes) {
    GameHarness h;
    // With the bomb on (0, 14), the monsters on (0, 12) and (1, 15) are its neighbours, while (0,
    // 18) is two cells up the column and must survive. The hero only hops from (0, 2) to (0, 4),
    // far from all of them, so the two kills can come from nothing but the blast.
    h.Start({.heroCell = At(0, 2),
             .monsters = {{EnemyType::Minotaur, At(0, 12)}, {EnemyType::Skeleton, At(1, 15)}, {EnemyType::Minotaur, At(0, 18)}}});
    DropBomb(h, At(0, 14));
    ASSERT_TRUE(h.PlayTurn(At(0, 4)));
    ASSERT_EQ(h.LivingMonsters().size(), 1u);
    EXPECT_EQ(h.Gm()->Counters.Kills, 2);
    // The hero never touched that bomb: no streak.
    EXPECT_EQ(h.Gm()->Counters.KillStreak, 0);
    // The map keeps its own count for the whole run, apart from the turn counters, and a bomb's
    // kills must reach both.
    EXPECT_EQ(h.Map()->KillsThisGame, 2);
}

TEST(Bombs, LandedOnTheExitTurnTheLevelIsWonFirst) {
    GameHarness h;
    // The bomb on (1, 17) touches the hero's starting cell, and cell 75 is the exit. Winning has
    // to stop the turn before bombs go off, so the bomb is still active and both hearts are left.
    h.Start({.heroCell = At(0, 16), .monsters = {{EnemyType::Minotaur, At(-2, 14)}}});
    game::Bomb* bomb = DropBomb(h, At(1, 17));
    ASSERT_TRUE(h.PlayTurn(75));
    EXPECT_EQ(h.Gm()->State, GameState::Victory);
    EXPECT_TRUE(bomb->gameObject()->activeSelf());
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 2);
}

// The level that lays the tome says what it is for, until the hero's first action; a level
// restored from the save says nothing again.
TEST(Tome, AFreshLevelFifteenSaysWhatTheTomeIsFor) {
    for (bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "fresh" : "restored");
        GameHarness h;
        if (fresh) {
            h.StartLevel(GameHarness::FreshRun(15));
        } else {
            // The restored level has the same number as the fresh one, so the save is what keeps
            // the message away, not the level.
            h.StartLevel(Resumed(15, {Record(HexInfoType::Player, At(0, 10)), Record(HexInfoType::Tome, At(0, 12)),
                                      Record(HexInfoType::Enemy, At(0, 2)), Record(HexInfoType::Portal, At(2, 16))}));
        }
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        engine::GameObject* message = game::GameMenu::Instance->TomeMessage.Get();
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->activeSelf(), fresh);
        // The restored pass ends here, as it has no message to close.
        if (!fresh) continue;
        game::Player* hero = h.Hero();
        // A fresh level's layout is not fixed by the test, so the destination is picked from the
        // cells the hero can reach. His own cell is passed over, so that the action is a real hop.
        game::Hex* to = nullptr;
        for (game::Hex* cell : hero->ViableHexes)
            if (cell != hero->CurrentHex) to = cell;
        ASSERT_NE(to, nullptr);
        ASSERT_TRUE(h.PlayTurn(to->HexId));
        EXPECT_FALSE(message->activeSelf());
    }
}

TEST(Tome, PickedUpWhenTheHeroEndsHisTurnOnIt) {
    GameHarness h;
    h.StartLevel(Resumed(15, {Record(HexInfoType::Player, At(0, 10)), Record(HexInfoType::Tome, At(0, 12)),
                              Record(HexInfoType::Enemy, At(0, 2)), Record(HexInfoType::Portal, At(2, 16))}));
    // Kept from before the turn, because the manager clears its own reference on pick-up and the
    // test still has to look at the object afterwards.
    engine::Ref<game::Tome> tome(h.Gm()->LevelTome.Get());
    ASSERT_NE(tome.Get(), nullptr);
    // Sorted by its row once, from the picture's own order 0: in front of the cells, level with
    // the units of its row.
    for (const auto& r : tome->SpriteRenderers)
        EXPECT_EQ(r->sortingOrder, -static_cast<int>(std::trunc(tome->transform().position().y * 100.0f)));
    // Open to the hero in his turn, closed to the monsters in theirs.
    EXPECT_TRUE(h.Cell(At(0, 12))->Walkable);
    ASSERT_TRUE(h.PlayTurn(At(0, 12)));
    EXPECT_TRUE(h.Hero()->HoldingTome);
    // The pick-up changes several places that have to agree: the hero holds the tome, the manager
    // lets go of it, the object is switched off, the menu shows the indicator, and the cell now
    // belongs to the hero.
    EXPECT_EQ(h.Gm()->LevelTome.Get(), nullptr);
    EXPECT_FALSE(tome->gameObject()->activeSelf());
    EXPECT_TRUE(game::GameMenu::Instance->TomeIndicator->activeSelf());
    EXPECT_EQ(h.Cell(At(0, 12))->Occupant(), h.Hero());
    EXPECT_EQ(ActiveEffects(game::PoolTags::TOME_ACTIVATOR_EFFECT).size(), 1u);
}

TEST(PowerRune, VisitCountsAndTheRuneGoes) {
    GameHarness h;
    h.StartLevel(Resumed(4, {Record(HexInfoType::Player, At(0, 10)), Record(HexInfoType::Rune, At(0, 12)),
                             Record(HexInfoType::Enemy, At(0, 2))}));
    ASSERT_NE(h.Gm()->LevelRune.Get(), nullptr);
    // A plain tap instead of PlayTurn, because this turn stops halfway to wait for the player's
    // choice.
    h.TapCell(At(0, 12));
    // The rune's screen holds the turn until a blessing is taken.
    ASSERT_TRUE(h.RunUntil([] { return game::GameMenu::AwaitsSkillChoice(); }));
    h.RunFor(0.3f);
    h.ClickButton("HealthUpBtn");
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    EXPECT_EQ(h.Gm()->LevelRune.Get(), nullptr);
    EXPECT_EQ(h.Gm()->Counters.TimesVisitedRune, 1);
    // The save had 2 turns behind it, so the visit falls in turn 3.
    EXPECT_EQ(h.Gm()->Counters.TurnVisitedRune, 3);
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, At(0, 12));
    EXPECT_EQ(h.Cell(At(0, 12))->Occupant(), h.Hero());
    // The monsters had their turn after the visit.
    EXPECT_TRUE(h.Entered(GameState::EnemyExecute));
}

TEST(PowerRune, MonstersNeverStepOnIt) {
    GameHarness h;
    // The rune blocks the Minotaur's straight way down the column.
    h.StartLevel(Resumed(4, {Record(HexInfoType::Player, At(0, 4)), Record(HexInfoType::Rune, At(0, 10)),
                             Record(HexInfoType::Enemy, At(0, 12))}));
    // The monster is looked up before the turn, while its cell is still known; afterwards the
    // pointer tells where it went.
    game::BaseEnemy* mino = h.MonsterOn(At(0, 12));
    ASSERT_TRUE(h.PlayTurn(At(0, 6)));
    EXPECT_NE(mino->CurrentHex->HexId, At(0, 10));
    EXPECT_NE(h.Gm()->LevelRune.Get(), nullptr);
}

TEST(Portal, EnteringItEndsTheRun) {
    GameHarness h;
    h.StartLevel(Resumed(18, {Record(HexInfoType::Player, At(0, 10)), Record(HexInfoType::Portal, At(0, 12)),
                              Record(HexInfoType::Enemy, At(0, 2))}));
    // Stepping onto the portal ends the run within the hero's own turn, so the living monster
    // never gets to act.
    ASSERT_TRUE(h.PlayTurn(At(0, 12)));
    EXPECT_EQ(h.Gm()->State, GameState::EndGame);
    EXPECT_FALSE(h.Entered(GameState::EnemyTurn));
}

TEST(FreeWalk, TeleportOntoTheGoalWithoutLightningThere) {
    GameHarness h;
    // With no enemy record the level starts without monsters, which is what puts the hero in free
    // walk.
    h.StartLevel(Resumed(22, {Record(HexInfoType::Player, At(0, 6))}));
    ASSERT_EQ(h.Hero()->Mode, game::PlayerMode::FreeWalk);
    // Taken before the jump, since the one flash is expected where he left and not where he
    // arrives.
    const engine::Vec2 from = h.Cell(At(0, 6))->Pos();
    ASSERT_TRUE(h.PlayTurn(75));
    EXPECT_EQ(h.Gm()->State, GameState::Victory);
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, 75);
    EXPECT_NEAR(engine::Vec2::Distance(h.Hero()->transform().position(), h.Cell(75)->Pos()), 0.0f, 1e-4f);
    const auto flashes = ActiveEffects(game::PoolTags::LIGHTNING_LAND);
    ASSERT_EQ(flashes.size(), 1u);
    EXPECT_NEAR(engine::Vec2::Distance(flashes[0], from), 0.0f, 1e-4f);
}

TEST(FreeWalk, AnyWalkableCellFarAwayAndLightningAtBothEnds) {
    GameHarness h;
    h.StartLevel(Resumed(22, {Record(HexInfoType::Player, At(0, 6)), Record(HexInfoType::Lava, At(2, 14))}));
    // Lava does not take him, nor the ring of border cells outside the board.
    h.TapCell(At(2, 14));
    h.Step(3);
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
    h.TapWorld(game::BoardLayout::Border().front().position);
    h.Step(3);
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
    ASSERT_TRUE(h.PlayTurn(At(-2, 16)));
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, At(-2, 16));
    // An ordinary landing flashes at both ends, giving 2, whereas the exit gives 1.
    EXPECT_EQ(ActiveEffects(game::PoolTags::LIGHTNING_LAND).size(), 2u);
    // Still no monsters: free walk again.
    EXPECT_EQ(h.Hero()->Mode, game::PlayerMode::FreeWalk);
}

TEST(FreeWalk, SetWhenTheLastMonsterDiesAndTheExitOpens) {
    GameHarness h;
    PlayerSave save = Resumed(20, {Record(HexInfoType::Player, At(0, 8)), Record(HexInfoType::Enemy, At(0, 10))});
    h.StartLevel(save);
    // Checked first, so that the unlocked exit at the end is shown to come from the kill.
    ASSERT_TRUE(h.Map()->GoalLocked);
    // The hop to (1, 9) keeps the Minotaur next to him: it dies to the strike.
    ASSERT_TRUE(h.PlayTurn(At(1, 9)));
    ASSERT_TRUE(h.LivingMonsters().empty());
    EXPECT_EQ(h.Hero()->Mode, game::PlayerMode::FreeWalk);
    EXPECT_FALSE(h.Map()->GoalLocked);
    EXPECT_TRUE(h.Cell(75)->Walkable);
    // With nobody left alive the monsters' actions are skipped altogether.
    EXPECT_FALSE(h.Entered(GameState::EnemyExecute));
}

} // namespace
