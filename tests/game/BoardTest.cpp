#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/GameObject.h"
#include "game/board/BoardLayout.h"
#include "game/board/Hex.h"
#include "game/misc/Helpers.h"
#include "game/turn/GameManager.h"
#include "tests/support/GameHarness.h"

namespace {

using game::Helpers;
using game::Hex;
using valkyn::test::GameHarness;
using valkyn::test::GameSetup;

std::set<int> Ids(const std::vector<Hex*>& hexes) {
    std::set<int> out;
    for (Hex* h : hexes) out.insert(h->HexId);
    return out;
}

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
        EXPECT_NEAR(hex->Pos().x, cell["x"].get<float>(), 1e-4);
        EXPECT_NEAR(hex->Pos().y, cell["y"].get<float>(), 1e-4);
        std::set<int> expected;
        for (int n : cell["neighbors"]) expected.insert(n);
        std::set<int> found = Ids(hex->Neighbors);
        // A cell's own collider lies inside its circle, so it is its own neighbour.
        EXPECT_TRUE(found.count(hex->HexId)) << hex->HexId;
        found.erase(hex->HexId);
        EXPECT_EQ(found, expected) << "cell " << hex->HexId;
    }
    std::vector<Hex*> border;
    for (Hex* hex : AllHexes())
        if (hex->BorderHex) border.push_back(hex);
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
    EXPECT_EQ(Ids(h.Cell(5)->Neighbors), (std::set<int>{1, 2, 3, 5, 8, 9, 13}));
}

TEST(Board, StepInADirection) {
    GameHarness h;
    h.Build({});
    Hex* start = h.Cell(5);
    const float s = std::sqrt(3.0f) / 2.0f;
    struct Case {
        engine::Vec2 direction;
        int column, halfRow; // expected cell relative to cell 5 at (0, 2)
    };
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
    const std::vector<std::pair<int, size_t>> sizes{{0, 7}, {1, 7}, {2, 19}, {3, 37}, {4, 61}};
    for (auto [power, size] : sizes) EXPECT_EQ(Helpers::GatherCircularHexes(centre, power).size(), size) << power;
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

} // namespace
