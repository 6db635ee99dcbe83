/*
 * Turns the layout's cells and border into lookup tables once, so that rule queries become index
 * reads. The constructor fills a coordinate table, derives each place's six steps from it, then
 * the neighbour lists from the steps. Line follows the steps and Within spreads through the
 * neighbour lists, while IndexAtPosition and DirectionOf turn world vectors into the indices those
 * tables use.
 */
#include "game/board/Board.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace game {

namespace {

// The coordinate window that holds the board and its border.
constexpr int COLUMN_OFFSET = BoardLayout::MAX_COLUMN + 1;
constexpr int COLUMNS = 2 * COLUMN_OFFSET + 1;
constexpr int HALF_ROW_OFFSET = 2;
constexpr int HALF_ROWS = BoardLayout::MAX_HALF_ROW + 2 * HALF_ROW_OFFSET + 1;

int Slot(int column, int halfRow) {
    const int c = column + COLUMN_OFFSET, h = halfRow + HALF_ROW_OFFSET;
    // Both axes need checking: half-row 23 in column 0 would give h = 25 and land in column 1's
    // slots.
    if (c < 0 || c >= COLUMNS || h < 0 || h >= HALF_ROWS) return Board::NONE;
    return c * HALF_ROWS + h;
}

// One decimal, halves to even, as a whole number of tenths.
int Tenths(float v) {
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // In double the product with ten is exact, so a value just beside a half is not rounded onto
    // it first.
    const double r = std::nearbyint(static_cast<double>(v) * 10.0);
    std::fesetround(old);
    return static_cast<int>(r);
}

// The six directions rounded to one decimal, as the rules give them.
constexpr std::array<std::array<int, 2>, Board::DIRECTIONS> ROUNDED{{{0, 10}, {0, -10}, {9, 5}, {9, -5}, {-9, 5}, {-9, -5}}};

} // namespace

const Board& Board::Standard() {
    static const Board board(BoardLayout::Cells(), BoardLayout::Border());
    return board;
}

Board::Board(const std::vector<BoardCellPlace>& cells, const std::vector<BoardCellPlace>& border)
    : _byCoordinate(static_cast<size_t>(COLUMNS * HALF_ROWS), NONE) {
    _places = cells;
    _places.insert(_places.end(), border.begin(), border.end());
    // The coordinate table must be complete before the next loop, since IndexAt reads it for
    // places later in the list.
    for (int i = 0; i < PlaceCount(); ++i)
        if (const int slot = Slot(Place(i).column, Place(i).halfRow); slot != NONE) _byCoordinate[static_cast<size_t>(slot)] = i;
    _steps.resize(_places.size());
    _neighbours.resize(_places.size());
    for (int i = 0; i < PlaceCount(); ++i) {
        const BoardCellPlace& p = Place(i);
        for (int d = 0; d < DIRECTIONS; ++d)
            _steps[static_cast<size_t>(i)][static_cast<size_t>(d)] = IndexAt(p.column + STEPS[d][0], p.halfRow + STEPS[d][1]);
        std::vector<int>& n = _neighbours[static_cast<size_t>(i)];
        for (int d = 0; d < DIRECTIONS; ++d)
            if (const int s = Step(i, d); s != NONE && !IsBorder(s)) n.push_back(s);
        // Playable cells are numbered by id, so index order is id order.
        std::sort(n.begin(), n.end());
        // Put in after the sort so that the cell stays ahead of neighbours with lower ids; Within
        // relies on this to list it first.
        if (!IsBorder(i)) n.insert(n.begin(), i);
    }
}

int Board::IndexAt(int column, int halfRow) const {
    const int slot = Slot(column, halfRow);
    return slot == NONE ? NONE : _byCoordinate[static_cast<size_t>(slot)];
}

int Board::IndexAtPosition(engine::Vec2 position) const {
    const double column = std::round(position.x / (std::sqrt(3.0) / 2.0));
    const double halfRow = std::round(position.y * 2.0 + 10.0);
    // Converting a huge or non-finite double to int is undefined, so such points leave here.
    if (!std::isfinite(column) || !std::isfinite(halfRow) || std::abs(column) > 100.0 || std::abs(halfRow) > 100.0) return NONE;
    const int index = IndexAt(static_cast<int>(column), static_cast<int>(halfRow));
    if (index == NONE || engine::Vec2::Distance(Place(index).position, position) > 0.1f) return NONE;
    return index;
}

std::optional<int> Board::DirectionOf(engine::Vec2 direction) {
    const engine::Vec2 d = direction.Normalized();
    // For example (1.732, 1) normalises to about (0.866, 0.5), giving 9 and 5, which is direction
    // 2.
    const int rx = Tenths(d.x), ry = Tenths(d.y);
    for (int k = 0; k < DIRECTIONS; ++k)
        if (rx == ROUNDED[k][0] && ry == ROUNDED[k][1]) return k;
    return std::nullopt;
}

std::vector<int> Board::Within(int index, int rings) const {
    std::vector<int> out;
    std::vector<bool> seen(_places.size(), false);
    auto add = [&](int at) {
        if (!seen[static_cast<size_t>(at)]) {
            seen[static_cast<size_t>(at)] = true;
            out.push_back(at);
        }
    };
    for (int n : Neighbours(index)) add(n);
    // Each ring walks the neighbours of every place reached so far, in the order reached.
    for (int expansion = 1; expansion < std::clamp(rings, 1, MOST_RINGS); ++expansion) {
        // The count is fixed before the list grows; otherwise one expansion would run on across
        // the board. The direct neighbours are ring one, so three rings take two expansions.
        const size_t reached = out.size();
        for (size_t i = 0; i < reached; ++i)
            for (int n : Neighbours(out[i])) add(n);
    }
    return out;
}

std::vector<int> Board::Line(int index, int direction, int first, int last) const {
    std::vector<int> out;
    int at = index;
    // Step indexes by its argument, so the walk must stop once it is NONE.
    for (int step = 1; step <= last && at != NONE; ++step) {
        at = Step(at, direction);
        if (at != NONE && step >= first) out.push_back(at);
    }
    return out;
}

} // namespace game
