/*
 * Carries out a leap from the tap to the strikes that follow it. Commit notes the monsters around
 * the hero and works out the lunge while he still stands on his old cell, then starts the jump;
 * Land moves him on the board, applies the landing skills and hands over to NormalMode::AfterMove,
 * which ends the turn as after a hop. The lunge's hits come from NormalMode's animation events, so
 * both components share the lunge list and the Lunging flag. The turn-start handler carries a
 * swift leap over to the next turn.
 */
#include "game/units/Leap.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/misc/Sounds.h"
#include "game/turn/GameManager.h"
#include "game/units/Lunge.h"
#include "game/units/Mana.h"
#include "game/units/NormalMode.h"
#include "game/units/Player.h"
#include "game/units/ShieldBash.h"

namespace game {

void Leap::Awake() {
    _player = gameObject()->GetComponent<Player>();
    _playerTurnToken = GameManager::PlayerTurnEvent.Subscribe([this] {
        Leaping = false;
        // The turn a swift leap bought has no leap, and buys no second free turn.
        SwiftLeapExtraTurn = SwiftLeapActivated;
        // Cleared after the copy. The first turn start after a swift leap turns the extra-turn
        // flag on; the one after that finds nothing pending and turns it off.
        SwiftLeapActivated = false;
    });
}

void Leap::OnDestroy() { GameManager::PlayerTurnEvent.Unsubscribe(_playerTurnToken); }

// The radius is 2 with no skill and 5 with all three improvements.
int Leap::CalculateLeapPower() const {
    int power = 2;
    for (SkillType s : {SkillType::ImprovedLeap, SkillType::ImprovedLeap2, SkillType::ImprovedLeap3})
        if (_player && _player->HasSkill(s)) power += 1;
    return power;
}

std::vector<Hex*> Leap::GatherLeapableHexes() const {
    std::vector<Hex*> out;
    Hex* from = _player ? _player->CurrentHex : nullptr;
    if (!from) return out;
    const auto& near = from->Neighbors;
    // The circle is filtered against the adjacent cells, because a leap has to go beyond the first
    // ring.
    for (Hex* h : Helpers::GatherCircularHexes(from, CalculateLeapPower()))
        if (std::find(near.begin(), near.end(), h) == near.end()) out.push_back(h);
    return out;
}

std::vector<Hex*> Leap::LeapTargets() const {
    std::vector<Hex*> out;
    if (!_player) return out;
    const bool crushing = _player->HasSkill(SkillType::CrushingLeap);
    const MapManager* map = MapManager::Instance.Get();
    const GameManager* gm = GameManager::Instance.Get();
    // A crushing leap may land on any grass, but never on the exit while it is locked: landing
    // there would win a level whose kills are not made.
    const Hex* lockedGoal = map && map->GoalLocked && gm ? gm->GoalHex.Get() : nullptr;
    for (Hex* h : GatherLeapableHexes())
        if (h != lockedGoal && (h->Walkable || (crushing && h->HexType == HexType::Grass))) out.push_back(h);
    return out;
}

void Leap::Update() {
    if (!_player) return;
    if (Hex* hex = _player->TappedTarget(PlayerMode::Leap, false)) Commit(hex);
}

void Leap::Commit(Hex* target) {
    GameManager* gm = GameManager::Instance.Get();
    // Set before the lunge check, which passes it on to the achievement helper.
    Leaping = true;
    if (_player->Mana) _player->Mana->AlterMana(-1);
    gm->UpdateState(GameState::PlayerExecute);
    NormalMode* normal = _player->NormalMode;
    normal->SurroundingEnemies.clear();
    // AfterMove strikes just the monsters found both here and around the landing cell, so this
    // must be taken before the hero's position changes.
    for (BaseEnemy* e : _player->GetSurroundingEnemies()) normal->SurroundingEnemies.emplace_back(e);
    normal->PositionBefore = _player->CurrentHex->Pos();
    _player->ChangeDirection(_player->CurrentHex->Pos(), target->Pos());
    Lunge* lunge = _player->Lunge;
    lunge->Lunging = false;
    lunge->CheckLungeTarget(target);
    if (!lunge->LungeEnemies.empty()) {
        lunge->Lunging = true;
        // One animation covers the whole list, however many monsters the lunge takes; its hit
        // event strikes them together.
        const PlayerAnimType type = _player->HasSkill(SkillType::SweepingLunge) ? PlayerAnimType::Slash : PlayerAnimType::Attack;
        _player->SetTrigger(BaseUnit::ChooseAnimDirection(_player->CurrentHex->Pos(), target->Pos(), type));
    }
    if (_player->HasSkill(SkillType::SwiftLeap)) {
        SwiftLeapActivated = true;
        // The extra turn start the swift leap buys must not advance the bash's cooldown.
        if (_player->ShieldBash) _player->ShieldBash->TurnsSinceBash -= 1;
    }
    PerformLeap(target);
}

void Leap::PerformLeap(Hex* targetHex) {
    Sounds::Play(_player->JumpSound);
    // The hero keeps his old cell on the board until he lands.
    engine::Ref<Leap> self(this);
    engine::Tweens::DOJump(_player->transform(), targetHex->Pos(), JUMP_HEIGHT, 1, JUMP_DURATION)
        .SetEase(engine::Ease::Linear)
        .OnComplete([self, targetHex] {
            if (Leap* leap = self.Get()) leap->StartRoutine(leap->Land(targetHex));
        });
}

engine::Routine Leap::Land(Hex* target) {
    // Looked up before the hero takes the cell, because afterwards the occupant would be the hero
    // and the monster could not be found through it.
    BaseEnemy* crushed = CrushingLeapEnemy(target);
    engine::Ref<BaseEnemy> crushedRef(crushed);
    _player->SetNewPosition(target);
    _player->SpawnTaggedObjectAtSelf(target->Pos(), PoolTags::LEAP_LAND_EFFECT);
    // Needs the new position: it stuns around CurrentHex, which is the landing cell from here on.
    Thunderclap();
    if (BaseEnemy* enemy = crushedRef.Get()) CrushingLeap(target, enemy);
    const bool crushing = _player->HasSkill(SkillType::CrushingLeap);
    const float push = _player->ShieldBash ? _player->ShieldBash->Duration : 0.3f;
    // With the crushing skill the wait covers the push of the neighbours, even when nobody was
    // crushed: a push of 0.3 gives 0.4 seconds before the strikes, against 0.2 without the skill.
    co_await engine::Wait{crushing ? push + 0.1f : 0.2f};
    _player->NormalMode->AfterMove();
}

void Leap::Thunderclap() {
    if (!_player->HasSkill(SkillType::Thunderclap) || !_player->CurrentHex) return;
    for (Hex* h : _player->CurrentHex->Neighbors) {
        // Border cells carry no grass.
        if (!h->GrassSprite || h->BorderHex) continue;
        if (engine::GameObject* flash = _player->SpawnTaggedObjectAtSelf(h->Pos(), PoolTags::LIGHTNING_LAND))
            flash->transform().SetLocalScale({0.5f, 0.5f});
        if (auto* enemy = dynamic_cast<BaseEnemy*>(h->Occupant()); enemy && !enemy->Dead) enemy->Stun(true);
    }
}

BaseEnemy* Leap::CrushingLeapEnemy(Hex* targetHex) const {
    if (!_player->HasSkill(SkillType::CrushingLeap) || !targetHex) return nullptr;
    auto* enemy = dynamic_cast<BaseEnemy*>(targetHex->Occupant());
    return enemy && !enemy->Dead ? enemy : nullptr;
}

void Leap::CrushingLeap(Hex* targetHex, BaseEnemy* enemy) {
    enemy->GetHit(false, true, false);
    // The death cleared the cell: the hero takes it again.
    _player->SetNewPosition(targetHex);
    if (engine::GameObject* flash = _player->SpawnTaggedObjectAtSelf(targetHex->Pos(), PoolTags::LIGHTNING_LAND))
        flash->transform().SetLocalScale({0.5f, 0.5f});
    for (Hex* h : targetHex->Neighbors) {
        // The push runs outwards from the landing cell, one cell for each neighbour.
        if (_player->ShieldBash) _player->ShieldBash->PushUnitsInDirection(targetHex, h, 1);
        if (engine::GameObject* wind = _player->SpawnTaggedObjectAtSelf(h->Pos(), PoolTags::WIND_CIRCLE_EFFECT))
            wind->transform().SetLocalScale({0.3f, 0.3f});
    }
}

} // namespace game
