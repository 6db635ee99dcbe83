/*
 * Sets the item kind, then runs the shared item setup.
 */
#include "game/units/PowerRune.h"

namespace game {

void PowerRune::Awake() {
    FieldItemType = game::FieldItemType::Rune;
    FieldItemInit();
}

} // namespace game
