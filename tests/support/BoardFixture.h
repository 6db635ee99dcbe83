#pragma once
// The board as collider objects: 79 playable cells and the 34 border cells around them, each a
// flat-topped hexagon of apothem 0.5 on the cell layer, under one root object.
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/physics/PolygonCollider2D.h"

namespace valkyn::test {

struct BoardCell {
    int id = 0; // 1..79 for playable cells, 0 for border cells
    int column = 0;
    int halfRow = 0;
    engine::Vec2 position;
    engine::GameObject* object = nullptr;
    engine::PolygonCollider2D* collider = nullptr;
    bool playable() const { return id > 0; }
};

class BoardFixture {
public:
    static constexpr int CELL_LAYER = 11;
    static constexpr int MONSTER_LAYER = 10;
    static constexpr int CELL_MASK = 1 << CELL_LAYER;
    static constexpr int MONSTER_MASK = 1 << MONSTER_LAYER;

    // Builds the cells now; needs a live engine.
    BoardFixture();

    static bool IsPlayable(int column, int halfRow);
    static engine::Vec2 Position(int column, int halfRow);
    // Flat-topped hexagon of apothem 0.5 around the origin, counter-clockwise.
    static std::vector<engine::Vec2> HexPoints();
    // (column, halfRow) steps to the six neighbours, counter-clockwise from "up".
    static const std::vector<std::pair<int, int>>& Steps();

    engine::GameObject* root() const { return _root; }
    const std::vector<BoardCell>& cells() const { return _cells; }
    // The playable or border cell at the position, or nullptr.
    const BoardCell* Find(int column, int halfRow) const;
    const BoardCell& Cell(int id) const;

    // A monster: a box collider of 0.6 x 0.6 on the monster layer, standing on the cell.
    engine::GameObject* AddMonster(int column, int halfRow, const std::string& name = "Monster");

private:
    engine::GameObject* _root = nullptr;
    std::vector<BoardCell> _cells;
};

} // namespace valkyn::test
