#include "game/units/Mana.h"

#include <algorithm>

#include "game/ui/GameMenu.h"

namespace game {

void Mana::Start() {
    if (GameMenu* menu = GameMenu::Instance.Get()) menu->UpdateMana();
}

void Mana::AlterMana(int alterAmount) {
    CurrentMana = std::min(TotalMana, std::max(0, CurrentMana + alterAmount));
    if (GameMenu* menu = GameMenu::Instance.Get()) menu->UpdateMana();
}

} // namespace game
