// The board's cell colliders answer the game's questions exactly: what is next to a cell, and
// what stands along a line of cells.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "tests/support/BoardFixture.h"
#include "tests/support/Harness.h"

using namespace engine;
using valkyn::test::BoardCell;
using valkyn::test::BoardFixture;

namespace {

// Checks the physics queries on a complete board of hexagonal cells against two independent
// references. BoardFixture builds the cells and finds them by column and half row, while
// board.json lists ids, positions, neighbours and border cells. The first test ties the two
// together, and the others compare circle, ray and point queries with them, down to the order of
// the hits. Neighbouring centres lie 1 apart, which is why radii and distances come in units and
// halves.
nlohmann::json SharedBoard() {
    std::ifstream in(std::string(VALKYN_SHARED_DIR) + "/board.json");
    // Fails with the folder's name instead of letting the parser complain about empty input.
    if (!in) throw std::runtime_error("cannot read board.json from " VALKYN_SHARED_DIR);
    return nlohmann::json::parse(in);
}

std::string Names(const std::vector<Collider2D*>& colliders) {
    std::string out;
    for (Collider2D* c : colliders) out += c->gameObject()->name + "; ";
    return out;
}

// Turns a step in columns and half rows into a world vector. Cell (0, 10) sits at the board's
// origin, so the position of the cell one step away from it is the step itself: (0, 2) reads cell
// (0, 12) and gives one unit up.
Vec2 StepDirection(int dc, int dh) { return BoardFixture::Position(dc, dh + 10); }

class PhysicsBoardTest : public ::testing::Test {
protected:
    // Must be declared before the board: members are built in order and destroyed in reverse, so
    // the board's objects are created in a running engine and the fixture goes first.
    valkyn::test::Harness harness;
    BoardFixture board;
};

TEST_F(PhysicsBoardTest, BuiltBoardMatchesTheSharedBoard) {
    nlohmann::json shared = SharedBoard();
    int playable = 0;
    std::set<std::pair<int, int>> border;
    for (const BoardCell& c : board.cells()) {
        if (c.playable()) {
            ++playable;
            // Ids count from 1 and the array from 0, so cell 5 is entry 4. The id is asserted
            // first because comparing the rest with a wrong entry would tell nothing.
            const auto& s = shared["cells"][c.id - 1];
            ASSERT_EQ(s["id"].get<int>(), c.id);
            EXPECT_EQ(s["column"].get<int>(), c.column) << c.id;
            EXPECT_EQ(s["halfRow"].get<int>(), c.halfRow) << c.id;
            EXPECT_NEAR(s["x"].get<double>(), c.position.x, 1e-5) << c.id;
            EXPECT_NEAR(s["y"].get<double>(), c.position.y, 1e-5) << c.id;
        } else {
            border.insert({c.column, c.halfRow});
        }
    }
    EXPECT_EQ(playable, 79);
    std::set<std::pair<int, int>> sharedBorder;
    for (const auto& b : shared["border"]) sharedBorder.insert({b["column"].get<int>(), b["halfRow"].get<int>()});
    // Pins the size of the reference before the comparison, so two equally short borders cannot
    // pass as a match.
    EXPECT_EQ(sharedBorder.size(), 34u);
    EXPECT_EQ(border, sharedBorder);
}

TEST_F(PhysicsBoardTest, CircleOfRadiusOneMeetsExactlyTheCellAndItsNeighbours) {
    nlohmann::json shared = SharedBoard();
    for (const BoardCell& cell : board.cells()) {
        SCOPED_TRACE(cell.object->name);
        // A neighbour's near edge is 0.5 away and is met. In the next ring the closest point is a
        // corner at about 1.15 (1.73 between centres less a corner radius of 0.58), so it stays
        // out.
        std::vector<Collider2D*> hits = Physics2D::OverlapCircleAll(cell.position, 1.0f, BoardFixture::CELL_MASK);
        ASSERT_FALSE(hits.empty());
        EXPECT_EQ(hits.front(), cell.collider) << "the cell itself is nearest";

        // Find gives null off the board, so cells at the rim expect fewer neighbours.
        std::set<Collider2D*> expected{cell.collider};
        for (auto [dc, dh] : BoardFixture::Steps())
            if (const BoardCell* n = board.Find(cell.column + dc, cell.halfRow + dh)) expected.insert(n->collider);
        EXPECT_EQ(std::set<Collider2D*>(hits.begin(), hits.end()), expected) << Names(hits);
        // The set above would hide a collider reported twice; the count shows it.
        EXPECT_EQ(hits.size(), expected.size()) << "no collider twice";

        if (cell.playable()) {
            std::set<int> neighbourIds, sharedIds;
            // Starts at 1 because hit 0 is the cell itself. Border cells are filtered out, since
            // the shared lists name playable neighbours only.
            for (size_t i = 1; i < hits.size(); ++i)
                for (const BoardCell& c : board.cells())
                    if (c.collider == hits[i] && c.playable()) neighbourIds.insert(c.id);
            for (const auto& id : shared["cells"][cell.id - 1]["neighbors"]) sharedIds.insert(id.get<int>());
            EXPECT_EQ(neighbourIds, sharedIds);
        }
    }
}

TEST_F(PhysicsBoardTest, RayAlongEachStepMeetsTheCellThenTheNeighbourHalfWay) {
    for (const BoardCell& cell : board.cells()) {
        for (auto [dc, dh] : BoardFixture::Steps()) {
            SCOPED_TRACE(cell.object->name + " step " + std::to_string(dc) + "," + std::to_string(dh));
            Vec2 dir = StepDirection(dc, dh);
            std::vector<RaycastHit2D> hits = Physics2D::RaycastAll(cell.position, dir, 1.0f, BoardFixture::CELL_MASK);
            const BoardCell* next = board.Find(cell.column + dc, cell.halfRow + dh);
            // The ray ends at the neighbour's centre, so a third cell is out of reach; where the
            // board ends, the cell itself is the only hit.
            ASSERT_EQ(hits.size(), next ? 2u : 1u);
            EXPECT_EQ(hits[0].collider, cell.collider);
            EXPECT_EQ(hits[0].distance, 0.0f);
            EXPECT_EQ(hits[0].point, cell.position);
            if (!next) continue;
            EXPECT_EQ(hits[1].collider, next->collider);
            // The shared edge lies midway between two centres that are 1 apart.
            EXPECT_NEAR(hits[1].distance, 0.5f, 1e-5f);
            Vec2 mid = cell.position + dir * 0.5f;
            EXPECT_NEAR(hits[1].point.x, mid.x, 1e-5f);
            EXPECT_NEAR(hits[1].point.y, mid.y, 1e-5f);
            EXPECT_NEAR(hits[1].normal.x, -dir.x, 1e-5f) << "the neighbour's edge faces the ray";
            EXPECT_NEAR(hits[1].normal.y, -dir.y, 1e-5f);
        }
    }
}

TEST_F(PhysicsBoardTest, LongRayMeetsTheLineOfCellsNearestFirst) {
    struct Case {
        int column, halfRow, dc, dh;
    };
    // Up the middle column from cell 5, and along the diagonal from the bottom tip to the border.
    for (Case k : {Case{0, 2, 0, 2}, Case{0, 0, 1, 1}}) {
        const BoardCell* start = board.Find(k.column, k.halfRow);
        ASSERT_NE(start, nullptr);
        // The direction is deliberately three units long: distances must still come out in world
        // units. A reach of 5 includes the sixth cell, entered at 4.5, but not a seventh at 5.5.
        std::vector<RaycastHit2D> hits =
            Physics2D::RaycastAll(start->position, StepDirection(k.dc, k.dh) * 3.0f, 5.0f, BoardFixture::CELL_MASK);
        ASSERT_EQ(hits.size(), 6u) << "cells entered at 0, 0.5, 1.5, 2.5, 3.5 and 4.5";
        for (int i = 0; i < 6; ++i) {
            const BoardCell* expected = board.Find(k.column + k.dc * i, k.halfRow + k.dh * i);
            ASSERT_NE(expected, nullptr);
            EXPECT_EQ(hits[i].collider, expected->collider) << i;
            // The start is inside cell 0, hence 0; cell i is entered half a unit before its
            // centre, so cell 3 at 2.5.
            EXPECT_NEAR(hits[i].distance, i == 0 ? 0.0f : i - 0.5f, 1e-5f) << i;
        }
    }
}

TEST_F(PhysicsBoardTest, MonstersAreFoundByLayerNearestFirstThenInCreationOrder) {
    const BoardCell& five = board.Cell(5); // (0, 2)
    GameObject* above = board.AddMonster(0, 4, "above");       // box 0.7 from the centre
    GameObject* left = board.AddMonster(-1, 3, "upper left");   // corner 0.6 away
    GameObject* right = board.AddMonster(1, 1, "lower right");  // corner 0.6 away
    GameObject* far = board.AddMonster(0, 6, "two away");
    GameObject* onCell = board.AddMonster(0, 2, "on the cell");
    auto col = [](GameObject* g) { return g->GetComponent<Collider2D>(); };

    // The monster on the cell was created last but is nearest, at 0. The two corners tie at 0.6
    // and keep their creation order, then comes 0.7. The one two cells away, at 1.7, is outside
    // the circle.
    EXPECT_EQ(Physics2D::OverlapCircleAll(five.position, 1.0f, BoardFixture::MONSTER_MASK),
              (std::vector<Collider2D*>{col(onCell), col(left), col(right), col(above)}));

    std::vector<Collider2D*> both =
        Physics2D::OverlapCircleAll(five.position, 1.0f, BoardFixture::MONSTER_MASK | BoardFixture::CELL_MASK);
    // Seven cells (the cell and its six neighbours) and the four monsters found above.
    ASSERT_EQ(both.size(), 11u);
    EXPECT_EQ(both[0], five.collider) << "at distance 0 the older collider comes first";
    EXPECT_EQ(both[1], col(onCell));
    // A mask of 0 selects no layer; it does not mean "everything".
    EXPECT_TRUE(Physics2D::OverlapCircleAll(five.position, 1.0f, 0).empty());

    std::vector<RaycastHit2D> line = Physics2D::RaycastAll(five.position, {0, 1}, 3.0f, BoardFixture::MONSTER_MASK);
    // The two diagonal monsters stand clear of a ray going straight up. The others lie at 0, 1 -
    // 0.3 = 0.7 and 2 - 0.3 = 1.7, 0.3 being half a monster's box.
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0].collider, col(onCell));
    EXPECT_EQ(line[1].collider, col(above));
    EXPECT_NEAR(line[1].distance, 0.7f, 1e-5f);
    EXPECT_EQ(line[2].collider, col(far));
    EXPECT_NEAR(line[2].distance, 1.7f, 1e-5f);

    // Point queries settle a tie the other way round from the circle query above, where the older
    // collider came first.
    EXPECT_EQ(Physics2D::OverlapPoint(five.position), col(onCell)) << "the newer collider is on top";
    EXPECT_EQ(Physics2D::OverlapPoint(five.position, BoardFixture::CELL_MASK), five.collider);
}

} // namespace
