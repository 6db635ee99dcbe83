/*
 * Runs a monster that throws bombs from a distance. CalculatePaths either picks a landing cell and
 * holds it, or plans a step towards a throwing cell; Attack then starts the throw and the Shoot
 * event launches the bomb. HoldingBomb and TurnsSinceThrow link the throw to OnPlayerTurn, which
 * counts the hero's turns until a new bomb is in hand. That listener lives from OnEnable to
 * OnDisable.
 */
#include "game/enemies/Ork.h"

#include <algorithm>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "game/board/Hex.h"
#include "game/enemies/Pathing.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/misc/Sounds.h"
#include "game/turn/GameManager.h"
#include "game/units/Bomb.h"
#include "game/units/Player.h"

namespace game {

using engine::Vec2;

namespace {
// Taking up a new bomb takes this many hero turns after a throw.
constexpr int REARM_TURNS = 2;

bool Contains(const std::vector<Hex*>& hexes, const Hex* h) { return std::find(hexes.begin(), hexes.end(), h) != hexes.end(); }
} // namespace

void Ork::Awake() {
    EnemyType = game::EnemyType::Ork;
    BaseEnemy::Awake();
}

void Ork::Start() {
    if (Animator) Animator->RegisterEvent("Shoot", [this] { Shoot(); }, this);
    if (HandBomb) HandBomb->SetEnabled(HoldingBomb);
    BaseEnemy::Start();
}

void Ork::OnEnable() {
    // The flag keeps a second enable from subscribing twice, which would count a hero turn double.
    if (_listening) return;
    _playerTurnToken = GameManager::PlayerTurnEvent.Subscribe([this] { OnPlayerTurn(); });
    _listening = true;
}

void Ork::OnDisable() {
    if (!_listening) return;
    GameManager::PlayerTurnEvent.Unsubscribe(_playerTurnToken);
    _listening = false;
}

void Ork::GatherAttackHexes() { HittableHexes = OrkAttackHexes(); }

void Ork::OnPlayerTurn() {
    // A stunned Ork does not count the turn, so a stun delays the new bomb.
    if (Stunned) return;
    TurnsSinceThrow += 1;
    // Shoot resets the count to 0, so the first and second turns fail this test and the third, 3 >
    // 2, hands over the bomb.
    if (TurnsSinceThrow > REARM_TURNS) {
        HoldingBomb = true;
        if (HandBomb) HandBomb->SetEnabled(true);
    }
}

void Ork::CalculatePaths() {
    if (CalculateStun()) return;
    GetPlayer();
    InAttackPosition = false;
    Path.clear();
    // Cleared so that a later throw cannot use the cell of an earlier plan.
    _bombTarget = nullptr;
    if (HoldingBomb) {
        GatherAttackHexes();
        Hex* ph = PlayerHex();
        std::vector<Hex*> targets;
        if (ph) {
            const std::vector<Hex*> adjacent = MinotaurAttackHexs();
            // A landing cell must be free, next to the hero and not next to the Ork.
            for (Hex* h : HittableHexes)
                if (h->Walkable && !Contains(adjacent, h) && Contains(ph->Neighbors, h)) targets.push_back(h);
        }
        if (!targets.empty()) {
            // The upper bound has to be exclusive: three targets need indexes 0 to 2.
            _bombTarget = targets[static_cast<size_t>(Helpers::Random().Range(0, static_cast<int>(targets.size())))];
            // Monsters that plan after this one must not step onto the landing cell.
            _bombTarget->Walkable = false;
            InAttackPosition = true;
            return;
        }
    }
    FindPath();
    SelectRandomWalkableHex();
    if (!Path.empty()) SetNewPosition(Path[0]);
    GatherAttackHexes();
}

void Ork::FindPath() {
    GetPlayer();
    BomberFindPath(true);
}

void Ork::BomberFindPath(bool excludePlayerAttackHexes) {
    game::Player* player = GetPlayer();
    if (!player || !CurrentHex) return;
    std::vector<Hex*> candidates;
    if (auto it = player->EnemyAttackHexs.find(game::EnemyType::Ork); it != player->EnemyAttackHexs.end())
        for (Hex* h : it->second)
            if (h != CurrentHex && h->Walkable && h->HexType == HexType::Grass) candidates.push_back(h);
    if (excludePlayerAttackHexes) {
        // Off the hero's adjacent ring and his six lines.
        if (auto it = player->EnemyAttackHexs.find(game::EnemyType::Skeleton); it != player->EnemyAttackHexs.end()) {
            const std::vector<Hex*>& playerLeapTiles = it->second;
            std::erase_if(candidates, [&](Hex* h) { return Contains(playerLeapTiles, h); });
        }
    }
    const Vec2 here = CurrentHex->Pos();
    std::stable_sort(candidates.begin(), candidates.end(), [here](Hex* a, Hex* b) {
        return Vec2::Distance(a->Pos(), here) < Vec2::Distance(b->Pos(), here);
    });
    if (Hex* reached = Pathing::FirstReached(CurrentHex, candidates)) {
        RetracePath(CurrentHex, reached);
        return;
    }
    // With the hero's ring and lines ruled out nothing was reachable, so one more pass accepts
    // them. That pass has the flag off and cannot call again.
    if (excludePlayerAttackHexes) BomberFindPath(false);
}

void Ork::Attack() {
    Hex* ph = PlayerHex();
    if (!ph || !_bombTarget) throw std::runtime_error("no cell to throw at");
    ChangeDirection(CurrentHex->Pos(), ph->Pos());
    // The throw itself does no harm, so the hero is not warned.
    SetTrigger(ChooseAnimDirection(CurrentHex->Pos(), _bombTarget->Pos(), PlayerAnimType::Attack));
}

void Ork::Shoot() {
    Hex* target = _bombTarget;
    if (!target || !CurrentHex) {
        ReportFinished();
        return;
    }
    Sounds::Play(ThrowClip);
    TurnsSinceThrow = 0;
    const Vec2 from = HandBomb ? HandBomb->transform().position() : transform().position();
    engine::GameObject* bombObj = SpawnTaggedObjectAtSelf(from, PoolTags::ORK_BOMB_TEMPLATE);
    HoldingBomb = false;
    if (HandBomb) HandBomb->SetEnabled(false);
    Bomb* bomb = bombObj ? bombObj->GetComponent<Bomb>() : nullptr;
    if (!bomb) {
        engine::Log::Error("No bomb in the pool for an Ork's throw.");
        // CalculatePaths marked this cell unwalkable. With no bomb to land there it is opened
        // again, unless it is not grass or something stands on it.
        target->Walkable = target->HexType == HexType::Grass && !target->Occupant();
        ReportFinished();
        return;
    }
    // The bomb is given its cell at the throw, before the tween carries the object there. The turn
    // ends on landing.
    bomb->SetNewPosition(target);
    engine::Ref<Ork> self(this);
    engine::Tweens::DOJump(bombObj->transform(), target->Pos(), 1.0f, 1, Helpers::GetProjectileSpeed(CurrentHex, target))
        .SetEase(engine::Ease::Linear)
        .OnComplete([self] {
            if (Ork* o = self.Get()) o->ReportFinished();
        });
}

} // namespace game
