#pragma once
// The resource that pays for the hero's abilities.
#include "engine/Component.h"

namespace game {

class Mana : public engine::Component {
public:
    int TotalMana = 2;
    int CurrentMana = 2;

    // Adds (or takes away) mana, kept within 0 and TotalMana.
    void AlterMana(int alterAmount);

protected:
    void Start() override;
};

} // namespace game
