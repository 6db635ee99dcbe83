#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <map>
#include <stdexcept>
#include <vector>

#include "engine/GameObject.h"
#include "game/board/BoardLayout.h"
#include "game/board/Hex.h"
#include "game/content/UnitAnimations.h"
#include "engine/physics/BoxCollider2D.h"
#include "game/enemies/Minotaur.h"
#include "game/enemies/Skeleton.h"
#include "game/scenes/GameScene.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/Player.h"
#include "game/units/Throw.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::GameState;
using game::Hex;
using valkyn::test::GameHarness;
using valkyn::test::GameSetup;

int At(int c, int h) { return GameHarness::CellAt(c, h); }

std::vector<int> PathIds(const game::BaseEnemy* e) {
    std::vector<int> ids;
    for (Hex* h : e->Path) ids.push_back(h->HexId);
    return ids;
}

// Steps between two cells over walkable grass (the goal may be occupied), by breadth-first search.
int GrassSteps(Hex* from, Hex* to) {
    std::map<Hex*, int> dist{{from, 0}};
    std::deque<Hex*> queue{from};
    while (!queue.empty()) {
        Hex* c = queue.front();
        queue.pop_front();
        if (c == to) return dist[c];
        for (Hex* n : c->Neighbors)
            if (!dist.count(n) && n->HexType == game::HexType::Grass && (n->Walkable || n == to)) {
                dist[n] = dist[c] + 1;
                queue.push_back(n);
            }
    }
    return -1;
}

TEST(MinotaurRoute, StraightUpTheColumn) {
    GameHarness h;
    h.Build({.heroCell = At(0, 14), .monsters = {{EnemyType::Minotaur, At(0, 6)}}});
    auto* mino = static_cast<game::Minotaur*>(h.MonsterOn(At(0, 6)));
    mino->FindPath();
    EXPECT_EQ(PathIds(mino), (std::vector<int>{At(0, 8), At(0, 10), At(0, 12), At(0, 14)}));
}

// Around a wall of lava the route is a shortest one, and the same on every run of the same board.
TEST(MinotaurRoute, ShortestAroundLavaAndDeterministic) {
    const std::vector<int> wall{At(-2, 10), At(-1, 11), At(0, 10), At(1, 11), At(2, 10), At(-1, 9), At(1, 9)};
    std::vector<int> first;
    for (int run = 0; run < 3; ++run) {
        GameHarness h;
        h.Build({.heroCell = At(0, 14), .monsters = {{EnemyType::Minotaur, At(0, 6)}}, .lava = wall,
                 .seed = static_cast<uint64_t>(run + 7)});
        auto* mino = static_cast<game::Minotaur*>(h.MonsterOn(At(0, 6)));
        mino->FindPath();
        std::vector<int> path = PathIds(mino);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.back(), At(0, 14));
        EXPECT_EQ(static_cast<int>(path.size()), GrassSteps(mino->CurrentHex, h.Cell(At(0, 14))));
        for (int id : path) EXPECT_NE(h.Cell(id)->HexType, game::HexType::Lava);
        // Consecutive cells are neighbours.
        Hex* prev = mino->CurrentHex;
        for (int id : path) {
            Hex* c = h.Cell(id);
            EXPECT_NE(std::find(prev->Neighbors.begin(), prev->Neighbors.end(), c), prev->Neighbors.end());
            prev = c;
        }
        EXPECT_TRUE(mino->GrassPathToPlayer());
        if (run == 0) first = path;
        else EXPECT_EQ(path, first) << "run " << run;
    }
}

// Equally short routes are told apart by the node choice: a later open entry replaces the
// choice only with an F no higher and an H strictly lower. From cell 1 to cell 52, picking the
// lowest F alone would go 5, 13, 17, 21, 30, 39, 43, 52, and lowest F with ties to the lower H
// 5, 13, 17, 21, 25, 34, 43, 52.
TEST(MinotaurRoute, NodeChoiceDecidesBetweenEqualRoutes) {
    const std::vector<std::pair<int, std::vector<int>>> cases{
        {52, {5, 13, 22, 31, 35, 39, 43, 52}},
        {55, {5, 13, 22, 31, 36, 41, 46, 55}},
        {61, {5, 13, 22, 31, 40, 44, 48, 52, 61}},
    };
    for (const auto& [hero, expected] : cases) {
        GameHarness h;
        h.Build({.heroCell = hero, .monsters = {{EnemyType::Minotaur, 1}}});
        auto* mino = static_cast<game::Minotaur*>(h.MonsterOn(1));
        mino->FindPath();
        EXPECT_EQ(PathIds(mino), expected) << "hero on " << hero;
    }
}

TEST(MinotaurRoute, WalledOffItStaysOrTakesAFreeNeighbour) {
    GameHarness h;
    // Lava all round the Minotaur: no route and no free neighbour. It stays and still reports.
    const int home = At(0, 16);
    std::vector<int> lava;
    for (int id : {At(0, 18), At(0, 14), At(1, 17), At(1, 15), At(-1, 17), At(-1, 15)}) lava.push_back(id);
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, home}}, .lava = lava});
    auto* mino = static_cast<game::Minotaur*>(h.MonsterOn(home));
    EXPECT_FALSE(mino->GrassPathToPlayer());
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    EXPECT_EQ(mino->CurrentHex->HexId, home);
    EXPECT_EQ(h.Gm()->EnemiesFinished(), 1);
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
}

TEST(MinotaurRoute, TheFirstToPlanTakesTheCell) {
    GameHarness h;
    // Both want the cell below them, (0, 12)... the first (in creation order) gets it.
    h.Build({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(-1, 13)}, {EnemyType::Minotaur, At(1, 13)}}});
    h.BeginFirstTurn();
    auto monsters = h.LivingMonsters();
    ASSERT_TRUE(h.PlayTurn(At(-1, 5)));
    EXPECT_NE(monsters[0]->CurrentHex, monsters[1]->CurrentHex);
    EXPECT_NE(monsters[0]->CurrentHex->HexId, At(-1, 13));
    EXPECT_NE(monsters[1]->CurrentHex->HexId, At(1, 13));
}

TEST(SkeletonPlan, ShootsAlongAClearLineAndMovesWhenAMonsterStandsInIt) {
    GameHarness h;
    // The hero lands on (0, 8); the Skeleton waits three cells up the column, a Minotaur between.
    h.Build({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 12)}, {EnemyType::Skeleton, At(0, 14)}}});
    h.Hero()->Throw->HoldingSpear = false;
    h.BeginFirstTurn();
    auto* skeleton = static_cast<game::Skeleton*>(h.MonsterOn(At(0, 14)));
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    EXPECT_FALSE(skeleton->InAttackPosition);
    EXPECT_NE(skeleton->CurrentHex->HexId, At(0, 14));
    // The Minotaur planned first and stepped next to the hero; its figure still stood in the line
    // when the Skeleton looked, so nobody struck this turn.
    EXPECT_EQ(h.MonsterOn(At(0, 10)), h.LivingMonsters()[0]);
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 2);
    EXPECT_NEAR(engine::Vec2::Distance(skeleton->transform().position(), skeleton->CurrentHex->Pos()), 0.0f, 1e-4f);
}

TEST(SkeletonPlan, NextToTheHeroItShoots) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Skeleton, At(1, 9)}}});
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    auto* skeleton = static_cast<game::Skeleton*>(h.MonsterOn(At(1, 9)));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_TRUE(skeleton->InAttackPosition);
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 1);
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
}

TEST(SkeletonPlan, PrefersAFiringCellAboutThreeFromTheHero) {
    GameHarness h;
    // From (1, 11), off the hero's lines, two neighbours lie on the column above the hero at
    // (0, 6): (0, 12), 3 away, and (0, 10), 2 away.
    h.Build({.heroCell = At(0, 6), .monsters = {{EnemyType::Skeleton, At(1, 11)}}});
    auto* skeleton = static_cast<game::Skeleton*>(h.MonsterOn(At(1, 11)));
    skeleton->FindPath();
    ASSERT_EQ(skeleton->Path.size(), 1u);
    Hex* step = skeleton->Path[0];
    const float d = engine::Vec2::Distance(step->Pos(), h.Hero()->CurrentHex->Pos());
    const auto& firing = h.Hero()->EnemyAttackHexs.at(EnemyType::Skeleton);
    EXPECT_NE(std::find(firing.begin(), firing.end(), step), firing.end());
    // Among its free neighbours on the hero's lines, one lies about 3 away; that one is chosen.
    bool nearerExists = false;
    for (Hex* n : skeleton->CurrentHex->Neighbors)
        if (n->Walkable && std::find(firing.begin(), firing.end(), n) != firing.end() &&
            engine::Vec2::Distance(n->Pos(), h.Hero()->CurrentHex->Pos()) < 2.8f)
            nearerExists = true;
    EXPECT_TRUE(nearerExists) << "the case needs a nearer firing cell to choose against";
    EXPECT_GT(d, 2.8f);
    EXPECT_LT(d, 3.2f);
    EXPECT_EQ(step->HexId, At(0, 12));
}

TEST(SkeletonPlan, WithNoFiringCellReachableItTakesAFreeNeighbour) {
    // Every cell on the hero's lines is lava, so there is no grass cell to shoot from.
    std::vector<int> lava;
    {
        GameHarness h;
        h.Build({.heroCell = At(0, 6), .monsters = {{EnemyType::Skeleton, At(3, 17)}}});
        for (Hex* c : h.Hero()->EnemyAttackHexs.at(EnemyType::Skeleton)) lava.push_back(c->HexId);
    }
    GameHarness h2;
    // The hero is walled in too; with Defend he passes the turn on his own cell.
    h2.Build({.heroCell = At(0, 6), .monsters = {{EnemyType::Skeleton, At(3, 17)}}, .lava = lava,
              .skills = {game::SkillType::Defend}});
    auto* skeleton = static_cast<game::Skeleton*>(h2.MonsterOn(At(3, 17)));
    skeleton->FindPath();
    EXPECT_TRUE(skeleton->Path.empty());
    h2.BeginFirstTurn();
    ASSERT_TRUE(h2.PlayTurn(At(0, 6)));
    EXPECT_NE(skeleton->CurrentHex->HexId, At(3, 17));
    EXPECT_EQ(h2.Gm()->State, GameState::PlayerTurn);
}

// A Minotaur whose strike fails: the failure is logged and the monster counts as finished.
class BrokenMinotaur : public game::Minotaur {
public:
    void Attack() override { throw std::runtime_error("the axe broke"); }
};

TEST(EnemyFailure, AFailingMoveIsLoggedAndCountedAsFinished) {
    GameHarness h;
    h.Build({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 16)}}});
    static const engine::Prefab broken{"BrokenMinotaur", [](engine::GameObject& root) {
        root.tag = game::BaseEnemy::TAG;
        root.layer = 10;
        root.AddComponent<engine::BoxCollider2D>(engine::Vec2{0.6f, 0.6f});
        root.AddComponent<BrokenMinotaur>();
    }};
    h.AddMonster(broken, At(1, 9));
    h.Step(1);
    h.BeginFirstTurn();
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    EXPECT_TRUE(h.LogContains("Something failed while executing enemy turn. Error: the axe broke"));
    EXPECT_EQ(h.Gm()->EnemiesFinished(), 2);
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);
    EXPECT_EQ(h.Hero()->Health->CurrentHealth, 2);
}

TEST(EnemyFailure, AMonsterKilledDuringItsOwnMoveStillEndsTheTurn) {
    GameHarness h;
    h.Build({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 16)}}});
    h.BeginFirstTurn();
    game::BaseEnemy* mino = h.MonsterOn(At(0, 16));
    ASSERT_NE(mino, nullptr);
    h.TapCell(At(0, 8));
    ASSERT_TRUE(h.RunUntil([&] { return h.Gm()->State == GameState::EnemyExecute; }, 300));
    // Killed outright mid-step: its own end of move never comes.
    mino->GetHit(true, true, false);
    EXPECT_TRUE(h.RunUntil([&] { return h.Gm()->State == GameState::PlayerTurn; }, 300));
}

} // namespace

namespace {

// The patterns by board geometry: the ring, and the straight lines from two to five steps out.
std::set<int> Line(int column, int halfRow, int from, int to) {
    const std::pair<int, int> steps[] = {{0, 2}, {0, -2}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    std::set<int> out;
    for (auto [dc, dh] : steps)
        for (int k = from; k <= to; ++k)
            if (game::BoardLayout::IsPlayable(column + k * dc, halfRow + k * dh))
                out.insert(GameHarness::CellAt(column + k * dc, halfRow + k * dh));
    return out;
}

std::set<int> Ids(const std::vector<Hex*>& hexes) {
    std::set<int> out;
    for (Hex* h : hexes) out.insert(h->HexId);
    return out;
}

TEST(AttackPatterns, EachKindThreatensItsCells) {
    struct Place {
        int column, halfRow;
    };
    for (Place p : {Place{0, 10}, Place{-3, 5}, Place{0, 0}, Place{2, 16}}) {
        GameHarness h;
        const int cell = At(p.column, p.halfRow);
        // Lava and monsters inside the lines: they must not cut them.
        std::vector<std::pair<EnemyType, int>> monsters{{EnemyType::Minotaur, cell == At(0, 10) ? At(0, 0) : At(0, 10)}};
        std::vector<int> lava;
        if (game::BoardLayout::IsPlayable(p.column + 2, p.halfRow + 2)) lava.push_back(At(p.column + 2, p.halfRow + 2));
        if (game::BoardLayout::IsPlayable(p.column - 3, p.halfRow + 3))
            monsters.push_back({EnemyType::Skeleton, At(p.column - 3, p.halfRow + 3)});
        h.Build({.heroCell = cell, .monsters = monsters, .lava = lava});
        game::Player* hero = h.Hero();
        const std::set<int> ring = Line(p.column, p.halfRow, 1, 1);
        const std::set<int> lines = Line(p.column, p.halfRow, 2, 5);
        std::set<int> skeleton = ring;
        skeleton.insert(lines.begin(), lines.end());
        EXPECT_EQ(Ids(hero->MinotaurAttackHexs()), ring) << cell;
        EXPECT_EQ(Ids(hero->SkeletonAttackHexes()), skeleton) << cell;
        EXPECT_EQ(Ids(hero->DemonAttackHexes()), lines) << cell;
        std::set<int> ork;
        for (const auto& c : game::BoardLayout::Cells()) {
            const int dc = std::abs(c.column - p.column), dh = std::abs(c.halfRow - p.halfRow);
            // Hex steps on this layout: a column step moves one half-row, a row step two.
            const int steps = dc >= dh ? dc : dc + (dh - dc) / 2;
            if (steps <= 3) ork.insert(c.id);
        }
        EXPECT_EQ(Ids(hero->OrkAttackHexes()), ork) << cell;
        EXPECT_EQ(hero->EnemyAttackHexs.at(EnemyType::Skeleton).size(), skeleton.size());
    }
}

} // namespace
