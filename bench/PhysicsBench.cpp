// Collider queries on the full board (79 playable and 34 border cells), as the game asks them:
// the cells next to a cell, and the cells along a line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PolygonCollider2D.h"

namespace {

using engine::Vec2;

// Bit 11 matches the layer BuildBoard gives each cell; change the two together, or the queries
// find nothing.
constexpr int CELL_MASK = 1 << 11;

// Cells sit only where column and halfRow have an even sum. Column c holds 11 - |c| cells: column
// 0 runs from 0 to 20 in steps of 2, which is 11, and column 4 from 4 to 16, which is 7. In all 11
// + 2 * (10 + 9 + 8 + 7) = 79.
bool OnBoard(int column, int halfRow) {
    int c = std::abs(column);
    return c <= 4 && (column + halfRow) % 2 == 0 && c <= halfRow && halfRow <= 20 - c;
}

// Puts neighbouring centres one unit apart: a step of {1, 1} moves by (0.866, 0.5), and {0, 2} by
// (0, 1). Cell (0, 10) lies at the origin.
Vec2 CellPosition(int column, int halfRow) {
    return {static_cast<float>(column * std::sqrt(3.0) / 2.0), static_cast<float>((halfRow - 10) * 0.5)};
}

// Builds the board's cell colliders and returns the playable cells' centres.
std::vector<Vec2> BuildBoard() {
    // The corner radius, about 0.577, for a hexagon whose edges lie 0.5 from its centre, so
    // neighbours one unit apart share an edge without gap or overlap.
    const double r = 0.5 / std::cos(std::numbers::pi / 6.0);
    std::vector<Vec2> hex;
    for (int k = 0; k < 6; ++k)
        hex.push_back({static_cast<float>(r * std::cos(k * std::numbers::pi / 3.0)),
                       static_cast<float>(r * std::sin(k * std::numbers::pi / 3.0))});
    // The six neighbours as column and halfRow offsets.
    const int steps[6][2] = {{0, 2}, {-1, 1}, {-1, -1}, {0, -2}, {1, -1}, {1, 1}};
    std::vector<Vec2> centres;
    engine::GameObject* root = engine::GameObject::Create("Board");
    int cells = 0;
    // Both ranges reach one cell past the playable board, to take in the border ring.
    for (int h = -2; h <= 22; ++h)
        for (int c = -5; c <= 5; ++c) {
            // Comparing with zero also works for negative sums, where the remainder is -1.
            if ((c + h) % 2 != 0) continue;
            bool playable = OnBoard(c, h);
            bool border = false;
            // Also true for playable cells, which does no harm: it only decides whether a cell off
            // the board is kept.
            for (auto& s : steps) border = border || OnBoard(c + s[0], h + s[1]);
            if (!playable && !border) continue;
            engine::GameObject* cell = engine::GameObject::Create("Cell", &root->transform());
            cell->layer = 11;
            cell->transform().SetLocalPosition(CellPosition(c, h));
            cell->AddComponent<engine::PolygonCollider2D>(hex);
            ++cells;
            if (playable) centres.push_back(CellPosition(c, h));
        }
    // 79 playable and 34 border cells; a different total would make figures incomparable between
    // runs.
    if (cells != 113) throw std::logic_error("the benchmark board should have 113 cells");
    return centres;
}

void BM_OverlapCircleAllRadiusOne(benchmark::State& state) {
    engine::Engine engine;
    std::vector<Vec2> centres = BuildBoard();
    size_t i = 0, found = 0;
    for (auto _ : state) {
        // The circle reaches the cell itself and its six neighbours. The next nearest cells have
        // their closest corner about 1.15 away, outside it.
        auto hits = engine::Physics2D::OverlapCircleAll(centres[i], 1.0f, CELL_MASK);
        found += hits.size();
        benchmark::DoNotOptimize(hits.data());
        i = (i + 1) % centres.size();
    }
    state.counters["hits/query"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OverlapCircleAllRadiusOne);

void BM_RaycastAllLengthFive(benchmark::State& state) {
    engine::Engine engine;
    std::vector<Vec2> centres = BuildBoard();
    // Unit vectors towards the six neighbours, so a ray of length 5 ends at the centre of the
    // fifth cell along, unless the board ends sooner.
    const Vec2 directions[6] = {{0, 1}, {-0.8660254f, 0.5f}, {-0.8660254f, -0.5f}, {0, -1}, {0.8660254f, -0.5f}, {0.8660254f, 0.5f}};
    size_t i = 0, found = 0;
    for (auto _ : state) {
        // 79 and 6 share no factor, so 474 iterations pair every cell with every direction once.
        auto hits = engine::Physics2D::RaycastAll(centres[i % centres.size()], directions[i % 6], 5.0f, CELL_MASK);
        found += hits.size();
        benchmark::DoNotOptimize(hits.data());
        ++i;
    }
    state.counters["hits/query"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastAllLengthFive);

// The first query of a frame in which something moved (a tween, say) checks every collider's
// transform version before it can answer.
void BM_OverlapCircleAllAfterAMove(benchmark::State& state) {
    engine::Engine engine;
    std::vector<Vec2> centres = BuildBoard();
    // Has no collider and is no parent of the cells, so moving it leaves the query's answer
    // unchanged.
    engine::GameObject* mover = engine::GameObject::Create("Tweened sprite");
    size_t i = 0;
    for (auto _ : state) {
        // The position differs from the previous iteration's, so each query follows a real move.
        // The move itself is timed too.
        mover->transform().SetLocalPosition({static_cast<float>(i % 7), 0.0f});
        auto hits = engine::Physics2D::OverlapCircleAll(centres[i % centres.size()], 1.0f, CELL_MASK);
        benchmark::DoNotOptimize(hits.data());
        ++i;
    }
}
BENCHMARK(BM_OverlapCircleAllAfterAMove);

} // namespace
