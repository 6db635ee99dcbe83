/*
 * Handles the hero's move in FreeWalk mode in two steps. Update accepts a tap, stores the cell and
 * starts the animation; the animation's Teleport event then moves the hero and ends the turn. The
 * chosen cell is carried between them in _selectedHex.
 */
#include "game/units/Freewalk.h"

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Transform.h"
#include "game/board/Hex.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/misc/Sounds.h"
#include "game/turn/GameManager.h"
#include "game/units/Player.h"

namespace game {

namespace {
constexpr int GOAL_HEX_ID = 75;
}

void Freewalk::Awake() { _player = gameObject()->GetComponent<Player>(); }

void Freewalk::Start() {
    if (auto* animator = gameObject()->GetComponent<engine::Animator>())
        animator->RegisterEvent("Teleport", [this] { Teleport(); }, this);
}

void Freewalk::Update() {
    GameManager* gm = GameManager::Instance.Get();
    if (!gm || !_player || _player->Mode != PlayerMode::FreeWalk || gm->State != GameState::PlayerTurn) return;
    if (!engine::Input::GetMouseButtonUp(0) || Helpers::IsOverUi()) return;
    Hex* hex = nullptr;
    // Border cells are outside the board: never a place to walk to.
    if (!_player->Common.GetPointerHex(hex) || !hex || !hex->Walkable || hex->BorderHex) return;
    // Facing is set before the trigger, while CurrentHex is still the cell being left.
    if (_player->CurrentHex) _player->ChangeDirection(_player->CurrentHex->Pos(), hex->Pos());
    _selectedHex = hex;
    _player->SetTrigger("Teleport");
    // Leaving PlayerTurn makes Update ignore further taps until the teleport is done.
    gm->UpdateState(GameState::PlayerExecute);
}

void Freewalk::Teleport() {
    Hex* target = _selectedHex;
    if (!_player || !target) return;
    // Cleared at once, so a repeated animation event finds no target and returns.
    _selectedHex = nullptr;
    Sounds::Play(TeleportClip);
    // The departure flash has to come before SetNewPosition, which replaces CurrentHex.
    if (_player->CurrentHex) _player->SpawnTaggedObjectAtSelf(_player->CurrentHex->Pos(), PoolTags::LIGHTNING_LAND);
    // The exit has its own light; a flash there would cover it.
    if (target->HexId != GOAL_HEX_ID) _player->SpawnTaggedObjectAtSelf(target->Pos(), PoolTags::LIGHTNING_LAND);
    _player->transform().SetPosition(target->Pos());
    // The transform and the board bookkeeping are separate, so both are set; the sprite order is
    // then computed from the new height.
    _player->SetNewPosition(target);
    if (GameManager* gm = GameManager::Instance.Get()) gm->UpdateState(GameState::AfterPlayer);
}

} // namespace game
