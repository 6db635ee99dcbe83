#pragma once
// The board as a value: every place (the 79 playable cells and the border ring) with its id,
// its (column, half-row) and its position, and the grid facts the rules ask for — neighbours,
// the step in a direction, the straight lines, distances — worked out from the coordinates
// instead of from colliders. Places are numbered 0.. : the playable cells by id (index = id - 1),
// then the border in the layout's order, which is also the order the cells are built in.
#include <array>
#include <optional>
#include <vector>

#include "engine/Math.h"
#include "game/board/BoardLayout.h"

namespace game {

class Board {
public:
    static constexpr int NONE = -1;
    static constexpr int DIRECTIONS = 6;
    // The widest ring count the rules ask for: the spear's throw with all three improvements.
    static constexpr int MOST_RINGS = 6;
    // The six steps as (column, half-row) offsets, in the order of Hex::AcceptableDirections:
    // up, down, up-right, down-right, up-left, down-left.
    static constexpr std::array<std::array<int, 2>, DIRECTIONS> STEPS{{{0, 2}, {0, -2}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};

    // The game's one board, built once from the layout; it never changes.
    static const Board& Standard();

    explicit Board(const std::vector<BoardCellPlace>& cells, const std::vector<BoardCellPlace>& border);

    int PlaceCount() const { return static_cast<int>(_places.size()); }
    const BoardCellPlace& Place(int index) const { return _places[static_cast<size_t>(index)]; }
    bool IsBorder(int index) const { return _places[static_cast<size_t>(index)].id == 0; }
    // The place at (column, half-row), or NONE off the board and its border.
    int IndexAt(int column, int halfRow) const;
    // The place whose centre is nearest to the point, when it lies within a tenth of a unit.
    int IndexAtPosition(engine::Vec2 position) const;

    // The direction index (0..5) of a vector whose normalised coordinates, rounded to one
    // decimal with halves to even, equal one of the six steps' rounded to one decimal (as
    // Hex::AcceptableDirections lists them); none for any other vector.
    static std::optional<int> DirectionOf(engine::Vec2 direction);
    // The place one step away, border included, or NONE past the border.
    int Step(int index, int direction) const { return _steps[static_cast<size_t>(index)][static_cast<size_t>(direction)]; }
    // A playable cell's neighbours as a cell lists them: itself first, then the playable
    // neighbours by id. A border place lists only its playable neighbours, by id.
    const std::vector<int>& Neighbours(int index) const { return _neighbours[static_cast<size_t>(index)]; }
    // The places from `first` to `last` steps away along one direction (border included), nearest
    // first, ending early past the border.
    std::vector<int> Line(int index, int direction, int first, int last) const;
    float Distance(int a, int b) const { return engine::Vec2::Distance(Place(a).position, Place(b).position); }
    // Every playable place within `rings` steps (at least one, at most MOST_RINGS), the place first,
    // then in the order first reached through the neighbour lists, ring after ring.
    std::vector<int> Within(int index, int rings) const;

private:
    std::vector<BoardCellPlace> _places;
    std::vector<int> _byCoordinate; // (column + 5) * 25 + halfRow + 2, or NONE
    std::vector<std::array<int, DIRECTIONS>> _steps;
    std::vector<std::vector<int>> _neighbours;
};

} // namespace game
