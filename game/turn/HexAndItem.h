#pragma once
// The result of picking under the pointer: the cell, and the monster when one was hit.

namespace game {

class Hex;
class FieldItem;

struct HexAndItem {
    bool Found = false;
    game::FieldItem* FieldItem = nullptr;
    game::Hex* Hex = nullptr;
};

} // namespace game
