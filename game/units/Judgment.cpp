/*
 * Plays the Judgment ability from tap to end of turn. Update pays the mana, stores the beam's
 * cells in _hexesHit and triggers the animation, whose FireJudgment event sends the beam off. Two
 * routines then run side by side: DamageRoutine strikes the cells one after another, while
 * FinishRoutine starts when the beam arrives and hands the turn on. _hexesHit has to stay filled
 * from the tap until FinishRoutine clears it.
 */
#include "game/units/Judgment.h"

#include <algorithm>
#include <cmath>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Constants.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/misc/Sounds.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/units/Mana.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"

namespace game {

void Judgment::Awake() {
    _player = gameObject()->GetComponent<Player>();
    _toggleToken = Player::ToggleAbilityEvent.Subscribe([this] {
        if (GameMenu* menu = GameMenu::Instance.Get(); menu && _player)
            menu->ShowModeIcon(GameMenu::AbilityButton::Judgment, _player->Mode == PlayerMode::Judgment);
    });
}

void Judgment::Start() {
    if (auto* animator = gameObject()->GetComponent<engine::Animator>())
        animator->RegisterEvent("FireJudgment", [this] { FireJudgment(); }, this);
}

void Judgment::OnDestroy() { Player::ToggleAbilityEvent.Unsubscribe(_toggleToken); }

std::vector<Hex*> Judgment::GatherJudgmentHexes() const {
    return _player && _player->CurrentHex ? _player->SkeletonAttackHexes() : std::vector<Hex*>{};
}

// Returns nothing for the hero's own cell, since a zero offset has no direction.
std::vector<Hex*> Judgment::BeamHexes(Hex* tapped) const {
    std::vector<Hex*> out;
    Hex* from = _player ? _player->CurrentHex : nullptr;
    if (!from || !tapped || tapped == from) return out;
    // The tapped cell only chooses the line: the beam always runs its full length along it.
    const engine::Vec2 direction = (tapped->Pos() - from->Pos()).Normalized();
    // With the hero at (0, 0), a tap at (2, 0) gives direction (1, 0), and the ray still covers
    // all 5 units. The find keeps a cell whose colliders are hit more than once from being struck
    // twice.
    for (const engine::RaycastHit2D& hit :
         engine::Physics2D::RaycastAll(from->Pos(), direction, BEAM_LENGTH, Constants::HEX_LAYERMASK))
        if (Hex* h = hit.collider->gameObject()->GetComponent<Hex>(); h && std::find(out.begin(), out.end(), h) == out.end())
            out.push_back(h);
    return out;
}

void Judgment::Update() {
    if (!_player) return;
    Hex* hex = _player->TappedTarget(PlayerMode::Judgment, true);
    if (!hex) return;
    GameManager* gm = GameManager::Instance.Get();
    if (_player->Mana) _player->Mana->AlterMana(-1);
    // The cells are fixed at the tap, so the later animation event fires along the line the player
    // chose.
    _hexesHit = BeamHexes(hex);
    gm->UpdateState(GameState::PlayerExecute);
    _player->ChangeDirection(_player->CurrentHex->Pos(), hex->Pos());
    _player->SetTrigger("Judgment");
}

void Judgment::FireJudgment() {
    if (!_player || !_player->CurrentHex || _hexesHit.empty()) return;
    // The list runs nearest first, so its last cell is where the beam ends.
    Hex* last = _hexesHit.back();
    Sounds::Play(BeamClip);
    const float duration = Helpers::GetProjectileSpeed(_player->CurrentHex, last) / 3.0f;
    engine::GameObject* beam = _player->SpawnTaggedObjectAtSelf(_player->CurrentHex->Pos(), PoolTags::JUDGMENT_EFFECT);
    // The tween or timer may outlive this component, so the callback holds a Ref and does nothing
    // once it is gone.
    engine::Ref<Judgment> self(this);
    auto finish = [self] {
        if (Judgment* j = self.Get()) j->StartRoutine(j->FinishRoutine());
    };
    if (beam) {
        const engine::Vec2 d = last->Pos() - _player->CurrentHex->Pos();
        // The angle comes from the offset in degrees: (0, 2) turns the beam to 90, (-1, 0) to 180.
        beam->transform().SetRotation(std::atan2(d.y, d.x) * engine::RAD2DEG);
        engine::Ref<engine::GameObject> beamRef(beam);
        engine::Tweens::DOMove(beam->transform(), last->Pos(), duration)
            .SetEase(engine::Ease::Linear)
            .OnComplete([beamRef, finish] {
                if (engine::GameObject* b = beamRef.Get()) b->SetActive(false);
                finish();
            });
    } else {
        // When the pool has no beam free, a timer of the same length takes its place, so the turn
        // still ends.
        Helpers::WaitAndExecute(this, duration, finish);
    }
    StartRoutine(DamageRoutine(duration));
}

engine::Routine Judgment::DamageRoutine(float duration) {
    // Copied because FinishRoutine may clear _hexesHit while this routine is still waiting between
    // cells.
    const std::vector<Hex*> hexes = _hexesHit;
    for (Hex* h : hexes) {
        // Each cell waits a fifth of the flight time: with a duration of 0.5 the strikes come
        // about 0.1 seconds apart, and five cells take as long as the beam itself.
        co_await engine::Wait{duration / 5.0f};
        // The occupant is read when the strike falls, not at the tap. The hero's own cell holds no
        // BaseEnemy and is passed over.
        if (auto* enemy = dynamic_cast<BaseEnemy*>(h->Occupant()); enemy && !enemy->Dead) {
            enemy->GetHit(false, true, false);
            _player->SpawnTaggedObjectAtSelf(h->Pos(), PoolTags::JUDGMENT_IMPACT_EFFECT);
        }
    }
}

engine::Routine Judgment::FinishRoutine() {
    if (!_hexesHit.empty()) _player->SpawnTaggedObjectAtSelf(_hexesHit.back()->Pos(), PoolTags::JUDGMENT_IMPACT_EFFECT);
    // Leaves the final impact and late strikes some time before the state changes.
    co_await engine::Wait{0.5f};
    _hexesHit.clear();
    if (GameManager* gm = GameManager::Instance.Get()) gm->UpdateState(GameState::AfterPlayer);
}

} // namespace game
