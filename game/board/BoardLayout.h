#pragma once
// Where the board's cells stand: 79 playable cells in 9 columns and 21 half-rows, flat-topped,
// neighbour centres 1.0 apart, ringed by border cells.
#include <vector>

#include "engine/Math.h"

namespace game {

struct BoardCellPlace {
    int id = 0; // 1..79; 0 for a border cell
    int column = 0;
    int halfRow = 0;
    engine::Vec2 position;
};

class BoardLayout {
public:
    static constexpr int MAX_COLUMN = 4;
    static constexpr int MAX_HALF_ROW = 20;
    static constexpr int CELL_COUNT = 79;
    // A cell's collider is a flat-topped hexagon with this apothem.
    static constexpr float APOTHEM = 0.5f;

    static bool IsPlayable(int column, int halfRow);
    static engine::Vec2 Position(int column, int halfRow);
    // Playable cells by id (index 0 is cell 1).
    static const std::vector<BoardCellPlace>& Cells();
    // Every free position next to a playable cell, bottom row first, left to right.
    static const std::vector<BoardCellPlace>& Border();
    // The hexagon's corners around its centre.
    static std::vector<engine::Vec2> HexagonPoints();
};

} // namespace game
