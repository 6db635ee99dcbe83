#pragma once
// Turns the pointer into the board cell (and monster) under it, and carries the three
// board-wide highlight events.
#include "engine/Event.h"
#include "engine/Math.h"
#include "game/turn/EventTriggerType.h"
#include "game/turn/HexAndItem.h"
#include "game/misc/Session.h"

namespace game {

class Hex;

class Common {
public:
    static inline SessionState<engine::Event<bool>> RemoveViableEvent{"Common::RemoveViableEvent"};
    static inline SessionState<engine::Event<>> RemoveAttackableEvent{"Common::RemoveAttackableEvent"};
    static inline SessionState<engine::Event<int>> PrepareHexEvent{"Common::PrepareHexEvent"};

    // ResetViables with an id of 1 also clears the threats; PrepareHex marks the cell with the id.
    void TriggerEvent(EventTriggerType type, int hexId);
    // The cell under the pointer when the hero may act on it now (a first tap in the two-tap
    // mode only marks the cell and answers false).
    bool GetPointerHex(Hex*& hex);
    HexAndItem GetHexAndItem();
    bool NeedToPrepare(const Hex* hex) const;

    // The world point under the pointer, through the main camera.
    static bool PointerWorld(engine::Vec2& world);
};

} // namespace game
