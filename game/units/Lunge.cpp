/*
 * Picks the monsters a move will stab and leaves them in LungeEnemies, which the hit event later
 * empties. The line runs from the hero's present cell through the landing cell, so the check must
 * come before he moves. A second copy outlasts the strike and is dropped at the start of the
 * hero's next turn.
 */
#include "game/units/Lunge.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/progression/AchievementHelper.h"
#include "game/turn/GameManager.h"
#include "game/units/Player.h"
#include "game/units/Leap.h"
#include "game/units/Throw.h"

namespace game {

void Lunge::Awake() {
    _player = gameObject()->GetComponent<Player>();
    _playerTurnToken = GameManager::PlayerTurnEvent.Subscribe([this] { ClassAbilityLungeTargets.clear(); });
}

void Lunge::OnDestroy() { GameManager::PlayerTurnEvent.Unsubscribe(_playerTurnToken); }

void Lunge::CheckLungeTarget(Hex* target) {
    if (!_player) _player = gameObject()->GetComponent<Player>();
    const bool holdingSpear = _player->Throw && _player->Throw->HoldingSpear;
    if (!holdingSpear && !_player->HasSkill(SkillType::Pummel)) {
        LungeEnemies.clear();
        return;
    }
    const engine::Vec2 direction = target->Pos() - _player->CurrentHex->Pos();
    Hex* first = target->GetHexInDirection(direction);
    if (!first) return;
    std::vector<Hex*> lungeHexes{first};
    auto occupiedByEnemy = [](Hex* h) {
        FieldItem* item = h->Occupant();
        return item && item->FieldItemType == FieldItemType::Enemy;
    };
    // Piercing needs the spear itself and a monster on the first cell; with Pummel alone, or with
    // that cell free, the reach is not extended.
    if (_player->HasSkill(SkillType::PiercingLunge) && occupiedByEnemy(first) && holdingSpear)
        if (Hex* second = first->GetHexInDirection(direction)) lungeHexes.push_back(second);
    // Sweeping adds the cells that touch both the landing cell and the one beyond, whether or not
    // that one holds a monster.
    if (_player->HasSkill(SkillType::SweepingLunge)) {
        for (Hex* n : first->Neighbors)
            // The hex beyond is itself a neighbour of both; taking it twice would strike its
            // monster twice.
            if (n != target && std::find(lungeHexes.begin(), lungeHexes.end(), n) == lungeHexes.end() &&
                std::find(target->Neighbors.begin(), target->Neighbors.end(), n) != target->Neighbors.end())
                lungeHexes.push_back(n);
    }
    LungeEnemies.clear();
    for (Hex* h : lungeHexes) {
        if (!occupiedByEnemy(h)) continue;
        if (auto* enemy = dynamic_cast<BaseEnemy*>(h->Occupant())) LungeEnemies.emplace_back(enemy);
    }
    AchievementHelper::CheckLungeMastery(LungeEnemies, first, _player->Leap && _player->Leap->Leaping);
    ClassAbilityLungeTargets = LungeEnemies;
}

} // namespace game
