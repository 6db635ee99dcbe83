#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/enemies/Minotaur.h"
#include "game/scenes/GameScene.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "game/ui/TurnHud.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::GameState;
using game::SkillType;
using valkyn::test::GameHarness;
using valkyn::test::GameSetup;

int At(int c, int h) { return GameHarness::CellAt(c, h); }

std::vector<GameState> StatesOnly(const GameHarness& h) {
    std::vector<GameState> out;
    for (auto& [s, f] : h.States()) out.push_back(s);
    return out;
}

TEST(TurnCycle, HopThenMonstersStepAndTheNextHeroTurnOpens) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}}});
    ASSERT_EQ(h.Gm()->State, GameState::PlayerTurn);
    game::BaseEnemy* mino = h.MonsterOn(At(0, 14));
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, At(0, 8));
    EXPECT_EQ(h.Cell(At(0, 6))->Occupant(), nullptr);
    EXPECT_TRUE(h.Cell(At(0, 6))->Walkable);
    EXPECT_EQ(mino->CurrentHex->HexId, At(0, 12));
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
    const std::vector<GameState> cycle{GameState::PlayerTurn,  GameState::PlayerExecute, GameState::AfterPlayer,
                                       GameState::ChoosingSkill, GameState::EnemyTurn,  GameState::EnemyExecute,
                                       GameState::AfterEnemy,    GameState::PlayerTurn};
    EXPECT_EQ(StatesOnly(h), cycle);
    EXPECT_EQ(h.Gm()->Counters.TotalTurns, 1);
    EXPECT_EQ(h.Gm()->Counters.TurnsThisGame, 1);
    // The figure landed where the board says it stands.
    EXPECT_NEAR(engine::Vec2::Distance(mino->transform().position(), mino->CurrentHex->Pos()), 0.0f, 1e-4f);
    EXPECT_NEAR(engine::Vec2::Distance(h.Hero()->transform().position(), h.Hero()->CurrentHex->Pos()), 0.0f, 1e-4f);
    // The hero's new neighbours are lit, his own cell is not.
    EXPECT_TRUE(h.Cell(At(0, 10))->IsViableHex());
    EXPECT_FALSE(h.Cell(At(0, 8))->IsViableHex());
}

TEST(TurnCycle, TapsOutsideTheViableCellsOrOutsideTheHeroTurnAreIgnored) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 16)}}});
    h.TapCell(At(0, 10)); // two cells away
    h.Step(5);
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, At(0, 6));
    // Without Defend the hero's own cell does nothing.
    h.TapCell(At(0, 6));
    h.Step(5);
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
    // A second tap while the hop animates is ignored.
    h.TapCell(At(0, 8));
    h.Step(2);
    ASSERT_EQ(h.Gm()->State, GameState::PlayerExecute);
    h.TapCell(At(1, 9));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, At(0, 8));
}

TEST(TurnCycle, MonstersInPositionStrikeAndShootAndEveryBlowCostsOneHeart) {
    GameHarness h;
    // The hero hops up next to a Minotaur (adjacent only after the hop, so he does not strike it,
    // and off the line of his lunge) and onto a line three cells from a Skeleton.
    h.Start({.heroCell = At(0, 6),
             .monsters = {{EnemyType::Minotaur, At(1, 9)}, {EnemyType::Skeleton, At(-3, 11)}},
             .hearts = 3,
             .totalHearts = 3});
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    game::BaseEnemy* mino = h.MonsterOn(At(1, 9));
    game::BaseEnemy* skeleton = h.MonsterOn(At(-3, 11));
    ASSERT_NE(mino, nullptr);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_TRUE(mino->InAttackPosition);
    EXPECT_TRUE(skeleton->InAttackPosition);
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 1);
    EXPECT_TRUE(h.Hero()->Health->BeenHit);
    EXPECT_TRUE(h.Hero()->Health->BeenHitThisGame);
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
    // The hearts on the overlay follow: one full, two empty.
    int full = 0, empty = 0;
    for (engine::Transform* t : engine::GameObject::Find("HeartContainer")->transform().children()) {
        if (t->gameObject()->IsDestroyPending()) continue;
        (t->gameObject()->name == "FullHeart" ? full : empty) += 1;
    }
    EXPECT_EQ(full, 1);
    EXPECT_EQ(empty, 2);
}

TEST(TurnCycle, TheHeroDiesInTheMonstersTurn) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(1, 9)}}, .hearts = 1});
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 0);
    EXPECT_EQ(h.Gm()->State, GameState::Defeat);
    EXPECT_EQ(h.Gm()->StateAfterDeath, GameState::PlayerTurn);
}

TEST(TurnCycle, KillingTheLastMonsterStartsFreeWalk) {
    GameHarness h;
    // The Minotaur stands on a common neighbour of the hero's cell and the cell he hops to.
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(1, 7)}}});
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    EXPECT_TRUE(h.LivingMonsters().empty());
    EXPECT_EQ(h.Gm()->Counters.Kills, 1);
    EXPECT_EQ(h.Hero()->Mode, game::PlayerMode::FreeWalk);
    EXPECT_TRUE(h.Hud()->Feather->activeSelf());
    const std::vector<GameState> cycle{GameState::PlayerTurn,   GameState::PlayerExecute, GameState::AfterPlayer,
                                       GameState::ChoosingSkill, GameState::EnemyTurn,    GameState::PlayerTurn};
    EXPECT_EQ(StatesOnly(h), cycle);
    // The dead monster leaves its cell at once and its figure after its death animation.
    EXPECT_EQ(h.Cell(At(1, 7))->Occupant(), nullptr);
    EXPECT_TRUE(h.Cell(At(1, 7))->Walkable);
    h.RunFor(3.2f);
    EXPECT_EQ(engine::GameObject::Find("Minotaur"), nullptr);
}

} // namespace
