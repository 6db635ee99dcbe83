/*
 * Runs what sets the hero classes apart: start bonuses, abilities set off by a button or a tapped
 * cell, and passive effects on blows, healing and rising from death. ExecuteClassAbility spends
 * the charge, changes the game state and starts one routine by class; each routine ends in
 * FinishAbility, which gives the turn back and saves. For the aimed classes Update stores the
 * tapped cell in _selectedAbilityHex first. _executing blocks a second start in between.
 */
#include "game/units/ClassAbilities.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/misc/Settings.h"
#include "game/models/PlayerSave.h"
#include "game/online/GifHandler.h"
#include "game/turn/GameManager.h"
#include "game/units/Bomb.h"
#include "game/units/Health.h"
#include "game/units/Lunge.h"
#include "game/units/Mana.h"
#include "game/units/NormalMode.h"
#include "game/units/Player.h"
#include "game/units/PowerRune.h"
#include "game/units/ShieldBash.h"
#include "game/units/Spear.h"

namespace game {

namespace {

constexpr int GOAL_HEX_ID = 75;

// The cell of the lying spear, when it is on the board.
Hex* SpearHex() {
    const Spear* spear = Spear::Instance.Get();
    return spear && spear->gameObject()->activeInHierarchy() ? spear->CurrentHex : nullptr;
}

// Null when the level has no rune. Callers compare cells with the result, so null then rules out
// no cell.
Hex* RuneHex() {
    const GameManager* gm = GameManager::Instance.Get();
    const PowerRune* rune = gm ? gm->LevelRune.Get() : nullptr;
    return rune ? rune->CurrentHex : nullptr;
}

// Returns a copy of the list, so callers can hurt or move monsters while walking it.
std::vector<BaseEnemy*> LivingMonsters() {
    const GameManager* gm = GameManager::Instance.Get();
    return gm ? gm->GetAllEnemies() : std::vector<BaseEnemy*>{};
}

} // namespace

GearSet ClassAbilities::Class() { return Settings::ChosenClass(); }

// The four classes with a number here are the same four that have a routine of their own in
// ExecuteClassAbility.
int ClassAbilities::CooldownOf(GearSet set) {
    switch (set) {
    case GearSet::Spartan: return 11;
    case GearSet::Scavenger: return 10;
    case GearSet::Witch: return 7;
    case GearSet::DragonMaster: return 10;
    default: return 0;
    }
}

// Text exists for the two abilities that strike the whole board at once; the aimed ones return an
// empty string.
std::string ClassAbilities::GetAbilityDesc() {
    switch (Class()) {
    case GearSet::Spartan: return "Stun all enemies";
    case GearSet::Witch: return "Scatter all units";
    default: return "";
    }
}

std::string ClassAbilities::GetAbilityBtnSprite() {
    switch (Class()) {
    case GearSet::Valkyn: return "";
    case GearSet::DeathKnight: return "DeathKnight";
    case GearSet::Spartan:
    case GearSet::Healer: return "Spartan";
    case GearSet::Scavenger: return "Scavenger";
    case GearSet::ForestWarrior: return "ForestWarrior";
    case GearSet::Witch: return "Witch";
    case GearSet::IceMage: return "WindMage";
    case GearSet::Viking: return "Viking";
    case GearSet::DragonMaster: return "DragonMaster";
    }
    // Reached only by a value with no case above, as the switch has no default.
    return "";
}

// For Scavenger and DragonMaster the tap on a lit cell is already a second step before anything
// happens.
bool ClassAbilities::NeedsConfirmation() {
    switch (Class()) {
    case GearSet::Valkyn:
    case GearSet::Scavenger:
    case GearSet::DragonMaster: return false;
    default: return true;
    }
}

void ClassAbilities::Awake() { _player = gameObject()->GetComponent<Player>(); }

void ClassAbilities::Start() {
    if (Player* player = GetPlayer())
        if (engine::Animator* animator = player->Animator) {
            // Both callbacks come from the hero's animation: HandleValkynResurrect merely sets a
            // trigger, and the hearts and the change of state follow when these events are raised.
            animator->RegisterEvent("RestoreHearts", [this] { RestoreHearts(); }, this);
            animator->RegisterEvent("ResurrectFinished", [this] { ResurrectFinished(); }, this);
        }
}

// Looks the hero up again while the reference is empty, so it also works when called before Awake.
Player* ClassAbilities::GetPlayer() {
    if (!_player) _player = gameObject()->GetComponent<Player>();
    return _player.Get();
}

// _executing and _selectedAbilityHex stay out of the save; FinishAbility clears both before it
// calls SavePlayer. A field added here needs its line in ReadFrom too.
void ClassAbilities::WriteTo(PlayerSave& save) const {
    save.AppliedClassAbilities = AppliedClassAbilities;
    save.UsedRessurrection = UsedRessurrection;
    save.LevelsSinceHealerHeal = LevelsSinceHealerHeal;
    save.KillsSinceAbility = KillsSinceAbility;
}

void ClassAbilities::ReadFrom(const PlayerSave& save) {
    AppliedClassAbilities = save.AppliedClassAbilities;
    UsedRessurrection = save.UsedRessurrection;
    LevelsSinceHealerHeal = save.LevelsSinceHealerHeal;
    KillsSinceAbility = save.KillsSinceAbility;
}

// AppliedClassAbilities is set here but not tested, so the caller has to test it: a second run
// would give Valkyn another heart or take one more from IceMage. Skills are added only when the
// hero lacks them.
void ClassAbilities::ApplyStartBonus() {
    Player* player = GetPlayer();
    if (!player) return;
    AppliedClassAbilities = true;
    auto addSkill = [player](SkillType skill) {
        if (!player->HasSkill(skill)) player->AccruedSkills.push_back(skill);
    };
    switch (Class()) {
    case GearSet::Valkyn:
        if (Health* health = player->Health) {
            health->TotalHealth += 1;
            health->CurrentHealth += 1;
            Health::HeartsChangedEvent.Invoke();
        }
        break;
    case GearSet::DeathKnight: addSkill(SkillType::SweepingBash); break;
    case GearSet::Spartan: addSkill(SkillType::RapidBash); break;
    case GearSet::Scavenger:
        addSkill(SkillType::Recall);
        addSkill(SkillType::DisruptiveThrow);
        break;
    case GearSet::ForestWarrior: addSkill(SkillType::Thunderclap); break;
    case GearSet::Witch: addSkill(SkillType::Zealotry); break;
    case GearSet::Healer: addSkill(SkillType::Vengeance); break;
    case GearSet::IceMage:
        // Never below one: a hero with no heart or flask could not start.
        if (Mana* mana = player->Mana) {
            mana->TotalMana = std::max(1, mana->TotalMana - 1);
            // Current mana is just cut to fit the new total: 3 of 3 becomes 2 of 2, but 1 of 3
            // becomes 1 of 2.
            mana->CurrentMana = std::min(mana->CurrentMana, mana->TotalMana);
            Mana::ManaChangedEvent.Invoke();
        }
        // Unlike mana, the current hearts drop by one as well: 2 of 3 becomes 1 of 2, and 1 of 1
        // stays as it is. The total has to be lowered first, because it is the upper bound of the
        // clamp.
        if (Health* health = player->Health) {
            health->TotalHealth = std::max(1, health->TotalHealth - 1);
            health->CurrentHealth = std::clamp(health->CurrentHealth - 1, 1, health->TotalHealth);
            Health::HeartsChangedEvent.Invoke();
        }
        break;
    case GearSet::Viking: addSkill(SkillType::Pummel); break;
    case GearSet::DragonMaster: addSkill(SkillType::SweepingLunge); break;
    }
    // The counter starts at the full cooldown; using the ability puts it back to 0.
    KillsSinceAbility = GetAbilityCooldown();
}

// Gives the cells an aimed ability may be used on: living monsters for DragonMaster, free inner
// grass for Scavenger. The other classes get an empty list.
std::vector<Hex*> ClassAbilities::GatherAbilityHexes() const {
    std::vector<Hex*> out;
    switch (Class()) {
    case GearSet::DragonMaster:
        for (Hex* hex : MapManager::Hexes)
            if (auto* enemy = dynamic_cast<BaseEnemy*>(hex->Occupant()); enemy && !enemy->Dead) out.push_back(hex);
        break;
    case GearSet::Scavenger: {
        // WitchScatterAll tests the same conditions for its landing cells, so a new kind of
        // forbidden cell has to be added in both places.
        const Hex* rune = RuneHex();
        const Hex* spear = SpearHex();
        for (Hex* hex : MapManager::Hexes)
            if (hex->HexType == HexType::Grass && !hex->BorderHex && !hex->Occupant() && hex->HexId != GOAL_HEX_ID &&
                hex != rune && hex != spear)
                out.push_back(hex);
        break;
    }
    default: break;
    }
    return out;
}

void ClassAbilities::Update() {
    // The two aimed abilities take a tap on one of their lit cells.
    const GearSet set = Class();
    if (set != GearSet::Scavenger && set != GearSet::DragonMaster) return;
    Player* player = GetPlayer();
    if (!player || _executing || !AbilityReady()) return;
    Hex* hex = player->TappedTarget(PlayerMode::ClassAbility, set == GearSet::DragonMaster);
    if (!hex) return;
    if (player->CurrentHex) player->ChangeDirection(player->CurrentHex->Pos(), hex->Pos());
    // Has to be stored before the call, because ExecuteClassAbility refuses an aimed class without
    // a cell.
    _selectedAbilityHex = hex;
    ExecuteClassAbility();
}

void ClassAbilities::ExecuteClassAbility() {
    GameManager* gm = GameManager::Instance.Get();
    Player* player = GetPlayer();
    // Only from the hero's own turn, and only an ability that is there and ready: a button of a
    // class without one, or a second press, does nothing.
    if (!gm || !player || _executing || gm->State != GameState::PlayerTurn || !AbilityReady()) return;
    const GearSet set = Class();
    // Refused before anything is changed, so a press without a target costs no charge.
    if ((set == GearSet::Scavenger || set == GearSet::DragonMaster) && !_selectedAbilityHex) return;
    // FinishAbility is what clears this again. Every case below must therefore end there, or the
    // ability stays blocked and the turn does not come back.
    _executing = true;
    gm->UpdateState(GameState::ExecuteClassAbility);
    KillsSinceAbility = 0;
    gm->RefreshClassAbilityButton();
    switch (set) {
    case GearSet::Spartan: StartRoutine(SpartanShieldThrow()); break;
    case GearSet::Scavenger: StartRoutine(ScavengerTeleport()); break;
    case GearSet::Witch: StartRoutine(WitchScatterAll()); break;
    case GearSet::DragonMaster: StartRoutine(DragonExecute()); break;
    default: StartRoutine(FinishAbility()); break;
    }
}

void ClassAbilities::PlaceEffect(const engine::Prefab& effect, engine::Vec2 at) {
    if (!effect) return;
    engine::GameObject* clone = engine::Instantiate(effect, at, nullptr);
    if (!clone) return;
    // The callback holds a Ref, so a clone already destroyed by then is left alone.
    engine::Ref<engine::GameObject> ref(clone);
    Helpers::WaitAndExecute(this, EFFECT_LIFETIME, [ref] {
        if (engine::GameObject* o = ref.Get()) engine::Destroy(o);
    });
}

// Flies one shield clone from monster to monster, stunning each on arrival, and then back to where
// it started. The hero's own shield is hidden meanwhile. With three living targets the flight
// takes about four times SHIELD_FLIGHT plus three times SHIELD_PAUSE.
engine::Routine ClassAbilities::SpartanShieldThrow() {
    Player* player = GetPlayer();
    engine::GameObject* heroShield = nullptr;
    if (engine::GameObject* holder = ShieldHolder.Get()) {
        engine::Transform& t = holder->transform();
        // The shield picture is the first child of the holder's first child. Without it the flight
        // starts and ends at the hero's position.
        if (t.childCount() > 0 && t.GetChild(0)->childCount() > 0) heroShield = t.GetChild(0)->GetChild(0)->gameObject();
    }
    const engine::Vec2 home = heroShield ? heroShield->transform().position() : player->transform().position();
    if (heroShield) heroShield->SetActive(false);
    engine::Ref<engine::GameObject> shield(SpartanShield ? engine::Instantiate(SpartanShield, home, nullptr) : nullptr);
    std::vector<BaseEnemy*> monsters = LivingMonsters();
    const int heroId = player->CurrentHex ? player->CurrentHex->HexId : 0;
    // Nearness here is the difference of cell ids, not a distance on the board: from cell 40, a
    // monster on 38 comes before one on 45. Equal differences keep the order of the list.
    std::stable_sort(monsters.begin(), monsters.end(), [heroId](const BaseEnemy* a, const BaseEnemy* b) {
        return std::abs(a->CurrentHex->HexId - heroId) < std::abs(b->CurrentHex->HexId - heroId);
    });
    // The routine waits between blows and monsters may vanish meanwhile, so the raw pointers
    // become Refs before the first wait.
    std::vector<engine::Ref<BaseEnemy>> targets(monsters.begin(), monsters.end());
    for (const auto& ref : targets) {
        BaseEnemy* enemy = ref.Get();
        if (!enemy || enemy->Dead || !enemy->CurrentHex) continue;
        const engine::Vec2 at = enemy->CurrentHex->Pos();
        if (engine::GameObject* s = shield.Get()) engine::Tweens::DOMove(s->transform(), at, SHIELD_FLIGHT).SetEase(engine::Ease::Linear);
        co_await engine::Wait{SHIELD_FLIGHT};
        PlaceEffect(SpartanShieldImpact, at);
        // Asked again because the monster may have died while the shield was in the air.
        if (BaseEnemy* e = ref.Get(); e && !e->Dead) e->Stun(true);
        co_await engine::Wait{SHIELD_PAUSE};
    }
    if (engine::GameObject* s = shield.Get()) engine::Tweens::DOMove(s->transform(), home, SHIELD_FLIGHT).SetEase(engine::Ease::Linear);
    co_await engine::Wait{SHIELD_FLIGHT};
    if (heroShield) heroShield->SetActive(true);
    if (engine::GameObject* s = shield.Get()) engine::Destroy(s);
    co_await FinishAbility();
}

engine::Routine ClassAbilities::ScavengerTeleport() {
    Player* player = GetPlayer();
    Hex* target = _selectedAbilityHex;
    if (player->CurrentHex) PlaceEffect(ScavengerTeleportEffect, player->CurrentHex->Pos());
    co_await engine::Wait{TELEPORT_PAUSE};
    // The cell may have been taken meanwhile only by something the board already refuses.
    if (target && !target->Occupant()) {
        player->transform().SetPosition(target->Pos());
        player->SetNewPosition(target);
        PlaceEffect(ScavengerTeleportEffect, target->Pos());
    }
    // Also reached when the hero could not move: the charge is spent, but the turn still comes
    // back.
    co_await FinishAbility();
}

// Works in two passes: first every unit leaves its cell and rises, then each drops onto a random
// free cell. All cells are emptied before any is handed out, so units can swap places and one may
// even land where it stood. The hero comes last in both passes.
engine::Routine ClassAbilities::WitchScatterAll() {
    Player* player = GetPlayer();
    std::vector<engine::Ref<FieldItem>> units;
    for (BaseEnemy* enemy : LivingMonsters())
        if (enemy->CurrentHex) units.emplace_back(enemy);
    if (const GameManager* gm = GameManager::Instance.Get())
        if (engine::GameObject* pool = gm->PooledObjectHolder.Get())
            for (Bomb* bomb : pool->GetComponentsInChildren<Bomb>(false))
                if (bomb->CurrentHex && !bomb->Dead) units.emplace_back(bomb);
    units.emplace_back(player);

    for (const auto& ref : units) {
        FieldItem* unit = ref.Get();
        if (!unit || !unit->CurrentHex) continue;
        Hex* from = unit->CurrentHex;
        PlaceEffect(WitchScatter, from->Pos());
        engine::Tweens::DOMove(unit->transform(), from->Pos() + engine::Vec2{0.0f, SCATTER_RISE}, SCATTER_FLIGHT)
            .SetEase(engine::Ease::Linear);
        if (from->HexType == HexType::Grass) from->Walkable = true;
        if (from->Occupant() == unit) from->OccupiedUnit = nullptr;
        // Kept as the landing place for a unit that finds no free cell.
        unit->PreviousHex = from;
        // An empty CurrentHex marks the unit as in the air; the second pass places just those.
        unit->CurrentHex = nullptr;
        co_await engine::Wait{SCATTER_STEP};
    }
    co_await engine::Wait{SCATTER_PAUSE};

    // Every free grass cell but the exit, the rune's and the spear's, in an order of its own.
    engine::Random shuffle(Helpers::Random().Next());
    // Each free cell gets a random key, and sorting by key is the shuffle. The shared generator
    // gives one number, the seed, however many cells are free.
    std::vector<std::pair<uint64_t, Hex*>> keyed;
    const Hex* rune = RuneHex();
    const Hex* spear = SpearHex();
    for (Hex* hex : MapManager::Hexes)
        if (hex->HexType == HexType::Grass && !hex->BorderHex && hex->HexId != GOAL_HEX_ID && hex != rune && hex != spear &&
            !hex->Occupant())
            keyed.emplace_back(shuffle.Next(), hex);
    // Compares keys alone, so equal keys keep board order and the result does not depend on
    // pointer values.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    size_t next = 0;
    for (const auto& ref : units) {
        FieldItem* unit = ref.Get();
        if (!unit || unit->CurrentHex) continue;
        // More units than free cells cannot happen on this board; were it so, the unit goes back.
        Hex* landing = next < keyed.size() ? keyed[next++].second : unit->PreviousHex;
        if (!landing) continue;
        unit->SetNewPosition(landing);
        // Puts the unit above its new cell, so that the tween below lets it sink from there rather
        // than slide across the board.
        unit->transform().SetPosition(landing->Pos() + engine::Vec2{0.0f, SCATTER_RISE});
        engine::Tweens::DOMove(unit->transform(), landing->Pos(), SCATTER_FLIGHT).SetEase(engine::Ease::Linear);
        co_await engine::Wait{SCATTER_STEP};
    }
    // Lets the last unit finish its drop before the landing effects play on all the cells
    // together.
    co_await engine::Wait{SCATTER_FLIGHT};
    for (const auto& ref : units)
        if (FieldItem* unit = ref.Get(); unit && unit->CurrentHex) PlaceEffect(WitchScatter, unit->CurrentHex->Pos());
    co_await FinishAbility();
}

engine::Routine ClassAbilities::DragonExecute() {
    Hex* target = _selectedAbilityHex;
    // The victim is fixed before the flight. If it dies meanwhile, the explosion still shows but
    // nobody is hit.
    engine::Ref<BaseEnemy> enemy(target ? dynamic_cast<BaseEnemy*>(target->Occupant()) : nullptr);
    if (target) {
        const engine::Vec2 at = target->Pos();
        engine::Ref<engine::GameObject> projectile(
            DragonProjectile ? engine::Instantiate(DragonProjectile, at + engine::Vec2{DRAGON_OFFSET, DRAGON_OFFSET}, nullptr) : nullptr);
        if (engine::GameObject* p = projectile.Get()) engine::Tweens::DOMove(p->transform(), at, DRAGON_FLIGHT);
        co_await engine::Wait{DRAGON_FLIGHT};
        if (engine::GameObject* p = projectile.Get()) engine::Destroy(p);
        PlaceEffect(DragonExplosion, at);
        if (BaseEnemy* e = enemy.Get(); e && !e->Dead) e->GetHit(false, true, false);
    }
    co_await FinishAbility();
}

engine::Routine ClassAbilities::FinishAbility() {
    // The ability's turn of the defeat clip ends with it, as a hero action's does.
    if (GifHandler* gif = GifHandler::Instance.Get()) gif->StopRecording();
    co_await engine::Wait{FINISH_PAUSE};
    _selectedAbilityHex = nullptr;
    GameManager* gm = GameManager::Instance.Get();
    Player* player = GetPlayer();
    if (gm) gm->RefreshClassAbilityButton();
    if (player) {
        // The ability may have killed the last monster; the hero then walks freely.
        const bool anyLeft = !LivingMonsters().empty();
        player->Mode = anyLeft ? PlayerMode::Normal : PlayerMode::FreeWalk;
        // Units moved: the cells the monsters threaten are theirs from where they stand now.
        player->GatherEnemyAttackHexes();
    }
    // Cleared after the last wait, so no second ability can start while this one is still
    // finishing.
    _executing = false;
    if (player) player->HighlightViableHexes();
    // The hero keeps his turn: the ability costs no move, and the turn's start is not run again.
    if (gm) gm->ReturnFromClassAbility();
    // Comes last, so that the save holds the spent charge and the new positions after the
    // ability's own state has been left.
    if (gm) gm->SavePlayer(false);
}

// Returns true when the class has a hit effect of its own. An unset prefab still counts as true,
// because PlaceEffect just returns on it.
bool ClassAbilities::PlayEffect(Hex* hex) {
    if (!hex) return false;
    const engine::Prefab* effect = nullptr;
    switch (Class()) {
    case GearSet::ForestWarrior: effect = &ForestWarriorHitEffect; break;
    case GearSet::Witch: effect = &WitchHitEffect; break;
    case GearSet::IceMage: effect = &IcemageHitEffect; break;
    case GearSet::DragonMaster: effect = &DragonMasterHitEffect; break;
    default: return false;
    }
    PlaceEffect(*effect, hex->Pos() + engine::Vec2{0.0f, 0.12f});
    return true;
}

// The push runs from the hero's cell towards enemyHex, so the hero must still stand where he
// struck from when this is called.
void ClassAbilities::ForestWarriorPushback(Hex* enemyHex) {
    if (Class() != GearSet::ForestWarrior || !enemyHex) return;
    Player* player = GetPlayer();
    if (!player || !player->CurrentHex || !player->ShieldBash) return;
    player->SpawnTaggedObjectAtSelf(enemyHex->Pos(), PoolTags::WIND_CIRCLE_EFFECT);
    player->ShieldBash->PushUnitsInDirection(player->CurrentHex, enemyHex, 1);
    // Blown over the edge or into lava, a monster dies at once: the blow lands in the monsters'
    // turn, which may end before the push's flight does, and no monster may stand there in the
    // hero's turn.
    for (BaseEnemy* enemy : LivingMonsters()) {
        // Looks at where every monster stands now, not at enemyHex, since a pushed monster has a
        // new cell.
        Hex* at = enemy->CurrentHex;
        if (!at || !(at->BorderHex || at->HexType == HexType::Lava)) continue;
        if (at->HexType == HexType::Lava) at->PlayLavaSizzle();
        else player->SpawnTaggedObjectAtSelf(at->Pos(), PoolTags::GENERIC_DEATH_EFFECT);
        enemy->GetHit(true, true, false);
    }
}

// Joins the targets of the normal attack and of the lunge, by the cells they stand on now.
// Monsters that are gone or have no cell drop out, and one in both lists appears twice.
std::vector<Hex*> ClassAbilities::StruckMonsterHexes() const {
    std::vector<Hex*> out;
    const Player* player = _player.Get();
    if (!player) return out;
    auto add = [&out](const std::vector<engine::Ref<BaseEnemy>>& list) {
        for (const auto& ref : list)
            if (const BaseEnemy* e = ref.Get(); e && e->CurrentHex) out.push_back(e->CurrentHex);
    };
    if (player->NormalMode) add(player->NormalMode->AttackableTargets);
    if (player->Lunge) add(player->Lunge->ClassAbilityLungeTargets);
    return out;
}

// One roll decides for the whole blow: 0, 1 and 2 pass, 3 and 4 do not. After that at most one
// extra monster is hit, the first living one found beside a struck cell.
void ClassAbilities::VikingCleave() {
    if (Class() != GearSet::Viking) return;
    // Three chances in five.
    if (Helpers::Random().Range(0, 5) > 2) return;
    Player* player = GetPlayer();
    for (Hex* struck : StruckMonsterHexes()) {
        for (Hex* near : struck->Neighbors) {
            // This can be a monster the blow itself struck, when it stands next to another struck
            // one.
            auto* enemy = dynamic_cast<BaseEnemy*>(near->Occupant());
            if (!enemy || enemy->Dead) continue;
            if (player) player->PlayHitSound();
            enemy->GetHit(false, true, false);
            // Leaves both loops, which keeps the cleave to a single extra hit.
            return;
        }
    }
}

void ClassAbilities::DeathKnightStrike() {
    if (Class() != GearSet::DeathKnight) return;
    std::vector<BaseEnemy*> stunned;
    for (Hex* struck : StruckMonsterHexes())
        for (Hex* near : struck->Neighbors) {
            auto* enemy = dynamic_cast<BaseEnemy*>(near->Occupant());
            // A monster beside two struck cells is found twice; the search keeps it in the list
            // once, so it is stunned once.
            if (enemy && !enemy->Dead && std::find(stunned.begin(), stunned.end(), enemy) == stunned.end()) stunned.push_back(enemy);
        }
    // Stunning waits until the gathering is done, so it cannot change the cells being searched.
    for (BaseEnemy* enemy : stunned) {
        enemy->Stun(true);
        if (enemy->CurrentHex) PlaceEffect(DeathknightStunEffect, enemy->CurrentHex->Pos());
    }
}

void ClassAbilities::HealerHealAtLevelStart(int level) {
    if (Class() != GearSet::Healer) return;
    // At level 5 a counter of 3 heals and returns to 0; at other levels the counter has to be
    // exactly 5. Asking for more than 0 keeps a second call at level 5 from healing again.
    if ((level == 5 && LevelsSinceHealerHeal > 0) || LevelsSinceHealerHeal == 5) {
        LevelsSinceHealerHeal = 0;
        if (Player* player = GetPlayer(); player && player->Health) player->Health->Heal(1);
    }
}

bool ClassAbilities::RiseAhead() const {
    // Asked first because HandleValkynResurrect marks the resurrection as used at once: the test
    // below would say no while the hero is still getting up.
    if (_rising) return true;
    const MapManager* map = MapManager::Instance.Get();
    return Class() == GearSet::Valkyn && !UsedRessurrection && !(map && map->IsTutorial());
}

// Both flags are set before the wait, so during the delay the rise already counts as used and
// RiseAhead still answers true. ResurrectFinished ends that.
engine::Routine ClassAbilities::HandleValkynResurrect() {
    UsedRessurrection = true;
    _rising = true;
    co_await engine::Wait{RESURRECT_DELAY};
    if (Player* player = GetPlayer()) player->SetTrigger("Resurrect");
}

void ClassAbilities::RestoreHearts() {
    Player* player = GetPlayer();
    // Asks for the whole total, which is enough even from zero hearts.
    if (player && player->Health) player->Health->Heal(player->Health->TotalHealth);
}

void ClassAbilities::ResurrectFinished() {
    GameManager* gm = GameManager::Instance.Get();
    // Cleared before the check below, so that an early return does not leave RiseAhead answering
    // true.
    _rising = false;
    // The state may have moved on during the animation; only a game still in Defeat is taken to
    // StateAfterDeath.
    if (!gm || gm->State != GameState::Defeat) return;
    gm->UpdateState(gm->StateAfterDeath);
}

} // namespace game
