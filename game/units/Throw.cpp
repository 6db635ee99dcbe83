/*
 * Takes the spear through its whole round: aimed, in flight, lying, and back in the hand. Update
 * accepts the tap, the clip's event calls ThrowSpear, the flight ends in Landing, and Landing
 * hands over to AfterPlayer. _selectedHex is set from the tap until Landing is done and marks a
 * throw under way. The spear comes back by recall or by the Ice Mage's return, both through
 * ReturnSpear, while FollowIn brings the hero to the spear instead. The steps between are driven
 * by animation events, so the names registered in Start must match those in the clips.
 */
#include "game/units/Throw.h"

#include <algorithm>
#include <cmath>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/misc/Settings.h"
#include "game/misc/Sounds.h"
#include "game/turn/GameManager.h"
#include "game/units/Mana.h"
#include "game/units/NormalMode.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"
#include "game/units/Spear.h"

namespace game {

namespace {

constexpr int GOAL_HEX_ID = 75;
// Used for the fade out and again for the fade in, so a follow takes about 0.4 seconds.
constexpr float FOLLOW_FADE = 0.2f;

// Null when there is no pool or no clone to be had; callers must cope with that.
engine::GameObject* FromPool(const char* tag) {
    ObjectPooler* pool = ObjectPooler::SharedInstance.Get();
    return pool ? pool->GetPooledObject(tag) : nullptr;
}

} // namespace

void Throw::Awake() {
    _player = gameObject()->GetComponent<Player>();
    // Update sets the flag when an Ice Mage throws; it holds until the next hero turn starts.
    _playerTurnToken = GameManager::PlayerTurnEvent.Subscribe([this] { NeedToReturnWeapon = false; });
}

void Throw::Start() {
    if (auto* animator = gameObject()->GetComponent<engine::Animator>()) {
        animator->SetBool("HoldingSpear", HoldingSpear);
        animator->RegisterEvent("ThrowSpear", [this] { ThrowSpear(); }, this);
        animator->RegisterEvent("Recall", [this] { Recall(); }, this);
        animator->RegisterEvent("FinishRecall", [this] { FinishRecall(); }, this);
        animator->RegisterEvent("IcemageReturnEffect", [this] { IcemageReturnEffect(); }, this);
        animator->RegisterEvent("FinishedIcemageReturn", [this] { FinishedIcemageReturn(); }, this);
        animator->RegisterEvent("FinishFollow", [this] { FinishFollow(); }, this);
    }
}

void Throw::OnDestroy() {
    GameManager::PlayerTurnEvent.Unsubscribe(_playerTurnToken);
}

// The range in cells: 3, and one more for each improvement held, so 5 with two of them and 6 at
// most.
int Throw::CalculateThrowPower() const {
    int power = 3;
    for (SkillType s : {SkillType::ImprovedThrow, SkillType::ImprovedThrow2, SkillType::ImprovedThrow3})
        if (_player && _player->HasSkill(s)) power += 1;
    return power;
}

std::vector<Hex*> Throw::GatherThrowableHexes() const {
    std::vector<Hex*> out;
    if (!_player || !_player->CurrentHex) return out;
    // Whether a cell is occupied is not asked, since a monster's cell is a proper target. Cells
    // other than grass, and the one with the goal id, are left out.
    for (Hex* h : Helpers::GatherCircularHexes(_player->CurrentHex, CalculateThrowPower()))
        if (h->HexType == HexType::Grass && h->HexId != GOAL_HEX_ID) out.push_back(h);
    return out;
}

bool Throw::SpearUsable() const {
    // One throw at a time: the spear is on its way until it has landed.
    if (_selectedHex) return false;
    // The Ice Mage pays 1 mana a throw and need not have the spear in hand; the others need
    // HoldingSpear.
    if (Helpers::IsClass(GearSet::IceMage)) return _player && _player->Mana && _player->Mana->CurrentMana > 0;
    return HoldingSpear;
}

void Throw::Update() {
    if (!_player) return;
    // The hero's own cell is never lit, so a tap there throws nothing.
    Hex* hex = _player->TappedTarget(PlayerMode::Throw, true);
    if (!hex) return;
    GameManager* gm = GameManager::Instance.Get();
    // Set before the buttons are refreshed, because SpearUsable answers false through it.
    _selectedHex = hex;
    gm->RefreshAbilityButtons();
    if (Helpers::IsClass(GearSet::IceMage)) {
        NeedToReturnWeapon = true;
        if (_player->Mana) _player->Mana->AlterMana(-1);
    }
    gm->UpdateState(GameState::PlayerExecute);
    _player->ChangeDirection(_player->CurrentHex->Pos(), hex->Pos());
    _player->SetTrigger(BaseUnit::ChooseAnimDirection(_player->CurrentHex->Pos(), hex->Pos(), PlayerAnimType::Throw));
}

// Runs at the moment of release in the clip. The hand's picture, HoldingSpear and the animator's
// flag change together here, as they do the other way round in PickupSpear. The target cell is
// marked already, before the spear arrives.
void Throw::ThrowSpear() {
    Hex* target = _selectedHex;
    if (!_player || !target || !_player->CurrentHex) return;
    Sounds::Play(ThrowClip);
    if (engine::SpriteRenderer* inHand = SpearRenderer.Get()) inHand->SetEnabled(false);
    target->HasSpear = true;
    HoldingSpear = false;
    if (_player->Animator) _player->Animator->SetBool("HoldingSpear", false);
    engine::SpriteRenderer* inHand = SpearRenderer.Get();
    const engine::Vec2 from = inHand ? inHand->transform().position() : _player->transform().position();
    const engine::Vec2 to = target->Pos();
    engine::GameObject* flying = _player->SpawnTaggedObjectAtSelf(from, PoolTags::SPEAR_EFFECT);
    engine::Ref<Throw> self(this);
    // Shared by the flight's end and the case without a flying picture, so the turn goes on either
    // way. The Ref lets it do nothing if this component is gone by then.
    auto land = [self] {
        if (Throw* t = self.Get()) t->StartRoutine(t->Landing());
    };
    if (!flying) {
        land();
        return;
    }
    // Its picture points along +x: turn the tip towards the cell.
    const engine::Vec2 d = to - from;
    // A target straight up gives d = (0, 1) and a turn of 90 degrees; one straight to the left
    // gives 180.
    flying->transform().SetRotation(std::atan2(d.y, d.x) * engine::RAD2DEG);
    engine::Ref<engine::GameObject> flyingRef(flying);
    // The helper's value serves as a duration, whatever its name says: a larger one makes a slower
    // flight, and the division makes it three times as fast.
    engine::Tweens::DOMove(flying->transform(), to, Helpers::GetProjectileSpeed(_player->CurrentHex, target) / 3.0f)
        .SetEase(engine::Ease::Linear)
        .OnComplete([flyingRef, land] {
            // Switching the object off is what returns it to the pool.
            if (engine::GameObject* f = flyingRef.Get()) f->SetActive(false);
            land();
        });
}

engine::Routine Throw::Landing() {
    Hex* target = _selectedHex;
    if (!target || !_player) co_return;
    engine::GameObject* lyingObj = FromPool(PoolTags::DISPLAY_SPEAR_EFFECT);
    Spear* lying = lyingObj ? lyingObj->GetComponent<Spear>() : nullptr;
    // It lies on its cell from the moment it lands, so the board never shows a spear nowhere.
    if (lying) lying->LayOn(target);
    if (auto* enemy = dynamic_cast<BaseEnemy*>(target->Occupant()); enemy && !enemy->Dead) {
        _player->PlayHitSound();
        // A kill here can complete the kill streak, whose reward may put the spear back in the
        // hero's hand; HoldingSpear is therefore looked at again below.
        enemy->GetHit(false, true, false);
    }
    // Both effects read _selectedHex, so it must not be cleared before them.
    CrushingThrow();
    DisruptiveThrow();
    // Lets the shoved units finish sliding before the state changes.
    if (_player->HasSkill(SkillType::DisruptiveThrow)) co_await engine::Wait{DisruptiveThrowDuration + 0.1f};
    if (HoldingSpear) {
        // The kill-streak reward gave the spear back while it landed: nothing stays lying.
        if (lying && lying->gameObject()->activeSelf()) lying->TakeAway();
        // ThrowSpear marked this cell at release, so the mark has to be removed by hand when no
        // spear stays on it.
        target->HasSpear = false;
    } else if (lying) {
        lying->SetSortingLayer();
    } else {
        // No lying spear to show: the hero keeps it rather than lose it to a missing picture.
        target->HasSpear = false;
        PickupSpear();
    }
    // Ends the throw before AfterPlayer is entered; while this is set, SpearUsable refuses another
    // one.
    _selectedHex = nullptr;
    if (GameManager* gm = GameManager::Instance.Get()) gm->UpdateState(GameState::AfterPlayer);
}

void Throw::CrushingThrow() {
    if (!_player->HasSkill(SkillType::CrushingThrow)) return;
    // Stuns the living monsters around the impact, not the one on the target cell, which Landing
    // has already hit. The flash appears on empty neighbour cells too.
    for (Hex* h : _selectedHex->Neighbors) {
        if (auto* enemy = dynamic_cast<BaseEnemy*>(h->Occupant()); enemy && !enemy->Dead) enemy->Stun(true);
        if (engine::GameObject* flash = _player->SpawnTaggedObjectAtSelf(h->Pos(), PoolTags::LIGHTNING_LAND))
            flash->transform().SetLocalScale({0.1f, 0.1f});
    }
}

// Works in two passes. The units are listed before one of them moves; otherwise a unit shoved into
// another neighbour cell would be met there and shoved again.
void Throw::DisruptiveThrow() {
    if (!_player->HasSkill(SkillType::DisruptiveThrow)) return;
    // The units standing round the impact when it lands; each is shoved once.
    std::vector<engine::Ref<FieldItem>> shoved;
    // The portal never moves: it is not shoved.
    for (Hex* h : _selectedHex->Neighbors)
        if (FieldItem* item = h->Occupant(); item && !item->Dead && item->FieldItemType != FieldItemType::Portal)
            shoved.emplace_back(item);
    for (auto& ref : shoved) {
        FieldItem* item = ref.Get();
        // Checked again for each unit, since things may have changed since the list was made.
        if (!item || item->Dead || !item->CurrentHex) continue;
        // Stays empty for units that are not monsters, so those take the first free neighbour
        // cell.
        std::vector<Hex*> avoid;
        if (auto* enemy = dynamic_cast<BaseEnemy*>(item)) {
            auto it = _player->EnemyAttackHexs.find(enemy->EnemyType);
            if (it != _player->EnemyAttackHexs.end()) avoid = it->second;
        }
        std::vector<Hex*> candidates;
        // Walkable is read just before each shove, so cells filled or vacated by the shoves before
        // it are seen as they are now.
        for (Hex* n : item->CurrentHex->Neighbors)
            if (n->Walkable) candidates.push_back(n);
        // Moves the cells from which this kind could not strike the hero to the front and keeps
        // the order otherwise. With free cells A, B, C and A and C to avoid, the order becomes B,
        // A, C and B is taken; if all three are to be avoided, A is taken after all.
        std::stable_partition(candidates.begin(), candidates.end(), [&avoid](Hex* h) {
            return std::find(avoid.begin(), avoid.end(), h) == avoid.end();
        });
        if (candidates.empty()) continue;
        Hex* to = candidates.front();
        if (DisruptiveThrowEffect) {
            engine::GameObject* fx = engine::Instantiate(DisruptiveThrowEffect);
            fx->transform().SetPosition(to->Pos());
        }
        item->SetNewPosition(to);
        engine::Tweens::DOMove(item->transform(), to->Pos(), DisruptiveThrowDuration).SetEase(engine::Ease::Linear);
    }
    if (!shoved.empty()) Sounds::Play(DisruptiveThrowAudio);
}

// Puts the spear in the hand but leaves a lying one alone; whoever calls this has to take that one
// off the board.
void Throw::PickupSpear() {
    HoldingSpear = true;
    if (engine::SpriteRenderer* inHand = SpearRenderer.Get()) inHand->SetEnabled(true);
    if (_player && _player->Animator) _player->Animator->SetBool("HoldingSpear", true);
    // The recall and follow buttons give way to the spear's (the beam's, with Judgment).
    if (GameManager* gm = GameManager::Instance.Get()) gm->RefreshAbilityButtons();
}

void Throw::ReturnSpear(Spear* spear) {
    // Before PickupSpear, so the buttons it refreshes are worked out with no spear on the board.
    if (spear) spear->TakeAway();
    PickupSpear();
}

void Throw::FollowIn() {
    GameManager* gm = GameManager::Instance.Get();
    Spear* spear = Spear::Instance.Get();
    if (!gm || !_player || !spear || !spear->CurrentHex || gm->State != GameState::PlayerTurn) return;
    gm->UpdateState(GameState::PlayerExecute);
    // Like a hop: the monsters next to him both before and after are struck on arrival.
    if (_player->NormalMode) {
        // Emptied first, so that monsters noted for an earlier hop are not counted for this one.
        _player->NormalMode->SurroundingEnemies.clear();
        for (BaseEnemy* e : _player->GetSurroundingEnemies()) _player->NormalMode->SurroundingEnemies.emplace_back(e);
    }
    engine::Ref<Throw> self(this);
    _player->FadeThenCall(0, FOLLOW_FADE, [self] {
        Throw* t = self.Get();
        // Looked up anew after the fade instead of being kept from the start.
        Spear* lying = Spear::Instance.Get();
        if (!t || !t->_player) return;
        // The spear may have gone meanwhile; the hero then reappears where he stood.
        if (lying && lying->CurrentHex && !lying->CurrentHex->Occupant()) {
            t->_player->SetNewPosition(lying->CurrentHex);
            t->_player->transform().SetPosition(lying->CurrentHex->Pos());
        }
        // Outside the check above: the hero must become visible and the turn must go on whether he
        // moved or not.
        t->_player->FadeThenCall(1, FOLLOW_FADE, [self] {
            if (Throw* again = self.Get()) again->FinishFollow();
        });
    });
}

void Throw::FinishFollow() {
    if (_player && _player->NormalMode) _player->NormalMode->AfterMove();
}

// Takes the turn and starts the clip; the spear itself comes back at the clip's Recall event, and
// FinishRecall moves the game on.
void Throw::StartRecall() {
    GameManager* gm = GameManager::Instance.Get();
    Spear* spear = Spear::Instance.Get();
    if (!gm || !_player || !spear || gm->State != GameState::PlayerTurn) return;
    gm->UpdateState(GameState::PlayerExecute);
    _player->SetTrigger("Recall");
}

void Throw::Recall() {
    Spear* spear = Spear::Instance.Get();
    // Noted before ReturnSpear takes the spear off its cell, because the effect is shown there
    // afterwards.
    Hex* lay = spear ? spear->CurrentHex : nullptr;
    ReturnSpear(spear);
    Sounds::Play(RecallClip);
    if (lay && _player) _player->SpawnTaggedObjectAtSelf(lay->Pos(), PoolTags::SPEAR_RECALL_EFFECT);
}

void Throw::FinishRecall() {
    GameManager* gm = GameManager::Instance.Get();
    // The state is tested so that an event arriving after the action has ended does not start
    // AfterPlayer a second time.
    if (gm && gm->State == GameState::PlayerExecute) gm->UpdateState(GameState::AfterPlayer);
}

void Throw::IcemageReturnEffect() {
    Spear* spear = Spear::Instance.Get();
    // Shown before ReturnSpear, while the spear still knows its cell. Without a lying spear there
    // is no effect, but the hero gets his spear back all the same.
    if (spear && spear->CurrentHex && _player)
        _player->SpawnTaggedObjectAtSelf(spear->CurrentHex->Pos(), PoolTags::ICEMAGE_RECALL_EFFECT);
    ReturnSpear(spear);
}

void Throw::FinishedIcemageReturn() {
    // Goes on to the skill choice and not to AfterPlayer, unlike the ordinary recall.
    if (GameManager* gm = GameManager::Instance.Get()) gm->UpdateState(GameState::ChoosingSkill);
}

} // namespace game
