/*
 * Raises ManaChangedEvent at start and on every AlterMana call, even when the clamp leaves the
 * amount unchanged.
 */
#include "game/units/Mana.h"

#include <algorithm>


namespace game {

void Mana::Start() { ManaChangedEvent.Invoke(); }

void Mana::AlterMana(int alterAmount) {
    CurrentMana = std::min(TotalMana, std::max(0, CurrentMana + alterAmount));
    ManaChangedEvent.Invoke();
}

} // namespace game
