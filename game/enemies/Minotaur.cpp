/*
 * Runs a melee monster that plans with an A* search over the board and strikes through animation
 * events. Attack sets the trigger, Hit deals the damage at impact and FinishAttack closes the
 * strike. The search keeps its costs and Parent links in the cells themselves, so one run
 * overwrites what another left.
 */
#include "game/enemies/Minotaur.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "game/board/Hex.h"
#include "game/misc/Sounds.h"
#include "game/units/Health.h"
#include "game/units/Player.h"

namespace game {

void Minotaur::Awake() {
    EnemyType = game::EnemyType::Minotaur;
    BaseEnemy::Awake();
}

void Minotaur::Start() {
    if (Animator) {
        Animator->RegisterEvent("Hit", [this] { Hit(); }, this);
        Animator->RegisterEvent("FinishAttack", [this] { FinishAttack(); }, this);
    }
    BaseEnemy::Start();
}

void Minotaur::GatherAttackHexes() { HittableHexes = MinotaurAttackHexs(); }

float Minotaur::GetDistance(const Hex* a, const Hex* b) {
    const engine::Vec2 pa = a->Pos(), pb = b->Pos();
    const float dx = std::fabs(pa.x - pb.x), dy = std::fabs(pa.y - pb.y);
    const float lo = std::min(dx, dy), hi = std::max(dx, dy);
    // The smaller offset is covered diagonally at 14 a unit and the rest straight at 10: offsets
    // of 1 and 3 give 14 + 20 = 34.
    return 14.0f * lo + 10.0f * (hi - lo);
}

bool Minotaur::Search(bool passOccupied, bool keepPath) {
    Hex* target = PlayerHex();
    if (!target || !CurrentHex) return false;
    std::vector<Hex*> open{CurrentHex};
    std::unordered_set<Hex*> inOpen{CurrentHex};
    std::unordered_set<Hex*> closed;
    CurrentHex->GCost = 0.0f;
    CurrentHex->HCost = GetDistance(CurrentHex, target);
    while (!open.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < open.size(); ++i)
            if (open[i]->FCost() <= open[best]->FCost() && open[i]->HCost < open[best]->HCost) best = i;
        Hex* node = open[best];
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(best));
        inOpen.erase(node);
        closed.insert(node);
        if (node == target) {
            if (keepPath) RetracePath(CurrentHex, target);
            return true;
        }
        for (Hex* n : node->Neighbors) {
            if (n->HexType != HexType::Grass || closed.count(n)) continue;
            // The hero's own cell is let through even when it is not walkable, or the search could
            // not end there.
            if (!passOccupied && !n->Walkable && n != target) continue;
            const float g = node->GCost + GetDistance(node, n);
            const bool queued = inOpen.count(n) > 0;
            // A cell not yet queued takes the new cost whatever GCost holds, because that value
            // may be left from an earlier search.
            if (g < n->GCost || !queued) {
                n->GCost = g;
                n->HCost = GetDistance(n, target);
                n->Parent = node;
                if (!queued) {
                    open.push_back(n);
                    inOpen.insert(n);
                }
            }
        }
    }
    return false;
}

void Minotaur::FindPath() {
    GetPlayer();
    Search(false, true);
}

// Asks only whether a way exists: Path stays untouched, though the costs and Parent links in the
// cells change.
bool Minotaur::GrassPathToPlayer() { return Search(true, false); }

void Minotaur::Attack() {
    game::Player* player = GetPlayer();
    if (!player || !player->CurrentHex) throw std::runtime_error("no hero to strike");
    player->Health->WarnPlayer(CurrentHex);
    Sounds::Play(AttackClip);
    SetTrigger(ChooseAnimDirection(CurrentHex->Pos(), player->CurrentHex->Pos(), PlayerAnimType::Attack));
}

void Minotaur::Hit() {
    PlayHitSound();
    // The hero is looked up again, since he may be gone by the time the animation reaches the
    // blow.
    if (game::Player* player = GetPlayer(); player && player->Health) player->Health->TakeDamage(CurrentHex, true);
}

} // namespace game
