/*
 * Checks the hex board from three sides: a shared JSON description, hand-worked cells and numbers,
 * and physics rays cast through the cells' colliders. Each test builds its own scene with
 * GameHarness before it looks up a cell, because the Hex objects exist only in a built scene. The
 * first tests pin down positions, neighbours, single steps and rings. The last one walks over
 * every place and compares the coordinate grid of Board with the live Hex objects, order included,
 * using StepByRay and LinesByRay as the reference answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/GameObject.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "game/board/Board.h"
#include "game/board/BoardLayout.h"
#include "game/board/Hex.h"
#include "game/misc/Constants.h"
#include "game/misc/Helpers.h"
#include "game/turn/GameManager.h"
#include "game/units/Player.h"
#include "tests/support/GameHarness.h"

namespace {

using game::Helpers;
using game::Hex;
using valkyn::test::GameHarness;
using valkyn::test::GameSetup;

// Compares cells without regard to order. Border cells all carry id 0, so however many of them are
// in the list they collapse into a single entry.
std::set<int> Ids(const std::vector<Hex*>& hexes) {
    std::set<int> out;
    for (Hex* h : hexes) out.insert(h->HexId);
    return out;
}

// Returns playable and border cells alike, so callers filter on BorderHex. A scene must have been
// built first, since the holder is used without a null check.
std::vector<Hex*> AllHexes() {
    std::vector<Hex*> out;
    engine::GameObject* holder = engine::GameObject::Find("HexHolder");
    for (Hex* h : holder->GetComponentsInChildren<Hex>()) out.push_back(h);
    return out;
}

TEST(Board, CellsAndNeighboursAgreeWithTheSharedBoard) {
    GameHarness h;
    h.Build({});
    std::ifstream in(std::string(VALKYN_SHARED_DIR) + "/board.json");
    ASSERT_TRUE(in) << "board.json not found";
    nlohmann::json board = nlohmann::json::parse(in);
    ASSERT_EQ(board["cells"].size(), 79u);
    for (const auto& cell : board["cells"]) {
        Hex* hex = h.Cell(cell["id"].get<int>());
        ASSERT_NE(hex, nullptr);
        // The tolerance absorbs rounding between the decimal text of the file and the float
        // positions.
        EXPECT_NEAR(hex->Pos().x, cell["x"].get<float>(), 1e-4);
        EXPECT_NEAR(hex->Pos().y, cell["y"].get<float>(), 1e-4);
        std::set<int> expected;
        for (int n : cell["neighbors"]) expected.insert(n);
        std::set<int> found = Ids(hex->Neighbors);
        // A cell's own collider lies inside its circle, so it is its own neighbour.
        EXPECT_TRUE(found.count(hex->HexId)) << hex->HexId;
        // The file lists only the other cells, so the cell itself is taken out before comparing.
        // This changes the local set, not the Neighbors of the cell.
        found.erase(hex->HexId);
        EXPECT_EQ(found, expected) << "cell " << hex->HexId;
    }
    std::vector<Hex*> border;
    for (Hex* hex : AllHexes())
        if (hex->BorderHex) border.push_back(hex);
    // With the counts equal, finding each listed position among the border cells below is enough
    // to match the two groups, as long as the listed positions differ.
    ASSERT_EQ(border.size(), board["border"].size());
    for (const auto& b : board["border"]) {
        const engine::Vec2 p{b["x"].get<float>(), b["y"].get<float>()};
        EXPECT_TRUE(std::any_of(border.begin(), border.end(), [&](Hex* x) { return engine::Vec2::Distance(x->Pos(), p) < 1e-4f; }))
            << p.x << "," << p.y;
    }
    // Border cells are nobody's neighbour and carry no id.
    for (Hex* hex : AllHexes()) {
        for (Hex* n : hex->Neighbors) EXPECT_FALSE(n->BorderHex);
        if (hex->BorderHex) {
            EXPECT_EQ(hex->HexId, 0);
            EXPECT_EQ(hex->HexType, game::HexType::Border);
        }
    }
    EXPECT_EQ(h.Gm()->GoalHex, h.Cell(75));
    // Cell 5 has all six neighbours on the playable board, and its own id makes the seventh entry.
    EXPECT_EQ(Ids(h.Cell(5)->Neighbors), (std::set<int>{1, 2, 3, 5, 8, 9, 13}));
}

TEST(Board, StepInADirection) {
    GameHarness h;
    h.Build({});
    Hex* start = h.Cell(5);
    // The x part of a unit vector 30 degrees above the horizontal; with y = 0.5 the length is 1,
    // as 0.75 + 0.25 = 1.
    const float s = std::sqrt(3.0f) / 2.0f;
    struct Case {
        engine::Vec2 direction;
        int column, halfRow; // expected cell relative to cell 5 at (0, 2)
    };
    // A step along the column changes the half-row by 2, a diagonal step changes column and
    // half-row by 1 each: from (0, 2), up gives (0, 4) and up-right gives (1, 3). The last case
    // has length 2 and still expects the adjacent cell, so only the angle counts, not the length.
    const std::vector<Case> cases{{{0, 1}, 0, 4},    {{0, -1}, 0, 0},  {{s, 0.5f}, 1, 3},
                                  {{s, -0.5f}, 1, 1}, {{-s, 0.5f}, -1, 3}, {{-s, -0.5f}, -1, 1},
                                  {{2 * s, 1.0f}, 1, 3}};
    for (const Case& c : cases) {
        Hex* next = start->GetHexInDirection(c.direction);
        ASSERT_NE(next, nullptr) << c.direction.x << "," << c.direction.y;
        EXPECT_EQ(next->HexId, GameHarness::CellAt(c.column, c.halfRow));
    }
    // Straight sideways is no step of a flat-topped board.
    EXPECT_EQ(start->GetHexInDirection({1, 0}), nullptr);
    // At 45 degrees this is 15 degrees away from the nearest step, which is already too far to be
    // taken for it.
    EXPECT_EQ(start->GetHexInDirection({1, 1}), nullptr);
    // From the bottom tip downwards lies a border cell, and beyond it nothing.
    Hex* edge = h.Cell(1)->GetHexInDirection({0, -1});
    ASSERT_NE(edge, nullptr);
    EXPECT_TRUE(edge->BorderHex);
    EXPECT_EQ(edge->GetHexInDirection({0, -1}), nullptr);
}

TEST(Board, RingsOfCells) {
    GameHarness h;
    h.Build({});
    Hex* centre = h.Cell(GameHarness::CellAt(0, 10));
    // A full disc of n rings holds 1 + 3n(n + 1) cells: 7, 19, 37 and 61 for n = 1 to 4. Power 0
    // gives the same 7 as power 1, not the centre alone.
    const std::vector<std::pair<int, size_t>> sizes{{0, 7}, {1, 7}, {2, 19}, {3, 37}, {4, 61}};
    for (auto [power, size] : sizes) EXPECT_EQ(Helpers::GatherCircularHexes(centre, power).size(), size) << power;
    // Powers above 5 reach no further than 5 does.
    EXPECT_EQ(Ids(Helpers::GatherCircularHexes(centre, 7)), Ids(Helpers::GatherCircularHexes(centre, 5)));
    EXPECT_GT(Helpers::GatherCircularHexes(centre, 5).size(), 61u);
    // The origin comes first, each cell once, in the order first reached.
    auto ring = Helpers::GatherCircularHexes(h.Cell(1), 2);
    EXPECT_EQ(ring.front(), h.Cell(1));
    EXPECT_EQ(Ids(ring).size(), ring.size());
    // A corner cell has fewer than six other neighbours.
    EXPECT_EQ(h.Cell(1)->Neighbors.size(), 4u);
    EXPECT_FLOAT_EQ(Helpers::GetProjectileSpeed(h.Cell(1), h.Cell(5)), 0.15f);
}

// The answers the colliders give, as the cells worked them out before the board knew its
// coordinates: the grid must give exactly these.
Hex* StepByRay(const Hex* from, engine::Vec2 direction) {
    // Vectors that are no step are turned away before a ray is cast. The board itself decides
    // this, so the ray confirms which cell is reached, not which angles are accepted.
    if (!game::Board::DirectionOf(direction)) return nullptr;
    // Neighbouring centres lie one unit apart, so a ray of length 1 ends at the centre of the next
    // cell. It starts inside the collider of the cell it leaves, which is why that cell is skipped
    // below.
    for (const auto& hit : engine::Physics2D::RaycastAll(from->Pos(), direction.Normalized(), 1.0f, game::Constants::HEX_LAYERMASK)) {
        Hex* h = hit.collider->gameObject()->GetComponent<Hex>();
        if (h && h != from) return h;
    }
    return nullptr;
}

// Collects what lies beyond the adjacent ring in the six directions, in the order first hit. That
// order matters, because the caller compares whole vectors.
std::vector<Hex*> LinesByRay(const Hex* cell) {
    std::vector<Hex*> out;
    std::set<Hex*> seen;
    for (Hex* n : cell->Neighbors) {
        // A cell is in its own neighbour list and would give a zero direction.
        if (n == cell) continue;
        const engine::Vec2 dir = (n->Pos() - cell->Pos()).Normalized();
        // The ray starts one step out and runs four more, so it reaches five steps from the cell.
        for (const auto& hit : engine::Physics2D::RaycastAll(n->Pos(), dir, 4.0f, game::Constants::HEX_LAYERMASK)) {
            Hex* h = hit.collider->gameObject()->GetComponent<Hex>();
            // Adjacent cells are 1 away and the next nearest about 1.73, so 1.5 separates the
            // first ring from everything further out. The set keeps a cell hit by two rays from
            // being listed twice.
            if (h && engine::Vec2::Distance(h->Pos(), cell->Pos()) > 1.5f && seen.insert(h).second) out.push_back(h);
        }
    }
    return out;
}

TEST(Board, GridFactsEqualWhatTheCollidersSayForEveryCellAndDirection) {
    GameHarness h;
    h.Build({});
    const game::Board& board = game::Board::Standard();
    const float s = std::sqrt(3.0f) / 2.0f;
    // The six steps, each a little off its axis both ways, scaled, and vectors that are no step.
    std::vector<engine::Vec2> directions;
    for (engine::Vec2 d : {engine::Vec2{0, 1}, {0, -1}, {s, 0.5f}, {s, -0.5f}, {-s, 0.5f}, {-s, -0.5f}}) {
        directions.push_back(d);
        directions.push_back({d.x * 3.0f, d.y * 3.0f});
        // These offsets turn the vector by a few degrees at most, for example (0, 1) to (0.04,
        // 0.97), about 2.4 degrees.
        directions.push_back({d.x + 0.04f, d.y - 0.03f});
        directions.push_back({d.x - 0.05f, d.y + 0.05f});
    }
    for (engine::Vec2 d : {engine::Vec2{1, 0}, {-1, 0}, {1, 1}, {0.7f, 0.7f}, {0, 0}, {0.3f, -0.95f}}) directions.push_back(d);

    const std::vector<Hex*> cells = AllHexes();
    // Together with the count of distinct indices after the loop, this proves that each place on
    // the board belongs to exactly one Hex.
    ASSERT_EQ(static_cast<int>(cells.size()), board.PlaceCount());
    std::set<int> places;
    for (Hex* cell : cells) {
        SCOPED_TRACE(testing::Message() << "place " << cell->BoardIndex << " (cell " << cell->HexId << ")");
        ASSERT_NE(cell->BoardIndex, game::Board::NONE);
        places.insert(cell->BoardIndex);
        EXPECT_EQ(board.Place(cell->BoardIndex).id, cell->HexId);
        EXPECT_EQ(board.IsBorder(cell->BoardIndex), cell->BorderHex);
        std::vector<int> neighbours;
        for (Hex* n : cell->Neighbors) neighbours.push_back(n->BoardIndex);
        // Compared as vectors: code that walks the neighbours depends on their order, so the grid
        // must list them in the same one.
        EXPECT_EQ(neighbours, board.Neighbours(cell->BoardIndex));
        for (engine::Vec2 d : directions)
            EXPECT_EQ(cell->GetHexInDirection(d), StepByRay(cell, d)) << d.x << "," << d.y;
    }
    EXPECT_EQ(static_cast<int>(places.size()), board.PlaceCount());
    // The rings, in the order the rules reach them.
    for (Hex* cell : cells) {
        if (cell->BorderHex) continue;
        // Goes past 5 so that the upper limit on the power is compared as well.
        for (int power = 0; power <= 6; ++power) {
            std::vector<int> rings;
            for (Hex* h : Helpers::GatherCircularHexes(cell, power)) rings.push_back(h->BoardIndex);
            EXPECT_EQ(board.Within(cell->BoardIndex, power), rings) << "cell " << cell->HexId << ", power " << power;
        }
    }

    game::Player* hero = h.Hero();
    Hex* home = hero->CurrentHex;
    for (Hex* cell : cells) {
        if (cell->BorderHex) continue;
        // Only the reference is switched, which is enough for the pattern to be worked out from
        // this cell without playing a move.
        hero->CurrentHex = cell;
        // Makes the lines be worked out afresh instead of taken from an earlier result.
        cell->LineHexesCached = false;
        // The Demon's pattern is the lines without the border and the adjacent ring.
        std::vector<Hex*> demon = LinesByRay(cell);
        std::erase_if(demon, [cell](Hex* x) {
            return x->BorderHex || std::find(cell->Neighbors.begin(), cell->Neighbors.end(), x) != cell->Neighbors.end();
        });
        EXPECT_EQ(hero->DemonAttackHexes(), demon) << "cell " << cell->HexId;
    }
    // Puts the hero back on the cell he really occupies before the harness is torn down.
    hero->CurrentHex = home;
}

} // namespace
