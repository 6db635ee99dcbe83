/*
 * Generates the board from a parity rule and a range rule on (column, half-row) instead of a
 * stored list. The playable and border lists are built on first use and then shared.
 */
#include "game/board/BoardLayout.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

namespace game {

namespace {
const std::pair<int, int> STEPS[] = {{0, 2}, {0, -2}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
}

// Column c holds 11 - |c| cells, so the total is 11 + 2 * (10 + 9 + 8 + 7) = 79.
bool BoardLayout::IsPlayable(int column, int halfRow) {
    const int c = std::abs(column);
    return c <= MAX_COLUMN && (column + halfRow) % 2 == 0 && c <= halfRow && halfRow <= MAX_HALF_ROW - c;
}

// Half-row 10 is at y = 0. A step of (1, 1) moves by (0.866, 0.5), a length of 1.
engine::Vec2 BoardLayout::Position(int column, int halfRow) {
    return {static_cast<float>(column * std::sqrt(3.0) / 2.0), static_cast<float>((halfRow - 10) * 0.5)};
}

const std::vector<BoardCellPlace>& BoardLayout::Cells() {
    static const std::vector<BoardCellPlace> cells = [] {
        std::vector<BoardCellPlace> out;
        // The loop order sets the ids: (0, 0) is 1, (-1, 1) is 2 and (1, 1) is 3.
        for (int h = 0; h <= MAX_HALF_ROW; ++h)
            for (int c = -MAX_COLUMN; c <= MAX_COLUMN; ++c)
                if (IsPlayable(c, h)) out.push_back({static_cast<int>(out.size()) + 1, c, h, Position(c, h)});
        return out;
    }();
    return cells;
}

const std::vector<BoardCellPlace>& BoardLayout::Border() {
    static const std::vector<BoardCellPlace> border = [] {
        std::vector<BoardCellPlace> out;
        // A step spans at most one column and two half-rows, so this margin reaches every border
        // cell.
        for (int h = -2; h <= MAX_HALF_ROW + 2; ++h)
            for (int c = -MAX_COLUMN - 1; c <= MAX_COLUMN + 1; ++c) {
                if (((c + h) % 2 + 2) % 2 != 0 || IsPlayable(c, h)) continue;
                bool touches = false;
                for (auto [dc, dh] : STEPS) touches = touches || IsPlayable(c + dc, h + dh);
                if (touches) out.push_back({0, c, h, Position(c, h)});
            }
        return out;
    }();
    return border;
}

std::vector<engine::Vec2> BoardLayout::HexagonPoints() {
    // From apothem to corner radius: 0.5 / cos 30° is about 0.577.
    const double r = APOTHEM / std::cos(std::numbers::pi / 6.0);
    std::vector<engine::Vec2> pts;
    for (int k = 0; k < 6; ++k)
        pts.push_back({static_cast<float>(r * std::cos(k * std::numbers::pi / 3.0)),
                       static_cast<float>(r * std::sin(k * std::numbers::pi / 3.0))});
    return pts;
}

} // namespace game
