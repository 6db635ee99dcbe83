/*
 * Handles a tap in the normal mode, either a defence or a hop, and the strikes that follow a hop
 * or a leap. The monsters around the hero are noted before he moves; those still beside him
 * afterwards are stabbed one after another. AfterMoveRoutine picks them and starts the first stab,
 * then the clip's two events keep the chain going: one deals the hit, the other calls for the next
 * target or ends the turn. A lunge uses the same events and must be over before the stabs begin.
 */
#include "game/units/NormalMode.h"

#include <algorithm>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Constants.h"
#include "game/misc/Helpers.h"
#include "game/progression/AchievementHelper.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/Lunge.h"
#include "game/units/Player.h"

namespace game {

void NormalMode::Awake() {
    _player = gameObject()->GetComponent<Player>();
    // The counts are handed over before they are reset, so the achievement check gets this turn's
    // numbers.
    _afterTurnToken = GameManager::PlayerAfterTurnEvent.Subscribe([this] {
        AchievementHelper::CheckGodsWork(_lungeKillsThisTurn, _stabKillsThisTurn);
        _lungeKillsThisTurn = 0;
        _stabKillsThisTurn = 0;
    });
    _playerTurnToken = GameManager::PlayerTurnEvent.Subscribe([this] { AttackableTargets.clear(); });
}

void NormalMode::Start() {
    if (auto* animator = gameObject()->GetComponent<engine::Animator>()) {
        animator->RegisterEvent("SpearStraightHit", [this] { SpearStraightHit(); }, this);
        animator->RegisterEvent("FinishedAttack", [this] { FinishedAttack(); }, this);
    }
}

void NormalMode::OnDestroy() {
    GameManager::PlayerAfterTurnEvent.Unsubscribe(_afterTurnToken);
    GameManager::PlayerTurnEvent.Unsubscribe(_playerTurnToken);
}

void NormalMode::Update() {
    GameManager* gm = GameManager::Instance.Get();
    if (!gm || !_player || _player->Mode != PlayerMode::Normal || gm->State != GameState::PlayerTurn) return;
    if (!engine::Input::GetMouseButtonUp(0) || Helpers::IsOverUi()) return;
    Hex* hex = nullptr;
    if (!_player->Common.GetPointerHex(hex)) return;
    HandleTap(hex);
}

void NormalMode::HandleTap(Hex* hex) {
    GameManager* gm = GameManager::Instance.Get();
    // Comes before the search through the viable cells, so defending does not depend on the hero's
    // own cell being among them.
    if (hex == _player->CurrentHex && _player->HasSkill(SkillType::Defend)) {
        StartRoutine(Defend());
        return;
    }
    const auto& viable = _player->ViableHexes;
    if (std::find(viable.begin(), viable.end(), hex) == viable.end()) return;
    // Leaving PlayerTurn at once makes Update ignore further taps while the hero moves.
    gm->UpdateState(GameState::PlayerExecute);
    _player->Lunge->CheckLungeTarget(hex);
    SurroundingEnemies.clear();
    for (BaseEnemy* e : _player->GetSurroundingEnemies()) SurroundingEnemies.emplace_back(e);
    PositionBefore = _player->CurrentHex->Pos();
    _player->ChangeDirection(_player->CurrentHex->Pos(), hex->Pos());
    engine::Ref<NormalMode> self(this);
    _player->MoveToHex(
        hex, [self] { if (NormalMode* m = self.Get()) m->AfterMove(); }, !_player->Lunge->LungeEnemies.empty(), 1.0f,
        Constants::MOVE_SPEED);
}

engine::Routine NormalMode::Defend() {
    // The shield takes one blow, or else stands until Health drops it at the next hero turn.
    _player->Health->ToggleShield(true, 1);
    GameManager::Instance->UpdateState(GameState::PlayerExecute);
    co_await engine::Wait{0.1f};
    GameManager::Instance->UpdateState(GameState::AfterPlayer);
}

void NormalMode::AfterMove() { StartRoutine(AfterMoveRoutine()); }

engine::Routine NormalMode::AfterMoveRoutine() {
    AttackableTargets.clear();
    for (BaseEnemy* e : _player->GetSurroundingEnemies()) {
        // With one monster beside both the old and the new cell and another beside the new cell
        // alone, the list gets just the first.
        bool before = std::any_of(SurroundingEnemies.begin(), SurroundingEnemies.end(),
                                  [e](const engine::Ref<BaseEnemy>& r) { return r.Get() == e; });
        if (before) AttackableTargets.emplace_back(e);
    }
    _stabKillsThisTurn = static_cast<int>(AttackableTargets.size());
    while (_player->Lunge->Lunging) co_await engine::Wait{0.1f};
    // Reached once the Lunging flag is down, so a lunge and a stab do not compete for the same
    // animation events.
    if (AttackableTargets.empty()) {
        AttackIndex = 0;
        GameManager::Instance->UpdateState(GameState::AfterPlayer);
        co_return;
    }
    std::vector<BaseEnemy*> targets;
    for (const auto& ref : AttackableTargets) targets.push_back(ref.Get());
    if (_player->CurrentHex) AchievementHelper::CheckLeapMastery(targets, _player->CurrentHex->Pos(), PositionBefore);
    AttackTarget();
}

void NormalMode::AttackTarget() {
    CurrentAttackTarget = AttackableTargets[static_cast<size_t>(AttackIndex)];
    // Advanced before the target is looked at, so one that is gone is passed over. With three
    // targets and the second gone, the index goes from 1 to 2 and FinishedAttack moves straight on
    // to the third.
    AttackIndex += 1;
    BaseEnemy* target = CurrentAttackTarget.Get();
    if (!target || !target->CurrentHex) {
        // The target went away before its strike (killed by something else meanwhile); go on
        // with the next so the turn still ends.
        FinishedAttack();
        return;
    }
    _player->ChangeDirection(_player->CurrentHex->Pos(), target->CurrentHex->Pos());
    _player->SetTrigger(BaseUnit::ChooseAnimDirection(_player->CurrentHex->Pos(), target->CurrentHex->Pos(),
                                                      PlayerAnimType::Attack));
}

void NormalMode::SpearStraightHit() {
    _player->PlayHitSound();
    Lunge* lunge = _player->Lunge;
    if (!lunge->Lunging) {
        if (BaseEnemy* target = CurrentAttackTarget.Get(); target && !target->Dead) target->GetHit(false, true, false);
        return;
    }
    // Taken out of the shared list first, so a repeated hit event in the same lunge finds nobody
    // left to strike.
    std::vector<engine::Ref<BaseEnemy>> victims = std::move(lunge->LungeEnemies);
    lunge->LungeEnemies = {};
    _lungeKillsThisTurn = static_cast<int>(victims.size());
    for (auto& ref : victims)
        if (BaseEnemy* e = ref.Get(); e && !e->Dead) e->GetHit(false, true, false);
}

void NormalMode::FinishedAttack() {
    if (_player->Lunge->Lunging) {
        // The turn is not ended here: AfterMoveRoutine waits for this flag and then goes on to the
        // stabs.
        _player->Lunge->Lunging = false;
        return;
    }
    if (AttackIndex < static_cast<int>(AttackableTargets.size())) {
        AttackTarget();
        return;
    }
    AttackIndex = 0;
    GameManager::Instance->UpdateState(GameState::AfterPlayer);
}

} // namespace game
