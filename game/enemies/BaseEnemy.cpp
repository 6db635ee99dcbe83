/*
 * Runs a monster's turn in two phases. A planning call, CalculatePaths or PlanShotOrStep, leaves
 * either InAttackPosition set or a next step in Path; MakeMove then reads those results and
 * attacks, jumps or passes. The planning has to come first, because MakeMove chooses nothing
 * itself. A finished move is announced through ReportFinished, at most once per move, so that the
 * GameManager can count the monsters that are done. A death does its bookkeeping on the board at
 * once, while the body may stay for its death clip.
 */
#include "game/enemies/BaseEnemy.h"

#include <algorithm>
#include <exception>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/misc/Constants.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/misc/Sounds.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/ClassAbilities.h"
#include "game/units/Player.h"

namespace game {

using engine::Vec2;

void BaseEnemy::Awake() {
    FieldItemType = game::FieldItemType::Enemy;
    BaseUnitInit();
}

void BaseEnemy::Start() {
    GetPlayer();
    GatherAttackHexes();
    if (Hex* ph = PlayerHex(); ph && CurrentHex) ChangeDirection(CurrentHex->Pos(), ph->Pos());
}

// Looks the hero up again whenever the kept reference is empty, so the result may still be null in
// a scene without him.
game::Player* BaseEnemy::GetPlayer() {
    game::Player* player = Player.Get();
    if (!player) {
        player = Player::Instance.Get();
        Player = player;
    }
    return player;
}

// Null without a hero and also while he stands on no cell, so callers test the result.
Hex* BaseEnemy::PlayerHex() {
    game::Player* p = GetPlayer();
    return p ? p->CurrentHex : nullptr;
}

// A stunned monster returns with its old Path and InAttackPosition untouched; DoMakeMove tests
// Stunned first and so ignores them.
void BaseEnemy::CalculatePaths() {
    if (CalculateStun()) return;
    GetPlayer();
    InAttackPosition = false;
    Path.clear();
    GatherAttackHexes();
    Hex* ph = PlayerHex();
    if (ph && std::find(HittableHexes.begin(), HittableHexes.end(), ph) != HittableHexes.end()) {
        InAttackPosition = true;
        return;
    }
    FindPath();
    // Guarantees at least one entry in Path, which the uses of Path[0] below rely on.
    SelectRandomWalkableHex();
    ChangeDirection(CurrentHex->Pos(), Path[0]->Pos());
    SetNewPosition(Path[0]);
    GatherAttackHexes();
}

// Keeps a path that leads off the current cell; otherwise replaces it with one random walkable
// neighbour.
void BaseEnemy::SelectRandomWalkableHex() {
    if (!Path.empty() && Path[0] != CurrentHex) return;
    std::vector<std::pair<int, Hex*>> keyed;
    // Sorting by random keys shuffles the neighbours, so the first walkable one is a random pick.
    for (Hex* n : CurrentHex->Neighbors) keyed.emplace_back(Helpers::Random().Range(0, 1 << 30), n);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [key, h] : keyed) {
        if (h->Walkable) {
            Path = {h};
            return;
        }
    }
    // Hemmed in, the monster gets its own cell as the path: it jumps on the spot and reports like
    // any other mover.
    Path = {CurrentHex};
}

// Follows the Parent links back from the end and reverses them. The start is left out: with links
// C to B to A and start A, Path becomes B, C, so Path[0] is the next step. Equal start and end
// give an empty path.
void BaseEnemy::RetracePath(Hex* startHex, Hex* endHex) {
    std::vector<Hex*> path;
    for (Hex* h = endHex; h && h != startHex; h = h->Parent) {
        path.push_back(h);
        // A broken parent chain would loop for ever; a board has at most this many cells.
        if (path.size() > 4096) break;
    }
    std::reverse(path.begin(), path.end());
    Path = std::move(path);
}

// Picks among walkable neighbours that are also in viableHexes; null without a hero or a
// candidate. Without distance the farthest from the hero wins.
Hex* BaseEnemy::GetBestMove(const std::vector<Hex*>& viableHexes, bool distance) {
    Hex* ph = PlayerHex();
    if (!ph) return nullptr;
    std::vector<Hex*> candidates;
    for (Hex* n : CurrentHex->Neighbors)
        if (n->Walkable && n != ph && std::find(viableHexes.begin(), viableHexes.end(), n) != viableHexes.end())
            candidates.push_back(n);
    if (candidates.empty()) return nullptr;
    const Vec2 p = ph->Pos();
    std::stable_sort(candidates.begin(), candidates.end(),
                     [p](Hex* a, Hex* b) { return Vec2::Distance(a->Pos(), p) > Vec2::Distance(b->Pos(), p); });
    if (!distance) return candidates.front();
    // Prefers a cell about 3 units from the hero, then the nearest one beyond 1.5, then the
    // nearest of all. With distances 4.0, 2.5 and 1.0 none is in the band, and the scan from the
    // near end skips 1.0 and returns 2.5.
    for (Hex* c : candidates) {
        const float d = Vec2::Distance(c->Pos(), p);
        if (d > 2.8f && d < 3.2f) return c;
    }
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
        if (Vec2::Distance((*it)->Pos(), p) > 1.5f) return *it;
    return candidates.back();
}

// Clearing the flag opens a new move. An exception still ends it with a report, so one failing
// monster cannot hold up the turn.
void BaseEnemy::MakeMove() {
    _reported = false;
    try {
        DoMakeMove();
    } catch (const std::exception& e) {
        engine::Log::Error(std::string(GameManager::ENEMY_TURN_FAILED) + e.what());
        ReportFinished();
    }
}

void BaseEnemy::DoMakeMove() {
    if (Stunned) {
        ReportFinished();
    } else if (InAttackPosition) {
        if (Hex* ph = PlayerHex()) ChangeDirection(CurrentHex->Pos(), ph->Pos());
        Attack();
    } else if (!Path.empty()) {
        // The monster may be destroyed before the jump lands, so the callback holds it weakly.
        engine::Ref<BaseEnemy> self(this);
        MoveToHex(Path[0], [self] {
            if (BaseEnemy* e = self.Get()) e->ReportFinished();
        });
    } else {
        ReportFinished();
    }
}

// Like CalculatePaths, but reaching the hero's cell is not enough: with another monster in the
// line, this one steps instead of shooting.
void BaseEnemy::PlanShotOrStep() {
    if (CalculateStun()) return;
    GetPlayer();
    InAttackPosition = false;
    Path.clear();
    GatherAttackHexes();
    Hex* ph = PlayerHex();
    if (ph && std::find(HittableHexes.begin(), HittableHexes.end(), ph) != HittableHexes.end() && LineIsClear(ph)) {
        InAttackPosition = true;
        return;
    }
    FindPath();
    SelectRandomWalkableHex();
    SetNewPosition(Path[0]);
    GatherAttackHexes();
}

bool BaseEnemy::LineIsClear(Hex* playerHex) const {
    const Vec2 from = CurrentHex->Pos(), to = playerHex->Pos();
    const float length = Vec2::Distance(from, to);
    // The ray stops at the hero's cell, so monsters behind him do not block. The shooter itself
    // and dead monsters are passed over.
    for (const auto& hit : engine::Physics2D::RaycastAll(from, (to - from).Normalized(), length, Constants::ENEMY_LAYERMASK)) {
        auto* enemy = hit.collider->gameObject()->GetComponent<BaseEnemy>();
        if (enemy && enemy != this && !enemy->Dead) return false;
    }
    return true;
}

void BaseEnemy::ReportFinished() {
    if (_reported) return;
    _reported = true;
    if (game::GameManager* gm = game::GameManager::Instance.Get()) gm->EnemyFinishedMove();
}

void BaseEnemy::FinishAttack() { ReportFinished(); }

void BaseEnemy::MoveToHex(Hex* targetHex, std::function<void()> callback) {
    HexToMoveTo = targetHex;
    SetTrigger("Jump");
    engine::Ref<BaseEnemy> self(this);
    engine::Tweens::DOJump(transform(), targetHex->Pos(), 0.5f, 1, 0.3f)
        .SetEase(engine::Ease::Linear)
        .OnComplete([self, callback] {
            if (BaseEnemy* e = self.Get()) Sounds::Play(e->LandSound);
            if (callback) callback();
        });
}

void BaseEnemy::Stun(bool stunned) {
    Stunned = stunned;
    TurnsSinceStunned = 0;
    if (Animator) Animator->SetBool("Stunned", stunned);
    if (StunEffect) StunEffect->SetActive(stunned);
}

// Called once per planning, it makes a stun cost one turn. The first call finds the counter at 0,
// raises it to 1 and skips the turn; the second lifts the stun and lets a hostile monster plan.
// One that is not Hostile stays stunned.
bool BaseEnemy::CalculateStun() {
    if (!Stunned) return false;
    if (TurnsSinceStunned < 1 || !Hostile) {
        TurnsSinceStunned += 1;
        return true;
    }
    Stun(false);
    return false;
}

void BaseEnemy::GetHit(bool instaDeath, bool addToKillStreak, bool isBomb) {
    SetSortingLayer();
    game::GameManager* gm = game::GameManager::Instance.Get();
    if (EnemyType == EnemyType::Ork && addToKillStreak && gm) gm->Counters.OrcsKilled += 1;
    if (EnemyType == EnemyType::Skeleton && addToKillStreak && gm) gm->Counters.SkeletonsKilled += 1;
    if (EnemyType == EnemyType::Minotaur && !MinoDeathClips.empty()) {
        const float now = static_cast<float>(engine::Time::time);
        if (now - _lastPlayedMinoDeath >= 1.0f) {
            _lastPlayedMinoDeath = now;
            Sounds::Play(MinoDeathClips[static_cast<size_t>(Helpers::SoundRandom().Range(0, static_cast<int>(MinoDeathClips.size())))]);
        }
    }
    // Done before either exit below, so the cell is freed now and not when the object goes.
    RequiredDeathChanges(addToKillStreak, isBomb);
    if (instaDeath) {
        engine::Destroy(gameObject());
        return;
    }
    SetTrigger("Die");
    StartRoutine(SpawnDeathEffect());
}

engine::Routine BaseEnemy::SpawnDeathEffect() {
    co_await engine::Wait{3.0f};
    // Something else may have destroyed the unit during the wait.
    engine::GameObject* self = gameObject();
    if (!self || self->IsDestroyPending()) {
        engine::Log::Warning("Just tried to destroy a unit but it wasn't available.");
        co_return;
    }
    if (!DeathEffectTag.empty()) SpawnTaggedObjectAtSelf(transform().position(), DeathEffectTag);
    engine::Destroy(self);
}

void BaseEnemy::RequiredDeathChanges(bool addToKillStreak, bool isBomb) {
    game::GameManager* gm = game::GameManager::Instance.Get();
    game::Player* player = GetPlayer();
    if (player && player->Health) player->Health->CheckCleanse();
    if (addToKillStreak && gm) {
        if (player && player->HoldingTome) gm->Counters.EnemiesKilledSinceTome += 1;
        gm->AddToKillStreak();
    }
    if (CurrentHex) {
        const Vec2 at = CurrentHex->Pos() + Vec2{0.0f, 0.12f};
        // A bomb has its own explosion; otherwise the hero's class ability may show its effect,
        // and the plain hit effect appears only if it does not.
        if (isBomb) {
            SpawnTaggedObjectAtSelf(at, PoolTags::ORK_BOMB_EXPLOSION_EFFECT);
        } else if (!(player && player->ClassAbilities && player->ClassAbilities->PlayEffect(CurrentHex))) {
            SpawnTaggedObjectAtSelf(at, PoolTags::MELEE_HIT_EFFECT);
        }
    }
    if (StunEffect) {
        StunEffect->SetActive(false);
        StunEffect->transform().SetPosition(StunEffect->transform().position() + Vec2{100.0f, 100.0f});
    }
    // Every death counts here, whatever addToKillStreak says.
    if (gm) gm->Counters.Kills += 1;
    if (MapManager* map = MapManager::Instance.Get()) map->KillsThisGame += 1;
    if (player && player->ClassAbilities) {
        player->ClassAbilities->KillsSinceAbility += 1;
        if (gm) gm->RefreshClassAbilityButton();
    }
    Dead = true;
    gameObject()->tag = "Untagged";
    gameObject()->layer = 0;
    if (Collider) Collider->SetEnabled(false);
    if (CurrentHex) {
        // Only grass reopens; a lava cell must stay unwalkable even after its occupant is cleared.
        if (CurrentHex->HexType == HexType::Grass) CurrentHex->Walkable = true;
        CurrentHex->OccupiedUnit = nullptr;
    }
    // A monster that dies in the middle of its own move (pushed into lava while it strikes, say)
    // never reaches the end of that move: its death ends it, so the turn cannot wait for it.
    if (!_reported) ReportFinished();
}

} // namespace game
