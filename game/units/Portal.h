#pragma once
// The portal of levels 15 and up: the hero who ends his turn in it ends the run in triumph.
#include "engine/Prefab.h"
#include "game/units/FieldItem.h"

namespace game {

class Portal : public FieldItem {
public:
    engine::Prefab PortalEffect;

    // A unit was pushed into the portal.
    void PortalExplosion();

protected:
    void Awake() override;
};

} // namespace game
