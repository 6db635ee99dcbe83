/*
 * Finds what lies under the pointer and raises the board's shared events. A pick runs from screen
 * to world position to collider, then to a hex or an enemy by tag. In fat-finger mode a reachable
 * hex has to be prepared first, so the pick raises PrepareHex and reports no hit.
 */
#include "game/turn/Common.h"

#include <algorithm>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Settings.h"
#include "game/units/Player.h"

namespace game {

void Common::TriggerEvent(EventTriggerType type, int hexId) {
    switch (type) {
    // For this event the number is a flag and not a hex: 1 passes true, anything else false.
    case EventTriggerType::ResetViables: RemoveViableEvent.Invoke(hexId == 1); break;
    case EventTriggerType::ResetAttackables: RemoveAttackableEvent.Invoke(); break;
    case EventTriggerType::PrepareHex: PrepareHexEvent.Invoke(hexId); break;
    }
}

// Without a main camera it returns false and leaves world unchanged, so the result must be tested
// before world is used.
bool Common::PointerWorld(engine::Vec2& world) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return false;
    world = cam->ScreenToWorldPoint(engine::Input::mousePosition());
    return true;
}

namespace {
engine::GameObject* PickUnderPointer() {
    engine::Vec2 world;
    if (!Common::PointerWorld(world)) return nullptr;
    engine::Collider2D* hit = engine::Physics2D::OverlapPoint(world);
    return hit ? hit->gameObject() : nullptr;
}
} // namespace

bool Common::GetPointerHex(Hex*& hex) {
    hex = nullptr;
    engine::GameObject* hit = PickUnderPointer();
    if (!hit || !hit->CompareTag(Hex::TAG)) return false;
    hex = hit->GetComponent<Hex>();
    if (!hex) return false;
    // With hex 7 viable but not prepared, this raises PrepareHex with 7 and returns false, though
    // hex stays set. Once its Prepared flag is set, the same tap returns true.
    if (NeedToPrepare(hex)) {
        TriggerEvent(EventTriggerType::PrepareHex, hex->HexId);
        return false;
    }
    return true;
}

HexAndItem Common::GetHexAndItem() {
    HexAndItem result;
    engine::GameObject* hit = PickUnderPointer();
    if (!hit) return result;
    if (hit->CompareTag(BaseEnemy::TAG)) {
        auto* enemy = hit->GetComponent<BaseEnemy>();
        if (!enemy) return result;
        result.FieldItem = enemy;
        // A tap on an enemy counts as a tap on the hex it stands on.
        result.Hex = enemy->CurrentHex;
    } else if (hit->CompareTag(Hex::TAG)) {
        result.Hex = hit->GetComponent<Hex>();
    } else {
        return result;
    }
    // An enemy without a hex gives a blank result, so FieldItem is not left set on its own.
    if (!result.Hex) return HexAndItem{};
    result.Found = true;
    if (NeedToPrepare(result.Hex)) {
        TriggerEvent(EventTriggerType::PrepareHex, result.Hex->HexId);
        // Hex and FieldItem stay filled here, so callers have to test Found and not the pointers.
        result.Found = false;
    }
    return result;
}

// True only for an unprepared hex among the player's viable ones while the mode is on. Other hexes
// go straight through, as does every hex when there is no player.
bool Common::NeedToPrepare(const Hex* hex) const {
    if (!hex || !Settings::FatFingerMode() || hex->Prepared) return false;
    Player* player = Player::Instance.Get();
    if (!player) return false;
    const auto& viable = player->ViableHexes;
    return std::find(viable.begin(), viable.end(), hex) != viable.end();
}

} // namespace game
