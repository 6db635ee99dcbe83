/*
 * Runs a monster that shoots along lines and steps by vanishing. PlanShotOrStep makes the plan and
 * DoMakeMove starts it, after which animation events carry it through: Shoot launches the missile
 * and MissileArrived does the harm, or SkeletonMoveToHex shifts the figure and
 * SkeletonFinishedMove closes the turn. With nothing to do, or no hero left when Shoot comes, the
 * turn is reported finished at once.
 */
#include "game/enemies/Skeleton.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "game/board/Hex.h"
#include "game/enemies/Pathing.h"
#include "game/misc/Constants.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/units/Health.h"
#include "game/units/Player.h"

namespace game {

using engine::Vec2;

void Skeleton::Awake() {
    EnemyType = game::EnemyType::Skeleton;
    BaseEnemy::Awake();
}

void Skeleton::Start() {
    if (Animator) {
        Animator->RegisterEvent("Shoot", [this] { Shoot(); }, this);
        Animator->RegisterEvent("SkeletonMoveToHex", [this] { SkeletonMoveToHex(); }, this);
        Animator->RegisterEvent("SkeletonFinishedMove", [this] { SkeletonFinishedMove(); }, this);
    }
    BaseEnemy::Start();
}

void Skeleton::GatherAttackHexes() { HittableHexes = SkeletonAttackHexes(); }

void Skeleton::CalculatePaths() { PlanShotOrStep(); }

void Skeleton::FindPath() {
    game::Player* player = GetPlayer();
    if (!player) return;
    std::vector<Hex*> firing;
    // Occupied cells stay in this list; FirstReached passes over them because it enters only
    // walkable cells.
    if (auto it = player->EnemyAttackHexs.find(game::EnemyType::Skeleton); it != player->EnemyAttackHexs.end())
        for (Hex* h : it->second)
            if (h->HexType == HexType::Grass) firing.push_back(h);
    const Vec2 here = CurrentHex->Pos();
    // Nearest first, with equal distances kept in the map's order. The search returns the first
    // reachable entry, so this order decides where the Skeleton heads.
    std::stable_sort(firing.begin(), firing.end(), [here](Hex* a, Hex* b) {
        return Vec2::Distance(a->Pos(), here) < Vec2::Distance(b->Pos(), here);
    });
    if (Hex* best = GetBestMove(firing, true)) {
        Path = {best};
        return;
    }
    // The first firing cell, in order, that a breadth-first search reaches.
    if (Hex* reached = Pathing::FirstReached(CurrentHex, firing)) RetracePath(CurrentHex, reached);
}

void Skeleton::DoMakeMove() {
    if (Stunned) {
        ReportFinished();
    } else if (InAttackPosition) {
        Attack();
    } else if (!Path.empty()) {
        // Must be set before the trigger, since SkeletonMoveToHex reads it when the event comes.
        HexToMoveTo = Path[0];
        ChangeDirection(transform().position(), HexToMoveTo->Pos());
        SetTrigger("Vanish");
    } else {
        ReportFinished();
    }
}

void Skeleton::Attack() {
    Hex* ph = PlayerHex();
    if (!ph) throw std::runtime_error("no hero to shoot");
    ChangeDirection(CurrentHex->Pos(), ph->Pos());
    GetPlayer()->Health->WarnPlayer(CurrentHex);
    SetTrigger("Attack");
}

void Skeleton::Shoot() {
    game::Player* player = GetPlayer();
    Hex* ph = PlayerHex();
    if (!player || !ph) {
        ReportFinished();
        return;
    }
    engine::GameObject* missile = SpawnTaggedObjectAtSelf(
        ProjectileSpawner ? ProjectileSpawner->transform().position() : transform().position(), PoolTags::SKELETON_MISSILE_EFFECT);
    if (!missile) {
        // Without a missile to show, the blow still lands so the turn goes on.
        MissileArrived(nullptr);
        return;
    }
    // Refs let the callback notice a Skeleton or missile destroyed during the flight.
    engine::Ref<Skeleton> self(this);
    engine::Ref<engine::GameObject> shot(missile);
    // The missile flies to a point half a unit above the hero's position, while the flight value
    // is taken from the two cells.
    engine::Tweens::DOMove(missile->transform(), player->transform().position() + Vec2{0.0f, 0.5f},
                           Helpers::GetProjectileSpeed(CurrentHex, ph))
        .SetEase(engine::Ease::Linear)
        .OnComplete([self, shot] {
            if (Skeleton* s = self.Get()) s->MissileArrived(shot.Get());
        });
}

void Skeleton::MissileArrived(engine::GameObject* missile) {
    if (missile) missile->SetActive(false);
    game::Player* player = GetPlayer();
    // The hero is looked up on arrival, and the damage does not depend on a missile being there.
    // ReportFinished runs even when no hero is found.
    if (player && player->CurrentHex) {
        SpawnTaggedObjectAtSelf(player->CurrentHex->Pos(), PoolTags::SKELETON_MISSILE_EXPLOSION_EFFECT);
        player->Health->TakeDamage(CurrentHex, true);
    }
    ReportFinished();
}

void Skeleton::SkeletonMoveToHex() {
    // Shifts the figure only; the turn stays open until SkeletonFinishedMove.
    if (HexToMoveTo) transform().SetPosition(HexToMoveTo->Pos());
}

void Skeleton::SkeletonFinishedMove() { ReportFinished(); }

} // namespace game
