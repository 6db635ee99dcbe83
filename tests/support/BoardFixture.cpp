/*
 * Builds a hexagon board out of collider objects from a grid of columns and half-rows, in which a
 * cell exists only where the two add up to an even number. The constructor walks that grid twice,
 * playable cells first and border cells second. That order puts the cell with a given id at index
 * id - 1, which Cell relies on.
 */
#include "tests/support/BoardFixture.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

#include "engine/physics/BoxCollider2D.h"

namespace valkyn::test {

using engine::GameObject;
using engine::Vec2;

namespace {
constexpr int MAX_COLUMN = 4;
constexpr int MAX_HALF_ROW = 20;
} // namespace

bool BoardFixture::IsPlayable(int column, int halfRow) {
    int c = std::abs(column);
    // Column 0 holds half-rows 0 to 20, 11 cells, and each column further out holds one fewer,
    // down to 7 in column 4: 11 + 2 * (10 + 9 + 8 + 7) = 79.
    return c <= MAX_COLUMN && (column + halfRow) % 2 == 0 && c <= halfRow && halfRow <= MAX_HALF_ROW - c;
}

Vec2 BoardFixture::Position(int column, int halfRow) {
    // Half-row 10 lies at height 0. Each of the six steps moves the centre by exactly 1, twice the
    // apothem, so neighbours share an edge.
    return {static_cast<float>(column * std::sqrt(3.0) / 2.0), static_cast<float>((halfRow - 10) * 0.5)};
}

std::vector<Vec2> BoardFixture::HexPoints() {
    // The distance from centre to corner, about 0.577.
    const double r = 0.5 / std::cos(std::numbers::pi / 6.0);
    std::vector<Vec2> pts;
    for (int k = 0; k < 6; ++k)
        pts.push_back({static_cast<float>(r * std::cos(k * std::numbers::pi / 3.0)), static_cast<float>(r * std::sin(k * std::numbers::pi / 3.0))});
    return pts;
}

const std::vector<std::pair<int, int>>& BoardFixture::Steps() {
    static const std::vector<std::pair<int, int>> steps{{0, 2}, {-1, 1}, {-1, -1}, {0, -2}, {1, -1}, {1, 1}};
    return steps;
}

BoardFixture::BoardFixture() {
    _root = GameObject::Create("Board");
    auto add = [&](int id, int column, int halfRow) {
        BoardCell cell;
        cell.id = id;
        cell.column = column;
        cell.halfRow = halfRow;
        cell.position = Position(column, halfRow);
        std::string name = id > 0 ? "Cell " + std::to_string(id)
                                  : "Border " + std::to_string(column) + "," + std::to_string(halfRow);
        cell.object = GameObject::Create(name, &_root->transform());
        cell.object->layer = CELL_LAYER;
        cell.object->transform().SetLocalPosition(cell.position);
        cell.collider = cell.object->AddComponent<engine::PolygonCollider2D>(HexPoints());
        _cells.push_back(cell);
    };
    // Ids run by half-row from the bottom, then by column from the left.
    int id = 0;
    // Cell 1 is at (0, 0), cell 2 at (-1, 1) and cell 3 at (1, 1).
    for (int h = 0; h <= MAX_HALF_ROW; ++h)
        for (int c = -MAX_COLUMN; c <= MAX_COLUMN; ++c)
            if (IsPlayable(c, h)) add(++id, c, h);
    // Border cells: every free position next to a playable cell, in the same order.
    for (int h = -2; h <= MAX_HALF_ROW + 2; ++h)
        for (int c = -MAX_COLUMN - 1; c <= MAX_COLUMN + 1; ++c) {
            if ((c + h) % 2 != 0 || IsPlayable(c, h)) continue;
            bool touches = false;
            for (auto [dc, dh] : Steps()) touches = touches || IsPlayable(c + dc, h + dh);
            if (touches) add(0, c, h);
        }
}

const BoardCell* BoardFixture::Find(int column, int halfRow) const {
    for (const BoardCell& c : _cells)
        if (c.column == column && c.halfRow == halfRow) return &c;
    return nullptr;
}

const BoardCell& BoardFixture::Cell(int id) const {
    // Border cells follow the playable ones with id 0, so the last test refuses 80 and up.
    if (id < 1 || id > static_cast<int>(_cells.size()) || _cells[id - 1].id != id)
        throw std::out_of_range("no playable cell " + std::to_string(id));
    return _cells[id - 1];
}

GameObject* BoardFixture::AddMonster(int column, int halfRow, const std::string& name) {
    GameObject* monster = GameObject::Create(name);
    monster->layer = MONSTER_LAYER;
    monster->transform().SetPosition(Position(column, halfRow));
    monster->AddComponent<engine::BoxCollider2D>(Vec2{0.6f, 0.6f});
    return monster;
}

} // namespace valkyn::test
