/*
 * Runs a monster that shoots along lines and moves by vanishing. The plan comes from
 * PlanShotOrStep, and DoMakeMove turns it into a shot, a vanish or an immediate report. Both
 * actions go on in animation events: Attack sets a trigger, Shoot launches the arrow and
 * ArrowArrived does the harm, while Vanish starts the routine that relocates the figure. These
 * later steps call ReportFinished themselves, and the turn stays open until then.
 */
#include "game/enemies/Demon.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "game/board/Hex.h"
#include "game/enemies/Pathing.h"
#include "game/misc/Constants.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/misc/Sounds.h"
#include "game/units/Health.h"
#include "game/units/Player.h"

namespace game {

using engine::Vec2;

namespace {
constexpr float ARROW_SPEED_FACTOR = 1.3f;
constexpr float VANISH_SECONDS = 0.2f;
}

void Demon::Awake() {
    EnemyType = game::EnemyType::Demon;
    BaseEnemy::Awake();
}

void Demon::Start() {
    if (Animator) {
        Animator->RegisterEvent("Vanish", [this] { Vanish(); }, this);
        Animator->RegisterEvent("Shoot", [this] { Shoot(); }, this);
        Animator->RegisterEvent("DieVanish", [this] { DieVanish(); }, this);
    }
    BaseEnemy::Start();
}

void Demon::GatherAttackHexes() { HittableHexes = DemonAttackHexes(); }

void Demon::CalculatePaths() { PlanShotOrStep(); }

void Demon::FindPath() {
    game::Player* player = GetPlayer();
    Hex* ph = PlayerHex();
    if (!player || !ph) return;
    std::vector<Hex*> firing;
    if (auto it = player->EnemyAttackHexs.find(game::EnemyType::Demon); it != player->EnemyAttackHexs.end())
        for (Hex* h : it->second)
            if (h->HexType == HexType::Grass && h->Walkable && h != ph) firing.push_back(h);
    const Vec2 here = CurrentHex->Pos();
    // Nearest first, because FirstReached answers with the first target in this order that it can
    // reach. The stable sort leaves cells at equal distance in the order of the hero's map.
    std::stable_sort(firing.begin(), firing.end(), [here](Hex* a, Hex* b) {
        return Vec2::Distance(a->Pos(), here) < Vec2::Distance(b->Pos(), here);
    });
    if (Hex* best = GetBestMove(firing, true)) {
        Path = {best};
        return;
    }
    // RetracePath needs the Parent links that this search has just left, so no other search may
    // come between the two calls. If nothing is reached, Path stays as it was.
    if (Hex* reached = Pathing::FirstReached(CurrentHex, firing)) RetracePath(CurrentHex, reached);
}

void Demon::DoMakeMove() {
    try {
        if (!Stunned && InAttackPosition) {
            Attack();
        } else if (!Stunned && !Path.empty()) {
            // Tutorials keep their monsters still; they come with the tutorial scripts.
            DemonMoveToHex(Path[0]);
        } else {
            ReportFinished();
        }
    } catch (const std::exception& e) {
        engine::Log::Error(std::string(DEMON_TURN_FAILED) + e.what());
        ReportFinished();
    }
}

void Demon::DemonMoveToHex(Hex* targetHex) {
    // Stored before the trigger, because VanishRoutine reads it once the animation event arrives.
    HexToMoveTo = targetHex;
    SetTrigger("VanishIn");
}

void Demon::Vanish() { StartRoutine(VanishRoutine()); }

engine::Routine Demon::VanishRoutine() {
    SpawnTaggedObjectAtSelf(transform().position(), PoolTags::DEMON_VANISH_EFFECT);
    for (const auto& ref : ObjectsToHide)
        if (engine::GameObject* obj = ref.Get()) obj->SetActive(false);
    // Moved while the parts are hidden, so the jump itself is not seen. Both effects use the
    // current position, so the first marks the old place and the second the new one.
    if (HexToMoveTo) transform().SetPosition(HexToMoveTo->Pos());
    co_await engine::Wait{VANISH_SECONDS};
    for (const auto& ref : ObjectsToHide)
        if (engine::GameObject* obj = ref.Get()) obj->SetActive(true);
    if (Hex* ph = PlayerHex()) ChangeDirection(transform().position(), ph->Pos());
    SetSortingLayer();
    SpawnTaggedObjectAtSelf(transform().position(), PoolTags::DEMON_VANISH_EFFECT);
    ReportFinished();
}

void Demon::Attack() {
    Hex* ph = PlayerHex();
    if (!ph) throw std::runtime_error("no hero to shoot");
    ChangeDirection(CurrentHex->Pos(), ph->Pos());
    GetPlayer()->Health->WarnPlayer(CurrentHex);
    SetTrigger(ChooseAnimDirection(CurrentHex->Pos(), ph->Pos(), PlayerAnimType::Attack));
}

void Demon::Shoot() {
    Hex* ph = PlayerHex();
    if (!ph || !CurrentHex) {
        ReportFinished();
        return;
    }
    Sounds::Play(ShootAudio);
    const Vec2 from = ArrowSpawn ? ArrowSpawn->transform().position() : transform().position();
    if (ArrowSpawn) ArrowSpawn->SetActive(false);
    engine::GameObject* arrow = SpawnTaggedObjectAtSelf(from, PoolTags::DEMON_ARROW_EFFECT);
    if (!arrow) {
        // Without an arrow to show, the blow still lands so the turn goes on.
        ArrowArrived(nullptr);
        return;
    }
    arrow->transform().SetLocalScale({0.1f, 0.1f});
    const Vec2 to = ph->Pos();
    // Angle of the flight in degrees from the positive x axis: a target one unit right and one up
    // gives 45, one straight up gives 90.
    arrow->transform().SetRotation(static_cast<float>(std::atan2(to.y - from.y, to.x - from.x) * 180.0 / 3.14159265358979323846));
    // Demon or arrow may be destroyed during the flight, so the callback holds Refs and tests them
    // on arrival instead of keeping raw pointers.
    engine::Ref<Demon> self(this);
    engine::Ref<engine::GameObject> shot(arrow);
    engine::Tweens::DOMove(arrow->transform(), to, Helpers::GetProjectileSpeed(CurrentHex, ph) / ARROW_SPEED_FACTOR)
        .SetEase(engine::Ease::Linear)
        .OnComplete([self, shot] {
            if (Demon* d = self.Get()) d->ArrowArrived(shot.Get());
        });
}

// Harm goes to the hero wherever he stands at this moment and does not depend on the arrow, so a
// null arrow works too. The nocked arrow hidden in Shoot comes back here.
void Demon::ArrowArrived(engine::GameObject* arrow) {
    if (arrow) arrow->SetActive(false);
    game::Player* player = GetPlayer();
    if (player && player->CurrentHex) {
        SpawnTaggedObjectAtSelf(player->CurrentHex->Pos(), PoolTags::MELEE_HIT_EFFECT);
        PlayHitSound();
        player->Health->TakeDamage(CurrentHex, true);
    }
    ReportFinished();
    if (ArrowSpawn) ArrowSpawn->SetActive(true);
}

void Demon::GetHit(bool instaDeath, bool /*addToKillStreak*/, bool /*isBomb*/) {
    // Whatever killed it, a Demon's death counts and burns rather than blasts.
    RequiredDeathChanges(true, false);
    // An instant death skips the animation. Otherwise the object lives on until the animation
    // raises DieVanish, which destroys it.
    if (instaDeath) {
        engine::Destroy(gameObject());
        return;
    }
    SetTrigger("Die");
    Sounds::Play(DieIn);
}

void Demon::DieVanish() {
    engine::GameObject* self = gameObject();
    // The object may already be on its way out, and must not burn or be destroyed twice.
    if (!self || self->IsDestroyPending()) {
        engine::Log::Warning("Just tried to destroy a unit but it wasn't available.");
        return;
    }
    SpawnTaggedObjectAtSelf(transform().position() + Vec2{0.0f, 0.5f}, PoolTags::FIRE_DEATH_EFFECT);
    engine::Destroy(self);
}

} // namespace game
