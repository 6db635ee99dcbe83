/*
 * Takes blows and heals for the hero's hearts. A blow first meets the shield, which swallows it
 * whole while it stands; otherwise it costs a heart, sets off the block or death animation, and
 * then goes out to listeners and to the class's pushback. Turn events end what lasts a limited
 * time: the shield falls as the hero's turn begins and vengeance lapses after it. WarnPlayer must
 * come before the blow, since its cell gives the block animation its direction.
 */
#include "game/units/Health.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "game/board/Hex.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/turn/GameManager.h"
#include "game/units/ClassAbilities.h"
#include "game/units/Player.h"

namespace game {

void Health::Awake() {
    _playerTurnToken = GameManager::PlayerTurnEvent.Subscribe([this] { ToggleShield(false, 1); });
    _afterTurnToken = GameManager::PlayerAfterTurnEvent.Subscribe([this] { VengeanceMode = false; });
    // Reset on each state change, so several blows within one state set off a single death
    // animation.
    _changeStateToken = GameManager::ChangeStateEvent.Subscribe([this] { _diedThisTurn = false; });
    if (ShieldObject) ShieldObject->SetActive(Shielding);
}

void Health::Start() { HeartsChangedEvent.Invoke(); }

void Health::OnDestroy() {
    GameManager::PlayerTurnEvent.Unsubscribe(_playerTurnToken);
    GameManager::PlayerAfterTurnEvent.Unsubscribe(_afterTurnToken);
    GameManager::ChangeStateEvent.Unsubscribe(_changeStateToken);
}

Player* Health::GetPlayer() { return gameObject()->GetComponent<Player>(); }

void Health::ToggleShield(bool on, int totalDamageToBlock) {
    Shielding = on;
    if (ShieldObject) ShieldObject->SetActive(on);
    _damageTakenByShield = 0;
    _damageToBlock = totalDamageToBlock;
}

void Health::WarnPlayer(Hex* hex) {
    _currentWarnedHex = hex;
    Player* player = GetPlayer();
    if (player && player->CurrentHex && hex) player->ChangeDirection(player->CurrentHex->Pos(), hex->Pos());
}

void Health::TakeDamage(Hex* enemyHexForPushback, bool countAsHit) {
    if (Shielding) {
        _damageTakenByShield += 1;
        // With 2 blows to block, the first makes the count 1 and the shield stays; the second
        // makes it 2 and drops the shield, but is itself still absorbed.
        if (_damageTakenByShield >= _damageToBlock) ToggleShield(false, 1);
        BlowTaken.Invoke(true);
        return;
    }
    Helpers::Vibrate();
    Player* player = GetPlayer();
    if (player && player->HasSkill(SkillType::Vengeance)) VengeanceMode = true;
    if (countAsHit) {
        BeenHit = true;
        BeenHitThisGame = true;
    }
    CurrentHealth = std::max(0, CurrentHealth - 1);
    HeartsChangedEvent.Invoke();
    if (CurrentHealth > 0) {
        if (player && player->CurrentHex && _currentWarnedHex)
            player->SetTrigger(BaseUnit::ChooseAnimDirection(player->CurrentHex->Pos(), _currentWarnedHex->Pos(),
                                                             PlayerAnimType::Block));
    } else if (!_diedThisTurn) {
        _diedThisTurn = true;
        if (player) player->SetTrigger("Die");
    }
    BlowTaken.Invoke(false);
    // A monster's blow that landed (a bomb names no cell): the forest warrior's wind answers it.
    if (enemyHexForPushback && player && player->ClassAbilities) player->ClassAbilities->ForestWarriorPushback(enemyHexForPushback);
}

void Health::Heal(int amount) {
    CurrentHealth = std::min(TotalHealth, CurrentHealth + amount);
    HeartsChangedEvent.Invoke();
    Player* player = GetPlayer();
    if (player && player->CurrentHex) player->SpawnTaggedObjectAtSelf(player->CurrentHex->Pos(), PoolTags::HEAL_EFFECT);
}

void Health::CheckCleanse() {
    // The mode goes off before the heal, so further deaths bring nothing until another heart is
    // lost. With a limit of 2, a third answer does not come.
    if (VengeanceMode && _vengeanceLimit > 0) {
        VengeanceMode = false;
        _vengeanceLimit -= 1;
        Heal(1);
    }
}

} // namespace game
