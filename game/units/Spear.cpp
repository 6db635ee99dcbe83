/*
 * Manages a spear lying on a cell. It is switched on and off instead of being destroyed, so
 * Instance and the turn subscription follow its active state.
 */
#include "game/units/Spear.h"

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "game/board/Hex.h"
#include "game/turn/GameManager.h"
#include "game/units/Player.h"
#include "game/units/Throw.h"

namespace game {

void Spear::Awake() {
    FieldItemType = game::FieldItemType::Spear;
    FieldItemInit();
}

void Spear::OnEnable() {
    Instance = this;
    // The flag keeps one subscription at a time; a second would overwrite the token and leave the
    // first handler attached.
    if (!_subscribed) {
        _playerTurnToken = GameManager::PlayerTurnEvent.Subscribe([this] { OnPlayerTurn(); });
        _subscribed = true;
    }
}

void Spear::OnDisable() {
    if (Instance.Get() == this) Instance = nullptr;
    if (_subscribed) {
        GameManager::PlayerTurnEvent.Unsubscribe(_playerTurnToken);
        _subscribed = false;
    }
}

void Spear::LayOn(Hex* hex) {
    if (!hex) return;
    transform().SetPosition(hex->Pos());
    if (!gameObject()->activeSelf()) gameObject()->SetActive(true);
    // Never the cell's occupant: units stand on a lying spear.
    CurrentHex = hex;
    hex->HasSpear = true;
    SetSortingLayer();
}

void Spear::TakeAway() {
    // The cell's mark goes first, while CurrentHex still names the cell.
    if (CurrentHex) CurrentHex->HasSpear = false;
    CurrentHex = nullptr;
    gameObject()->SetActive(false);
}

// The hero picks the spear up only if he starts his turn on its cell. TakeAway comes last because
// disabling the spear also drops this subscription.
void Spear::OnPlayerTurn() {
    Player* player = Player::Instance.Get();
    if (!player || !CurrentHex || player->CurrentHex != CurrentHex) return;
    if (player->Throw) player->Throw->PickupSpear();
    TakeAway();
}

} // namespace game
