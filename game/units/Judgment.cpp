/*
 * Turns a tapped cell into a beam that spends one mana and kills along a line. Update fixes the
 * cells in _hexesHit and sets the animation going; the clip's event then calls FireJudgment, which
 * starts the flying picture and the timed hits side by side. The picture's arrival, not the last
 * hit, starts FinishRoutine, which empties the list and ends the hero's part of the turn. The list
 * must therefore stay filled from the tap to the finish.
 */
#include "game/units/Judgment.h"

#include <algorithm>
#include <cmath>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "game/board/Board.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/misc/Sounds.h"
#include "game/turn/GameManager.h"
#include "game/units/Mana.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"

namespace game {

void Judgment::Awake() {
    _player = gameObject()->GetComponent<Player>();
}

void Judgment::Start() {
    if (auto* animator = gameObject()->GetComponent<engine::Animator>())
        animator->RegisterEvent("FireJudgment", [this] { FireJudgment(); }, this);
}

std::vector<Hex*> Judgment::GatherJudgmentHexes() const {
    return _player && _player->CurrentHex ? _player->SkeletonAttackHexes() : std::vector<Hex*>{};
}

std::vector<Hex*> Judgment::BeamHexes(Hex* tapped) const {
    std::vector<Hex*> out;
    Hex* from = _player ? _player->CurrentHex : nullptr;
    if (!from || !tapped || tapped == from) return out;
    // The tapped cell only chooses the line: the beam always runs its full length along it. It
    // starts inside the hero's own cell, which comes first, and crosses every cell (border ones
    // too) whose centre lies within its length.
    const std::optional<int> direction = Board::DirectionOf(tapped->Pos() - from->Pos());
    if (!direction) return out;
    out.push_back(from);
    Hex* at = from;
    // From a cell two steps short of the board's edge the list holds three cells, the hero's own
    // and two beyond; in the open it holds six.
    for (int step = 1; step <= BEAM_CELLS; ++step) {
        at = at->Step(*direction);
        if (!at) break;
        out.push_back(at);
    }
    return out;
}

void Judgment::Update() {
    if (!_player) return;
    Hex* hex = _player->TappedTarget(PlayerMode::Judgment, true);
    if (!hex) return;
    GameManager* gm = GameManager::Instance.Get();
    if (_player->Mana) _player->Mana->AlterMana(-1);
    _hexesHit = BeamHexes(hex);
    gm->UpdateState(GameState::PlayerExecute);
    _player->ChangeDirection(_player->CurrentHex->Pos(), hex->Pos());
    _player->SetTrigger("Judgment");
}

void Judgment::FireJudgment() {
    if (!_player || !_player->CurrentHex || _hexesHit.empty()) return;
    Hex* last = _hexesHit.back();
    Sounds::Play(BeamClip);
    const float duration = Helpers::GetProjectileSpeed(_player->CurrentHex, last) / 3.0f;
    engine::GameObject* beam = _player->SpawnTaggedObjectAtSelf(_player->CurrentHex->Pos(), PoolTags::JUDGMENT_EFFECT);
    // The component may be gone when the flight ends, so the callback goes through a Ref and then
    // does nothing.
    engine::Ref<Judgment> self(this);
    auto finish = [self] {
        if (Judgment* j = self.Get()) j->StartRoutine(j->FinishRoutine());
    };
    if (beam) {
        const engine::Vec2 d = last->Pos() - _player->CurrentHex->Pos();
        beam->transform().SetRotation(std::atan2(d.y, d.x) * engine::RAD2DEG);
        engine::Ref<engine::GameObject> beamRef(beam);
        engine::Tweens::DOMove(beam->transform(), last->Pos(), duration)
            .SetEase(engine::Ease::Linear)
            .OnComplete([beamRef, finish] {
                if (engine::GameObject* b = beamRef.Get()) b->SetActive(false);
                finish();
            });
    } else {
        // With no free beam in the pool the same time passes without a picture, and the turn still
        // finishes.
        Helpers::WaitAndExecute(this, duration, finish);
    }
    StartRoutine(DamageRoutine(duration));
}

engine::Routine Judgment::DamageRoutine(float duration) {
    // A copy, because FinishRoutine clears the member and could do so while this loop is still
    // waiting between cells.
    const std::vector<Hex*> hexes = _hexesHit;
    for (Hex* h : hexes) {
        // The hero's own cell uses up the first wait. With a duration of 0.5 each wait is 0.1, so
        // six cells are done at about 0.6, shortly after the beam arrives at 0.5.
        co_await engine::Wait{duration / 5.0f};
        if (auto* enemy = dynamic_cast<BaseEnemy*>(h->Occupant()); enemy && !enemy->Dead) {
            enemy->GetHit(false, true, false);
            _player->SpawnTaggedObjectAtSelf(h->Pos(), PoolTags::JUDGMENT_IMPACT_EFFECT);
        }
    }
}

engine::Routine Judgment::FinishRoutine() {
    if (!_hexesHit.empty()) _player->SpawnTaggedObjectAtSelf(_hexesHit.back()->Pos(), PoolTags::JUDGMENT_IMPACT_EFFECT);
    co_await engine::Wait{0.5f};
    _hexesHit.clear();
    if (GameManager* gm = GameManager::Instance.Get()) gm->UpdateState(GameState::AfterPlayer);
}

} // namespace game
