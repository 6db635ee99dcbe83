/*
 * Tests how the Demon and the Ork plan, act and die. The plan tests build a scene and call
 * CalculatePaths directly, so they see the decision without any movement being played. The turn
 * tests start a game and let PlayTurn run the hero's move and the monsters' answer, then read
 * hearts, cells and bombs. The rest set bombs, hits or turn events by hand to isolate the streak
 * and arming rules.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "game/board/Hex.h"
#include "game/enemies/Demon.h"
#include "game/enemies/Ork.h"
#include "game/misc/PoolTags.h"
#include "game/turn/GameManager.h"
#include "game/units/Bomb.h"
#include "game/units/Health.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::GameState;
using game::Hex;
using valkyn::test::GameHarness;

// Turns a column and half-row into a cell id. A step along a column changes h by 2 and a diagonal
// step changes both values by 1, so At(0, 6) and At(0, 12) are three steps apart.
int At(int c, int h) { return GameHarness::CellAt(c, h); }

// Puts a pooled bomb on a cell without an Ork throwing it. The scene must be built first. Moving
// the object only places the figure; SetNewPosition is what ties the bomb to the cell.
game::Bomb* DropBomb(GameHarness& h, int cellId) {
    engine::GameObject* obj = game::ObjectPooler::SharedInstance->GetPooledObject(game::PoolTags::ORK_BOMB_TEMPLATE);
    obj->transform().SetPosition(h.Cell(cellId)->Pos());
    obj->SetActive(true);
    auto* bomb = obj->GetComponent<game::Bomb>();
    bomb->SetNewPosition(h.Cell(cellId));
    return bomb;
}

// Bombs that have gone off drop out of this list, because detonating switches their object off.
std::vector<game::Bomb*> LyingBombs(GameHarness& h) {
    return h.Gm()->PooledObjectHolder->GetComponentsInChildren<game::Bomb>(false);
}

// Next to the hero the Demon cannot shoot: it steps onto one of his lines, about three away
// when it can.
TEST(DemonPlan, NeverShootsAnAdjacentHeroAndPrefersACellAboutThreeAway) {
    struct Case {
        int hero, demon, expected;
    };
    // In the first case the Demon is adjacent, and (0, 10) is the one cell within a step that is
    // on a line and not adjacent to the hero, though only two away. In the second, (0, 8) and (0,
    // 10) are both on the hero's column, two and three steps from (0, 4), and the further one
    // wins.
    for (const Case& c : {Case{At(0, 6), At(0, 8), At(0, 10)}, Case{At(0, 4), At(1, 9), At(0, 10)}}) {
        GameHarness h;
        h.Build({.heroCell = c.hero, .monsters = {{EnemyType::Demon, c.demon}}});
        game::BaseEnemy* demon = h.MonsterOn(c.demon);
        demon->CalculatePaths();
        EXPECT_FALSE(demon->InAttackPosition) << c.demon;
        ASSERT_FALSE(demon->Path.empty());
        EXPECT_EQ(demon->Path[0]->HexId, c.expected) << c.demon;
        // Planning already moves the Demon to its new cell in the board's books, although no turn
        // has been played.
        EXPECT_EQ(demon->CurrentHex->HexId, c.expected);
    }
}

TEST(DemonPlan, ShootsOnlyAlongAClearLine) {
    for (bool blocked : {false, true}) {
        GameHarness h;
        std::vector<std::pair<EnemyType, int>> monsters{{EnemyType::Demon, At(0, 14)}};
        // Halfway along the four steps between Demon and hero, so the line is no longer clear.
        if (blocked) monsters.push_back({EnemyType::Minotaur, At(0, 10)});
        h.Build({.heroCell = At(0, 6), .monsters = monsters});
        game::BaseEnemy* demon = h.MonsterOn(At(0, 14));
        demon->CalculatePaths();
        EXPECT_EQ(demon->InAttackPosition, !blocked);
    }
}

TEST(DemonTurn, ArrowCostsTheHeroOneHeart) {
    GameHarness h;
    h.Start({.heroCell = At(0, 4), .monsters = {{EnemyType::Demon, At(0, 12)}}, .hearts = 2});
    // The hero ends on (0, 6), three steps below the Demon on the same column, so it can shoot
    // without moving.
    ASSERT_TRUE(h.PlayTurn(At(0, 6)));
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 1);
    EXPECT_EQ(h.MonsterOn(At(0, 12))->EnemyType, EnemyType::Demon);
}

TEST(DemonTurn, MovesByVanishingAndReportsOnce) {
    GameHarness h;
    // From (2, 12) the hero on (0, 6) is two columns and six half-rows away, which is on none of
    // his lines, so the Demon has to move.
    h.Start({.heroCell = At(0, 4), .monsters = {{EnemyType::Demon, At(2, 12)}}});
    game::BaseEnemy* demon = h.MonsterOn(At(2, 12));
    ASSERT_TRUE(h.PlayTurn(At(0, 6)));
    EXPECT_NE(demon->CurrentHex->HexId, At(2, 12));
    EXPECT_NEAR(engine::Vec2::Distance(demon->transform().position(), demon->CurrentHex->Pos()), 0.0f, 1e-4f);
    // The turn waits for each monster to report, so a move that reported twice would throw the
    // count off.
    EXPECT_EQ(h.Gm()->EnemiesFinished(), 1);
    // Moving uses up the turn: no arrow follows in the same one.
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 2);
}

// A bomb's kill counts for the streak only when the hero bashed the bomb; a Demon's always does.
TEST(DemonDeath, BombKillStillCountsForTheStreak) {
    struct Case {
        EnemyType victim;
        bool bashed;
        int streak;
    };
    // The victim stands next to the bomb while the hero is five steps from it. The kill itself
    // counts in all three cases; only the streak differs.
    for (const Case& c : {Case{EnemyType::Demon, false, 1}, Case{EnemyType::Minotaur, false, 0},
                          Case{EnemyType::Minotaur, true, 1}}) {
        GameHarness h;
        h.Build({.heroCell = At(0, 2), .monsters = {{c.victim, At(0, 14)}}});
        game::Bomb* bomb = DropBomb(h, At(0, 12));
        bomb->BashedByPlayer = c.bashed;
        bomb->Detonate();
        EXPECT_TRUE(h.LivingMonsters().empty());
        EXPECT_EQ(h.Gm()->Counters.KillStreak, c.streak) << static_cast<int>(c.victim);
        EXPECT_EQ(h.Gm()->Counters.Kills, 1);
        EXPECT_FALSE(bomb->gameObject()->activeSelf());
        EXPECT_TRUE(h.Cell(At(0, 12))->Walkable);
        EXPECT_EQ(h.Cell(At(0, 14))->Occupant(), nullptr);
    }
}

TEST(DemonDeath, BurnsAwayAtTheEndOfItsDeathAnimation) {
    GameHarness h;
    h.Build({.heroCell = At(0, 4), .monsters = {{EnemyType::Demon, At(0, 12)}}});
    // A plain pointer would dangle once the Demon is destroyed, whereas this reference then reads
    // as null.
    engine::Ref<game::BaseEnemy> demon(h.MonsterOn(At(0, 12)));
    demon->GetHit(false, false, false);
    // The streak is credited at the moment of the hit, before the death animation has run.
    EXPECT_EQ(h.Gm()->Counters.KillStreak, 1);
    h.RunFor(1.0f);
    EXPECT_EQ(demon.Get(), nullptr);
}

// The throw lands on a free cell next to the hero that is not next to the Ork.
TEST(OrkPlan, ThrowTargetRules) {
    struct Case {
        int hero;
        std::vector<int> blockers;
        bool throws;
    };
    const int ork = At(0, 12);
    // Every cell next to the hero on (0, 8) but (0, 10), which is next to the Ork, occupied.
    const std::vector<int> ring{At(1, 9), At(-1, 9), At(1, 7), At(-1, 7), At(0, 6)};
    // The hero is two steps from the Ork in the first and last case, and (12 - 2) / 2 = 5 steps in
    // the second, which is too far. In the last case (0, 10) is still free, but being next to the
    // Ork rules it out, so no target remains.
    for (const Case& c : {Case{At(0, 8), {}, true}, Case{At(0, 2), {}, false}, Case{At(0, 8), ring, false}}) {
        GameHarness h;
        std::vector<std::pair<EnemyType, int>> monsters{{EnemyType::Ork, ork}};
        for (int b : c.blockers) monsters.push_back({EnemyType::Minotaur, b});
        h.Build({.heroCell = c.hero, .monsters = monsters});
        auto* orkUnit = static_cast<game::Ork*>(h.MonsterOn(ork));
        orkUnit->CalculatePaths();
        EXPECT_EQ(orkUnit->InAttackPosition, c.throws) << c.hero;
        if (!c.throws) {
            EXPECT_EQ(orkUnit->BombTarget(), nullptr);
            EXPECT_NE(orkUnit->CurrentHex->HexId, ork) << "an Ork that cannot throw moves";
            continue;
        }
        Hex* target = orkUnit->BombTarget();
        ASSERT_NE(target, nullptr);
        const auto& heroRing = h.Hero()->CurrentHex->Neighbors;
        EXPECT_NE(std::find(heroRing.begin(), heroRing.end(), target), heroRing.end());
        // The hero's own cell is in his neighbour list, so being found there does not yet exclude
        // it.
        EXPECT_NE(target, h.Hero()->CurrentHex);
        EXPECT_NE(target->HexId, At(0, 10));
        // Taken at once, so monsters planning later keep off it.
        EXPECT_FALSE(target->Walkable);
        // An Ork that throws keeps its place.
        EXPECT_EQ(orkUnit->CurrentHex->HexId, ork);
    }
}

TEST(OrkPlan, WithoutABombItNeverStaysStill) {
    GameHarness h;
    h.Build({.heroCell = At(0, 4), .monsters = {{EnemyType::Ork, At(0, 16)}}});
    auto* ork = static_cast<game::Ork*>(h.MonsterOn(At(0, 16)));
    ork->HoldingBomb = false;
    std::set<int> visited{At(0, 16)};
    // Each plan is compared only with the cell just before it, so going back to an earlier cell is
    // allowed.
    for (int turn = 0; turn < 4; ++turn) {
        const int before = ork->CurrentHex->HexId;
        // No turns are played here, so the cells the monsters may attack from are gathered by hand
        // before each plan.
        h.Hero()->GatherEnemyAttackHexes();
        ork->CalculatePaths();
        EXPECT_NE(ork->CurrentHex->HexId, before) << "turn " << turn;
        EXPECT_FALSE(ork->InAttackPosition);
    }
}

// Armed again at the start of the third hero turn after a throw; a stunned turn does not count.
TEST(OrkArming, ThirdHeroTurnNotSpentStunned) {
    for (bool stunnedOnce : {false, true}) {
        GameHarness h;
        h.Build({.heroCell = At(0, 4), .monsters = {{EnemyType::Ork, At(0, 16)}}});
        auto* ork = static_cast<game::Ork*>(h.MonsterOn(At(0, 16)));
        ork->HoldingBomb = false;
        ork->TurnsSinceThrow = 0;
        // Matches the look after a throw, so the last check can show that arming brings the bomb
        // in the hand back.
        ork->HandBomb->SetEnabled(false);
        int turns = 0;
        // The limit ends the loop if the Ork is never armed, and the count check then fails.
        while (!ork->HoldingBomb && turns < 10) {
            // Stunned for the second event only: events 1, 3 and 4 count, so arming takes four
            // events instead of three.
            ork->Stunned = stunnedOnce && turns == 1;
            game::GameManager::PlayerTurnEvent.Invoke();
            ++turns;
        }
        EXPECT_EQ(turns, stunnedOnce ? 4 : 3);
        EXPECT_TRUE(ork->HandBomb->enabled());
    }
}

TEST(OrkTurn, ThrowLandsNextToTheHeroAndGoesOffAfterHisNextTurn) {
    GameHarness h;
    h.Start({.heroCell = At(0, 4), .monsters = {{EnemyType::Ork, At(0, 12)}}, .hearts = 2, .totalHearts = 2});
    auto* ork = static_cast<game::Ork*>(h.MonsterOn(At(0, 12)));
    ASSERT_TRUE(h.PlayTurn(At(0, 6)));
    auto bombs = LyingBombs(h);
    ASSERT_EQ(bombs.size(), 1u);
    // Kept because the cell is checked again after the bomb has gone.
    Hex* bombHex = bombs[0]->CurrentHex;
    ASSERT_NE(bombHex, nullptr);
    const auto& ring = h.Hero()->CurrentHex->Neighbors;
    EXPECT_NE(std::find(ring.begin(), ring.end(), bombHex), ring.end());
    EXPECT_EQ(bombHex->Occupant(), bombs[0]);
    EXPECT_NEAR(engine::Vec2::Distance(bombs[0]->transform().position(), bombHex->Pos()), 0.0f, 1e-4f);
    EXPECT_FALSE(ork->HoldingBomb);
    // Landing does no harm by itself; the damage comes a turn later.
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 2);

    // The hero stays next to the bomb: it costs him one heart when his turn ends.
    Hex* stay = nullptr;
    for (Hex* n : h.Hero()->CurrentHex->Neighbors)
        if (n != h.Hero()->CurrentHex && n->Walkable && std::find(bombHex->Neighbors.begin(), bombHex->Neighbors.end(), n) != bombHex->Neighbors.end())
            stay = n;
    ASSERT_NE(stay, nullptr);
    ASSERT_TRUE(h.PlayTurn(stay->HexId));
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 1);
    // The Ork is still unarmed in this turn, so no second bomb takes the place of the first.
    EXPECT_TRUE(LyingBombs(h).empty());
    EXPECT_EQ(bombHex->Occupant(), nullptr);
}

} // namespace
