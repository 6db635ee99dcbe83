#pragma once
// The power rune of levels 1 to 14: the hero who ends his turn on it is offered one more skill.
// The turn engine does the rest; the rune itself only stands on its cell.
#include "game/units/FieldItem.h"

namespace game {

class PowerRune : public FieldItem {
protected:
    void Awake() override;
};

} // namespace game
