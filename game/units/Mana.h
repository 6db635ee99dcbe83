#pragma once
// The resource that pays for the hero's abilities.
#include "engine/Component.h"
#include "engine/Event.h"
#include "game/misc/Session.h"

namespace game {

class Mana : public engine::Component {
public:
    int TotalMana = 2;
    int CurrentMana = 2;
    // The hero's mana changed (or was first set): the interface redraws the flasks.
    static inline SessionState<engine::Event<>> ManaChangedEvent{"Mana::ManaChangedEvent"};

    // Adds (or takes away) mana, kept within 0 and TotalMana.
    void AlterMana(int alterAmount);

protected:
    void Start() override;
};

} // namespace game
