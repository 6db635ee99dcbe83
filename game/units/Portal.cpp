/*
 * Sets the item kind that the bash reads to keep the portal in place, and spawns the explosion
 * effect on its cell.
 */
#include "game/units/Portal.h"

#include "engine/GameObject.h"
#include "game/board/Hex.h"

namespace game {

void Portal::Awake() {
    FieldItemType = game::FieldItemType::Portal;
    FieldItemInit();
}

void Portal::PortalExplosion() {
    if (!PortalEffect || !CurrentHex) return;
    engine::Instantiate(PortalEffect, CurrentHex->Pos());
}

} // namespace game
