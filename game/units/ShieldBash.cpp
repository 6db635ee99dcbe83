/*
 * Carries a bash from the tap to the end of the hero's action. Update starts the cooldown and the
 * clip, the clip's event calls ExecuteBash, and BashRoutine does the pushing, waits for the slides
 * and moves the game on to AfterPlayer; _kickedHex hands the target from the tap to the routine.
 * PushUnitsInDirection changes the board at once and lets tweens move the pictures after it, so
 * for the length of a slide the board is ahead of what is seen. Land decides what the reached cell
 * does to a unit when its tween completes.
 */
#include "game/progression/AchievementHelper.h"
#include "game/units/ShieldBash.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/TweenManager.h"
#include "engine/Tweens.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/misc/Sounds.h"
#include "game/turn/GameManager.h"
#include "game/units/Bomb.h"
#include "game/units/ClassAbilities.h"
#include "game/units/Health.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"
#include "game/units/Portal.h"
#include "game/units/PowerRune.h"

namespace game {

namespace {

// A unit's move of one push step, and what its landing must know.
struct PushMove {
    // A Ref, because completing an older tween during the same step can run Land, which may
    // destroy a unit.
    engine::Ref<FieldItem> Unit;
    Hex* To = nullptr;
    bool IntoPortal = false;
};

// A unit that left the portal's cell took the cell's mark with it; the portal never moves.
void KeepPortalOnItsCell() {
    GameManager* gm = GameManager::Instance.Get();
    Portal* portal = gm ? gm->LevelPortal.Get() : nullptr;
    // While another unit is recorded on the portal's cell nothing is changed. That is why this
    // runs after every push step and again after a portal landing: one of these calls finds the
    // cell empty and puts the mark back.
    if (!portal || !portal->CurrentHex || portal->CurrentHex->Occupant()) return;
    portal->CurrentHex->OccupiedUnit = portal;
    portal->CurrentHex->Walkable = false;
}

// Switches off the pictures and leaves the object active, so the death handling that follows still
// has a unit to work on.
void HideSprites(FieldItem* unit) {
    for (auto& ref : unit->SpriteRenderers)
        if (engine::SpriteRenderer* r = ref.Get()) r->SetEnabled(false);
}

// What becomes of a unit whose push step ended on the cell: the portal kills a monster at the
// last step; the border kills at any step, lava at the last.
void Land(FieldItem* unit, Hex* at, bool finalStep, bool intoPortal, int firstPushedId) {
    // The unit is null when it was destroyed during its slide. With power 2, a monster that
    // crosses lava at step 1 and ends on grass lives, one that ends on lava at step 2 dies, and
    // one that reaches the border at step 1 dies there.
    if (!unit || !at) return;
    auto* enemy = dynamic_cast<BaseEnemy*>(unit);
    if (intoPortal && finalStep) {
        // Monsters alone are hit here. Another unit pushed in, the hero included, just sets off
        // the explosion.
        if (enemy && !enemy->Dead) enemy->GetHit(true, true, false);
        GameManager* gm = GameManager::Instance.Get();
        if (Portal* portal = gm ? gm->LevelPortal.Get() : nullptr) portal->PortalExplosion();
        KeepPortalOnItsCell();
        return;
    }
    const bool lava = at->HexType == HexType::Lava;
    if (!at->BorderHex && !(lava && finalStep)) return;
    auto* hero = dynamic_cast<Player*>(unit);
    if (enemy || hero) HideSprites(unit);
    if (enemy && !enemy->Dead) {
        // Read before GetHit, while the monster is known to be alive; the achievement checks need
        // it afterwards.
        const EnemyType type = enemy->EnemyType;
        enemy->GetHit(true, true, false);
        // The border outranks the cell's own type, so a lava cell on the border is reported as
        // Border.
        const HexType behind = at->BorderHex ? HexType::Border : at->HexType;
        AchievementHelper::CheckFieryCleanse(behind, firstPushedId, at->HexId);
        AchievementHelper::CheckDeathByFire(behind, type);
        AchievementHelper::CheckTemplarsVerdict(behind, type);
    }
    if (hero && hero->Health) {
        // Nothing rises from the lava or beyond the edge.
        if (hero->ClassAbilities) hero->ClassAbilities->UsedRessurrection = true;
        // Written directly instead of through a damage call, so a shield raised earlier in the
        // same bash does not soften the fall. The resurrection mark and the zero are both in place
        // before the event tells its listeners.
        hero->Health->CurrentHealth = 0;
        Health::HeartsChangedEvent.Invoke();
    }
    if (auto* rune = dynamic_cast<PowerRune*>(unit)) {
        GameManager* gm = GameManager::Instance.Get();
        if (gm && gm->LevelRune.Get() == rune) gm->LevelRune = nullptr;
        // The cell gives up the rune before the object is destroyed, so the board keeps no mark of
        // it. The cell opens again just when it is grass; lava stays closed.
        if (rune->CurrentHex && rune->CurrentHex->Occupant() == rune) {
            rune->CurrentHex->OccupiedUnit = nullptr;
            if (rune->CurrentHex->HexType == HexType::Grass) rune->CurrentHex->Walkable = true;
        }
        rune->CurrentHex = nullptr;
        engine::Destroy(rune->gameObject());
    }
    if (dynamic_cast<Bomb*>(unit)) return;
    if (lava) {
        at->PlayLavaSizzle();
    } else {
        unit->SpawnTaggedObjectAtSelf(at->Pos(), PoolTags::GENERIC_DEATH_EFFECT);
    }
}

} // namespace

void ShieldBash::Awake() {
    _player = gameObject()->GetComponent<Player>();
    // The event is shared and can outlive this component, and the handler holds a bare this, so
    // the token is kept for OnDestroy to unsubscribe.
    _playerTurnToken = GameManager::PlayerTurnEvent.Subscribe([this] { OnPlayerTurn(); });
}

void ShieldBash::Start() {
    if (auto* animator = gameObject()->GetComponent<engine::Animator>())
        animator->RegisterEvent("ExecuteBash", [this] { ExecuteBash(); }, this);
}

void ShieldBash::OnDestroy() {
    GameManager::PlayerTurnEvent.Unsubscribe(_playerTurnToken);
}

void ShieldBash::ToggleBashCooldown(bool isBashOnCooldown, int turnsSinceBash) {
    OnCooldown = isBashOnCooldown;
    TurnsSinceBash = turnsSinceBash;
    // Refreshed last, so the buttons are worked out from the new values.
    if (GameManager* gm = GameManager::Instance.Get()) gm->RefreshAbilityButtons();
}

// 3 turns without the skills, 2 with one of them, 1 with both.
int ShieldBash::CalculateCooldownTime() const {
    int cooldown = 3;
    for (SkillType s : {SkillType::RapidBash, SkillType::RapidBash2})
        if (_player && _player->HasSkill(s)) cooldown -= 1;
    return cooldown;
}

// Steps per push: 1 without the skills, up to 3 with both.
int ShieldBash::GetBashPower() const {
    int power = 1;
    for (SkillType s : {SkillType::ReinforcedShield, SkillType::ReinforcedShield2})
        if (_player && _player->HasSkill(s)) power += 1;
    return power;
}

// Counts the rest at hero turn starts. With a cooldown of 3, the three starts after a bash bring
// the count to 1, 2 and 3 and the bash still rests; the fourth makes it 4, which is above 3, and
// frees it. CoolDown is worked out first, so a skill gained meanwhile shortens a rest already
// running.
void ShieldBash::OnPlayerTurn() {
    CoolDown = CalculateCooldownTime();
    if (!OnCooldown) return;
    TurnsSinceBash += 1;
    if (TurnsSinceBash > CoolDown) ToggleBashCooldown(false, 0);
}

void ShieldBash::Update() {
    if (!_player) return;
    // The hero's own cell is never lit: a tap there bashes nothing.
    Hex* hex = _player->TappedTarget(PlayerMode::ShieldBash, true);
    if (!hex) return;
    GameManager* gm = GameManager::Instance.Get();
    ToggleBashCooldown(true, 0);
    gm->UpdateState(GameState::PlayerExecute);
    // Must be set before the trigger, because the clip's event starts the routine from it.
    _kickedHex = hex;
    _player->ChangeDirection(_player->CurrentHex->Pos(), hex->Pos());
    _player->SetTrigger(BaseUnit::ChooseAnimDirection(_player->CurrentHex->Pos(), hex->Pos(), PlayerAnimType::Bash));
}

void ShieldBash::ExecuteBash() {
    if (_kickedHex && _player && _player->CurrentHex) StartRoutine(BashRoutine());
}

engine::Routine ShieldBash::BashRoutine() {
    Hex* kicked = _kickedHex;
    // Emptied at once, so a repeated clip event finds no target and starts no second bash.
    _kickedHex = nullptr;
    Hex* heroHex = _player->CurrentHex;
    Sounds::Play(KickAudioClip);
    auto* mainTarget = dynamic_cast<BaseEnemy*>(kicked->Occupant());
    // Taken before the pushes, which move the monster off this cell and may kill it.
    engine::Ref<BaseEnemy> main(mainTarget && !mainTarget->Dead ? mainTarget : nullptr);
    std::vector<Hex*> pushed{kicked};
    if (_player->HasSkill(SkillType::WhirlwindBash)) {
        // The kicked cell is among these neighbours and so comes up twice; once its unit has moved
        // on, the second push finds the cell empty and returns.
        pushed.insert(pushed.end(), heroHex->Neighbors.begin(), heroHex->Neighbors.end());
    } else if (_player->HasSkill(SkillType::SweepingBash)) {
        // Cells that touch both the kicked cell and the hero's: on a hex grid, those to either
        // side of the target.
        for (Hex* h : kicked->Neighbors)
            if (std::find(heroHex->Neighbors.begin(), heroHex->Neighbors.end(), h) != heroHex->Neighbors.end())
                pushed.push_back(h);
    }
    if (_player->Health) {
        if (_player->HasSkill(SkillType::DivineProtection)) _player->Health->ToggleShield(true, 100);
        else if (_player->HasSkill(SkillType::Protection)) _player->Health->ToggleShield(true, 1);
    }
    const int power = GetBashPower();
    for (Hex* h : pushed) {
        PushUnitsInDirection(heroHex, h, power);
        _player->SpawnTaggedObjectAtSelf(h->Pos(), PoolTags::WIND_CIRCLE_EFFECT);
    }
    // The roles are swapped: the kicked cell is the origin and the hero, with those lined up
    // behind him, slides backwards, perhaps onto lava or the border. It comes after the other
    // pushes, which start from his cell.
    if (_player->HasSkill(SkillType::Reaction)) PushUnitsInDirection(kicked, heroHex, power);
    // The tweens of every step start together and last Duration, so the wait does not grow with
    // power. At 0.3 it is 0.4 seconds, which lets Land run before the extra hit and the change of
    // state.
    co_await engine::Wait{Duration + 0.1f};
    if (_player->HasSkill(SkillType::AvengersShield)) {
        if (BaseEnemy* target = main.Get(); target && !target->Dead && target->CurrentHex) {
            _player->SpawnTaggedObjectAtSelf(target->CurrentHex->Pos(), PoolTags::AVENGERS_SHIELD_EFFECT);
            target->GetHit(false, true, false);
        }
    }
    if (GameManager* gm = GameManager::Instance.Get()) gm->UpdateState(GameState::AfterPlayer);
}

void ShieldBash::PushUnitsInDirection(Hex* pusher, Hex* pushedHex, int power) {
    // Pushing a cell away from itself has no direction: nothing moves.
    if (!pusher || !pushedHex || pusher == pushedHex || power <= 0 || !pushedHex->Occupant()) return;
    Hex* current = pushedHex;
    // Each step collects the unbroken line of units from current outwards and moves it one cell.
    // With units on A and B and C empty, B goes to C, then A to B; a second step starts from B.
    for (int step = 1; step <= power; ++step) {
        if (!current || !current->Occupant()) return;
        const bool finalStep = step == power;
        std::vector<PushMove> moves;
        for (Hex* h = current; h;) {
            const engine::Vec2 direction = (h->Pos() - pusher->Pos()).Normalized();
            Hex* behind = h->GetHexInDirection(direction);
            FieldItem* front = h->Occupant();
            if (!front) break;
            if (auto* bomb = dynamic_cast<Bomb*>(front)) bomb->BashedByPlayer = true;
            // Without a cell behind it the unit has nowhere to go and stays.
            if (behind && front->FieldItemType != FieldItemType::Portal) {
                // A unit an earlier step pushed over the edge still slides onto its border cell:
                // it falls now, so the one pushed after it finds the edge, not a unit on it.
                if (FieldItem* falling = behind->Occupant();
                    falling && behind->BorderHex && step > 1 && engine::TweenManager::Exists())
                    engine::TweenManager::Current().Kill(falling->transform(), true);
                // Read now, because SetNewPosition below overwrites the portal's mark on that
                // cell.
                const bool intoPortal = behind->Occupant() && behind->Occupant()->FieldItemType == FieldItemType::Portal;
                moves.push_back({front, behind, intoPortal});
                engine::Ref<FieldItem> unit(front);
                engine::Tweens::DOMove(front->transform(), behind->Pos(), Duration)
                    .SetEase(engine::Ease::Linear)
                    .OnComplete([unit, behind, finalStep, intoPortal, firstPushedId = pushedHex->HexId] {
                        Land(unit.Get(), behind, finalStep, intoPortal, firstPushedId);
                    });
            }
            h = behind && behind->Occupant() ? behind : nullptr;
        }
        // The farthest first, so each unit enters a cell its neighbour has just left.
        for (auto it = moves.rbegin(); it != moves.rend(); ++it)
            if (FieldItem* unit = it->Unit.Get()) unit->SetNewPosition(it->To);
        KeepPortalOnItsCell();
        // Follows the first unit outwards. Off the board this becomes null, and the next step
        // returns.
        current = current->GetHexInDirection((current->Pos() - pusher->Pos()).Normalized());
    }
}

} // namespace game
