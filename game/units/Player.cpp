/*
 * Turns the hero's current mode into target cells, reads taps against them, and carries out the
 * hop. HighlightViableHexes rebuilds ViableHexes from Mode and the hero's cell, and TappedTarget
 * accepts a tap on a cell of that list, so the list has to be rebuilt after a change of mode or
 * place before taps are read. The ability components, fetched in Awake from the hero's own object,
 * supply the targets of their modes. HasAnyAction puts the same questions to them without touching
 * the lit cells.
 */
#include "game/units/Player.h"

#include <algorithm>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/misc/Sounds.h"
#include "game/turn/GameManager.h"
#include "game/units/ClassAbilities.h"
#include "game/units/Health.h"
#include "game/units/Judgment.h"
#include "game/units/Leap.h"
#include "game/units/Lunge.h"
#include "game/units/ShieldBash.h"
#include "game/units/Mana.h"
#include "game/units/NormalMode.h"
#include "game/units/PowerRune.h"
#include "game/units/Spear.h"
#include "game/units/Throw.h"

namespace game {

void Player::Awake() {
    Instance = this;
    FieldItemType = game::FieldItemType::Player;
    // The type needs its game:: prefix because the member of the same name hides it inside this
    // class.
    Health = gameObject()->GetComponent<game::Health>();
    Mana = gameObject()->GetComponent<game::Mana>();
    NormalMode = gameObject()->GetComponent<game::NormalMode>();
    Lunge = gameObject()->GetComponent<game::Lunge>();
    Throw = gameObject()->GetComponent<game::Throw>();
    Leap = gameObject()->GetComponent<game::Leap>();
    ShieldBash = gameObject()->GetComponent<game::ShieldBash>();
    Judgment = gameObject()->GetComponent<game::Judgment>();
    ClassAbilities = gameObject()->GetComponent<game::ClassAbilities>();
    BaseUnitInit();
}

void Player::Start() {
    if (Animator) Animator->RegisterEvent("VanishExplosion", [this] { VanishExplosion(); }, this);
}

void Player::OnDestroy() {
    // Clears the shared pointer if it still names this hero; one set since by another hero's Awake
    // stays.
    if (Instance.Get() == this) Instance = nullptr;
}

bool Player::HasSkill(SkillType skill) const {
    return std::find(AccruedSkills.begin(), AccruedSkills.end(), skill) != AccruedSkills.end();
}

std::vector<BaseEnemy*> Player::GetSurroundingEnemies() const {
    std::vector<BaseEnemy*> out;
    if (!CurrentHex) return out;
    // The board's own record of who stands where: it holds whatever colliders are on or off.
    for (Hex* h : CurrentHex->Neighbors) {
        // The cast yields null for an empty cell as for a rune or a portal, so those drop out
        // here. The search in out lists a monster once even if two neighbour cells name it.
        auto* enemy = dynamic_cast<BaseEnemy*>(h->Occupant());
        if (enemy && !enemy->Dead && std::find(out.begin(), out.end(), enemy) == out.end()) out.push_back(enemy);
    }
    return out;
}

// Stores a snapshot by monster kind. Throw::DisruptiveThrow reads it to prefer landing cells from
// which a shoved monster could not strike the hero.
void Player::GatherEnemyAttackHexes() {
    EnemyAttackHexs[EnemyType::Minotaur] = MinotaurAttackHexs();
    EnemyAttackHexs[EnemyType::Skeleton] = SkeletonAttackHexes();
    EnemyAttackHexs[EnemyType::Demon] = DemonAttackHexes();
    EnemyAttackHexs[EnemyType::Ork] = OrkAttackHexes();
}

void Player::MoveToHex(Hex* targetHex, std::function<void()> callback, bool performLunge, float jumpPower, float duration) {
    // Saved before SetNewPosition, because the lunge still needs the starting cell to choose its
    // direction.
    Hex* left = CurrentHex;
    SetNewPosition(targetHex);
    HexToMoveTo = targetHex;
    Lunge->Lunging = false;
    if (performLunge) {
        Lunge->Lunging = true;
        const PlayerAnimType type = HasSkill(SkillType::SweepingLunge) ? PlayerAnimType::Slash : PlayerAnimType::Attack;
        SetTrigger(ChooseAnimDirection(left->Pos(), targetHex->Pos(), type));
    }
    Sounds::Play(JumpSound);
    // The tween may outlast the hero, so it holds a Ref: if he is gone when the jump ends, the
    // callback is dropped. Otherwise it is scheduled with a further 0.2 delay, so a jump of 0.5
    // seconds gives control back after about 0.7.
    engine::Ref<Player> self(this);
    engine::Tweens::DOJump(transform(), targetHex->Pos(), jumpPower, 1, duration)
        .SetEase(engine::Ease::Linear)
        .OnComplete([self, callback] {
            if (Player* p = self.Get()) Helpers::WaitAndExecute(p, 0.2f, callback);
        });
}

void Player::HighlightViableHexes() {
    ViableHexes.clear();
    switch (Mode) {
    case PlayerMode::Normal: {
        // The rune's hex is open to a hop although the rune occupies it.
        game::GameManager* gm = game::GameManager::Instance.Get();
        PowerRune* rune = gm ? gm->LevelRune.Get() : nullptr;
        Hex* runeHex = rune ? rune->CurrentHex : nullptr;
        for (Hex* h : Helpers::GatherCircularHexes(CurrentHex, _playerMovement))
            if (h->Walkable || (h == runeHex && h != CurrentHex)) ViableHexes.push_back(h);
        break;
    }
    // No Walkable test here, unlike the normal hop: a bash is aimed at cells that units stand on.
    case PlayerMode::ShieldBash:
        ViableHexes = Helpers::GatherCircularHexes(CurrentHex, _playerMovement);
        break;
    case PlayerMode::Leap:
        if (Leap) ViableHexes = Leap->LeapTargets();
        break;
    case PlayerMode::Throw:
        if (Throw) ViableHexes = Throw->GatherThrowableHexes();
        break;
    case PlayerMode::Judgment:
        if (Judgment) ViableHexes = Judgment->GatherJudgmentHexes();
        break;
    // The list stays empty, so nothing is lit and TappedTarget finds no cell in this mode.
    case PlayerMode::FreeWalk:
        break;
    case PlayerMode::ClassAbility:
        if (ClassAbilities) ViableHexes = ClassAbilities->GatherAbilityHexes();
        break;
    }
    for (Hex* h : ViableHexes)
        if (h != CurrentHex) h->HighlightViable(true);
    ToggleAbilityEvent.Invoke();
}

// Meant to be polled each frame; it answers in the frame the button is released. A result other
// than null also proves that the GameManager exists and that the hero has a cell, and
// ShieldBash::Update and Throw::Update use both without checking again.
Hex* Player::TappedTarget(PlayerMode mode, bool throughMonsters) {
    const game::GameManager* gm = game::GameManager::Instance.Get();
    if (!gm || Mode != mode || gm->State != GameState::PlayerTurn || !CurrentHex) return nullptr;
    if (!engine::Input::GetMouseButtonUp(0) || Helpers::IsOverUi()) return nullptr;
    Hex* hex = nullptr;
    if (throughMonsters) {
        const HexAndItem picked = Common.GetHexAndItem();
        if (picked.Found) hex = picked.Hex;
    } else if (!Common.GetPointerHex(hex)) {
        return nullptr;
    }
    if (!hex || hex == CurrentHex) return nullptr;
    return std::find(ViableHexes.begin(), ViableHexes.end(), hex) != ViableHexes.end() ? hex : nullptr;
}

bool Player::HasAnyAction() const {
    // Without a cell, or in free walk, the question does not apply; true keeps the hero from being
    // taken for stuck.
    if (!CurrentHex || Mode == PlayerMode::FreeWalk) return true;
    // The gathered lists may hold the hero's own cell, which TappedTarget refuses, so it must not
    // count as something to do.
    auto other = [this](const Hex* h) { return h != CurrentHex; };
    if (std::any_of(ViableHexes.begin(), ViableHexes.end(), other)) return true;
    if (HasSkill(SkillType::Defend)) return true;
    const GameManager::AbilityButtonsView buttons = GameManager::AbilityButtonsFor(*this);
    if (Leap && buttons.LeapUsable && !Leap->LeapTargets().empty()) return true;
    if (buttons.BashUsable) return true;
    if (Throw && buttons.Spear() && buttons.SpearUsable) {
        const std::vector<Hex*> targets = Throw->GatherThrowableHexes();
        if (std::any_of(targets.begin(), targets.end(), other)) return true;
    }
    if (buttons.JudgmentUsable) return true;
    if (buttons.Follow && buttons.FollowUsable) return true;
    if (buttons.Recall) return true;
    if (ClassAbilities && ClassAbilities->AbilityReady()) {
        const GearSet set = game::ClassAbilities::Class();
        // The aimed abilities need a cell to aim at; the others act on whatever is there.
        if ((set != GearSet::Scavenger && set != GearSet::DragonMaster) || !ClassAbilities->GatherAbilityHexes().empty()) return true;
    }
    return false;
}

// Works once until the flag is reset. The flag is set before the skills are looked at, so a streak
// reached without one of them is used up too and still raises the event.
void Player::HandleKillStreakSkills() {
    if (ExecutedKillStreakAbilityThisLevel) return;
    ExecutedKillStreakAbilityThisLevel = true;
    if (HasSkill(SkillType::BurningResolve)) FreeTurnActivated = true;
    if (HasSkill(SkillType::Efficiency)) {
        // Efficiency gives 2 mana, ends the bash's rest and returns the spear. PickupSpear does
        // not touch a spear on the board, so the lying one is taken away separately. If the streak
        // comes from the throw's own hit, Throw::Landing sees HoldingSpear set and clears up after
        // itself.
        Mana->AlterMana(2);
        if (ShieldBash) ShieldBash->ToggleBashCooldown(false, 0);
        if (Throw) Throw->PickupSpear();
        if (game::Spear* lying = game::Spear::Instance.Get()) lying->TakeAway();
    }
    if (HasSkill(SkillType::LetThereBeLight)) Health->Heal(1);
    KillStreakAchievedEvent.Invoke();
}

void Player::VanishExplosion() {
    if (CurrentHex) SpawnTaggedObjectAtSelf(CurrentHex->Pos(), PoolTags::PORTAL_ACTIVATE);
}

} // namespace game
