#include "game/units/Tome.h"

#include "engine/GameObject.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/SpriteRenderer.h"
#include "game/board/Hex.h"
#include "game/misc/PoolTags.h"
#include "game/turn/GameManager.h"
#include "game/units/Player.h"

namespace game {

void Tome::Awake() {
    FieldItemType = game::FieldItemType::Tome;
    // The collider is needed before Start: the first hero turn switches it off so that taps
    // reach the cell below. The sorting waits for Start, which applies it once.
    Collider = gameObject()->GetComponent<engine::BoxCollider2D>();
}

void Tome::Start() {
    const auto renderers = gameObject()->GetComponentsInChildren<engine::SpriteRenderer>(true);
    SpriteRenderers.assign(renderers.begin(), renderers.end());
    FieldItemInit();
}

void Tome::OnEnable() {
    if (_listening) return;
    _afterTurnToken = GameManager::PlayerAfterTurnEvent.Subscribe([this] { OnPlayerAfterTurn(); });
    _listening = true;
}

void Tome::OnDisable() {
    if (!_listening) return;
    GameManager::PlayerAfterTurnEvent.Unsubscribe(_afterTurnToken);
    _listening = false;
}

void Tome::OnPlayerAfterTurn() {
    if (!_player) _player = Player::Instance.Get();
    if (!_player || !CurrentHex || CurrentHex != _player->CurrentHex) return;
    SpawnTaggedObjectAtSelf(CurrentHex->Pos(), PoolTags::TOME_ACTIVATOR_EFFECT);
    _player->HoldingTome = true;
    Player::HoldingTomeEvent.Invoke();
    // The hero stands on the cell now: it stays his.
    CurrentHex = nullptr;
    if (game::GameManager* gm = game::GameManager::Instance.Get(); gm && gm->LevelTome.Get() == this) gm->LevelTome = nullptr;
    gameObject()->SetActive(false);
}

} // namespace game
