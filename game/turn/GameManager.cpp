/*
 * Drives a level's turns as a state machine: UpdateState stores the new state, announces it and
 * runs its handler, and a handler usually ends by asking for the next state. A full round passes
 * through PlayerTurn, PlayerExecute, AfterPlayer, ChoosingSkill, EnemyTurn, EnemyExecute and
 * AfterEnemy, with shortcuts for free turns, an empty board, victory and defeat. Some phases wait
 * for others to carry on, such as monsters reporting through EnemyFinishedMove. These calls nest,
 * so State may already have moved on when UpdateState returns. The shared Counters keep turn,
 * streak and mana counts from one round to the next, and the buttons and gauges are told of
 * changes through events.
 */
#include "game/turn/GameManager.h"

#include <algorithm>
#include <string>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/physics/BoxCollider2D.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/progression/AchievementHelper.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Settings.h"
#include "game/online/GifHandler.h"
#include "game/units/Bomb.h"
#include "game/units/ClassAbilities.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Leap.h"
#include "game/units/ShieldBash.h"
#include "game/units/Player.h"
#include "game/units/Spear.h"
#include "game/units/Throw.h"
#include "game/units/Portal.h"
#include "game/units/PowerRune.h"
#include "game/units/Tome.h"

namespace game {

void GameManager::Awake() {
    Instance = this;
    Settings::EnsureLoaded();
}

void GameManager::OnDestroy() {
    // Clears the instance only while it is still this one, so a manager destroyed after its
    // successor has awoken does not wipe the successor out.
    if (Instance.Get() == this) Instance = nullptr;
}

// Finds the hero under UnitHolder on first use and searches again whenever the kept reference is
// empty. The answer can be null, so callers test it.
Player* GameManager::GetPlayer() {
    if (!_player)
        if (engine::GameObject* holder = UnitHolder.Get()) _player = holder->GetComponentInChildren<Player>();
    return _player.Get();
}

// The Defeat state alone does not mean the run is lost: when RiseAhead answers true, this returns
// false. Without a hero or class abilities a defeat counts as lost.
bool GameManager::RunLost() {
    if (State != GameState::Defeat) return false;
    const Player* player = GetPlayer();
    return !(player && player->ClassAbilities && player->ClassAbilities->RiseAhead());
}

void GameManager::UpdateState(GameState state) {
    // Set before the event and the handler, so listeners and nested calls already read the new
    // state.
    State = state;
    ChangeStateEvent.Invoke();
    switch (state) {
    case GameState::PlayerTurn: HandlePlayerTurn(); break;
    case GameState::ExecuteClassAbility: HandleExecuteClassAbility(); break;
    case GameState::PlayerExecute: HandlePlayerExecute(); break;
    case GameState::AfterPlayer: StartRoutine(HandleAfterPlayer()); break;
    case GameState::ChoosingSkill: HandleChoosingSkill(); break;
    case GameState::EnemyTurn: HandleEnemyTurn(); break;
    case GameState::EnemyExecute: HandleEnemyExecute(); break;
    case GameState::AfterEnemy: HandleAfterEnemy(); break;
    case GameState::Victory: HandleVictory(); break;
    case GameState::Defeat: StartRoutine(HandleDefeat()); break;
    case GameState::EndGame: StartRoutine(HandleEndGame()); break;
    }
}

void GameManager::HandlePlayerTurn() {
    Player* player = GetPlayer();
    // Passing false only refreshes the mana gauge; the turn itself is counted in
    // HandlePlayerExecute.
    HandleZealotry(false);
    // The defeat clip's turn cycle ends where the next hero turn begins.
    if (GifHandler* gif = GifHandler::Instance.Get()) gif->StopRecording();
    // Kills reported from here on, during the hero's move and by the bombs after it, count for
    // this turn until HandleAfterPlayer reads the flag.
    KillThisTurn = false;
    ToggleFieldItemColliders(false);
    PlayerTurnEvent.Invoke();
    // After the turn-start steps: the spear may have been picked up, the bash rested a turn.
    RefreshAbilityButtons();
    ToggleAbilitiesPanel(true);
    ToggleWalkableRune(true);
    if (player) player->HighlightViableHexes();
    RefreshClassAbilityButton();
    SavePlayer(false);
    // Walled in with nothing ready, the hero could only wait for ever: the turn passes.
    if (player && !player->HasAnyAction()) StartRoutine(PassWalledInTurn());
}

engine::Routine GameManager::PassWalledInTurn() {
    WalledInEvent.Invoke();
    co_await engine::Wait{WALLED_IN_PAUSE};
    // Something else may have changed the state during the pause; the turn is then no longer this
    // routine's to pass.
    if (State != GameState::PlayerTurn) co_return;
    // Passing through PlayerExecute makes the skipped turn count like a played one. That handler
    // does not move on by itself, so AfterPlayer is requested here.
    UpdateState(GameState::PlayerExecute);
    UpdateState(GameState::AfterPlayer);
}

// Works out what the ability buttons should show and changes nothing. Where a component is
// missing, its part of the view keeps the defaults.
GameManager::AbilityButtonsView GameManager::AbilityButtonsFor(const Player& player) {
    AbilityButtonsView view;
    const bool hasMana = player.Mana && player.Mana->CurrentMana > 0;
    view.LeapUsable = hasMana && !(player.Leap && player.Leap->SwiftLeapExtraTurn);
    if (const ShieldBash* bash = player.ShieldBash) {
        view.BashUsable = !bash->OnCooldown;
        view.BashTurnsLeft = bash->TurnsLeft();
    }
    // Follow and Recall are offered only while the spear is out of the hero's hand, and Follow
    // wins when he has both skills.
    const bool holding = player.Throw && player.Throw->HoldingSpear;
    if (!holding && player.HasSkill(SkillType::Follow)) {
        view.Follow = true;
        const Spear* spear = Spear::Instance.Get();
        // Following needs a spear that lies on a cell with nobody on it.
        view.FollowUsable = spear && spear->CurrentHex && !spear->CurrentHex->Occupant();
    } else if (!holding && player.HasSkill(SkillType::Recall)) {
        view.Recall = true;
    }
    view.Judgment = player.HasSkill(SkillType::Judgment);
    view.JudgmentUsable = view.Judgment && hasMana;
    view.SpearUsable = player.Throw && player.Throw->SpearUsable();
    return view;
}

void GameManager::RefreshAbilityButtons() {
    if (Player* player = GetPlayer()) AbilityButtonsEvent.Invoke(AbilityButtonsFor(*player));
}

GameManager::ClassAbilityButtonView GameManager::ClassAbilityButtonFor(const Player& player) {
    ClassAbilityButtonView view;
    view.Class = ClassAbilities::Class();
    const MapManager* map = MapManager::Instance.Get();
    // A class with no button sprite gets no button, and neither does the tutorial. When there is
    // no map, the level is taken not to be a tutorial.
    view.Shown = !ClassAbilities::GetAbilityBtnSprite().empty() && !(map && map->IsTutorial());
    view.Active = ClassAbilities::HasActiveAbility(view.Class);
    view.Cooldown = ClassAbilities::CooldownOf(view.Class);
    if (const ClassAbilities* abilities = player.ClassAbilities) view.KillsSinceAbility = abilities->KillsSinceAbility;
    return view;
}

void GameManager::RefreshClassAbilityButton() {
    if (Player* player = GetPlayer()) ClassAbilityButtonEvent.Invoke(ClassAbilityButtonFor(*player));
}

// Gives the hero his class's start bonus and copies the result into the save, returning that same
// save. If the bonus was applied before, or there is no hero, the save comes back untouched.
PlayerSave& GameManager::ApplyClassAbilities(PlayerSave& save) {
    Player* player = GetPlayer();
    ClassAbilities* abilities = player ? player->ClassAbilities : nullptr;
    if (!abilities || abilities->AppliedClassAbilities) return save;
    abilities->ApplyStartBonus();
    abilities->WriteTo(save);
    // Written at once: a run closed before its next save keeps the bonus it is marked as having.
    save.Skills = player->AccruedSkills;
    // Health and mana are read after ApplyStartBonus, so whatever the bonus changed in them
    // reaches the save.
    if (const Health* health = player->Health) {
        save.CurrentHealth = health->CurrentHealth;
        save.MaxHealth = health->TotalHealth;
    }
    if (const Mana* mana = player->Mana) {
        save.CurrentMana = mana->CurrentMana;
        save.MaxMana = mana->TotalMana;
    }
    RefreshAbilityButtons();
    RefreshClassAbilityButton();
    return save;
}

// Unlike HandlePlayerExecute, this counts no turn. The hero's turn resumes through
// ReturnFromClassAbility.
void GameManager::HandleExecuteClassAbility() {
    if (GifHandler* gif = GifHandler::Instance.Get()) gif->StartRecording();
    if (Player* player = GetPlayer()) player->Mode = PlayerMode::Normal;
    // Nothing else may be pressed while the ability runs, and the items' cells close as they do
    // out of the hero's turn.
    ToggleAbilitiesPanel(false);
    ToggleWalkableRune(false);
    _common.TriggerEvent(EventTriggerType::ResetViables, 1);
}

void GameManager::ReturnFromClassAbility() {
    // If the ability led to another state, such as a defeat, that state must not be overwritten.
    if (State != GameState::ExecuteClassAbility) return;
    // Set directly instead of through UpdateState, because this is still the same turn:
    // HandlePlayerTurn would clear KillThisTurn and raise the turn-start event a second time.
    State = GameState::PlayerTurn;
    ToggleWalkableRune(true);
    ChangeStateEvent.Invoke();
    RefreshAbilityButtons();
    ToggleAbilitiesPanel(true);
    // The ability spent, the hero may have nothing left to do (walled in, or put there).
    if (Player* player = GetPlayer(); player && !player->HasAnyAction()) StartRoutine(PassWalledInTurn());
}

void GameManager::HandlePlayerExecute() {
    Player* player = GetPlayer();
    if (GifHandler* gif = GifHandler::Instance.Get()) gif->StartRecording();
    if (player) player->Mode = PlayerMode::Normal;
    ToggleFieldItemColliders(true);
    ToggleAbilitiesPanel(false);
    _common.TriggerEvent(EventTriggerType::ResetViables, 1);
    ToggleWalkableRune(false);
    Counters.TotalTurns += 1;
    // Must run before TurnsThisGame grows, because HandleZealotry sets the regeneration length
    // only while that counter is 0.
    HandleZealotry(true);
    Counters.TurnsThisGame += 1;
}

// Settles the hero's move in a fixed order: reaching the goal or the portal, then the waiting
// bombs, then death, then streaks and follow-up strikes. An earlier outcome ends the routine, so a
// hero who reaches the goal wins before a bomb can go off.
engine::Routine GameManager::HandleAfterPlayer() {
    PlayerAfterTurnEvent.Invoke();
    Player* player = GetPlayer();
    if (player && player->CurrentHex && player->CurrentHex->HexId == 75) {
        UpdateState(GameState::Victory);
        co_return;
    }
    if (Portal* portal = LevelPortal.Get(); portal && player && portal->CurrentHex && player->CurrentHex == portal->CurrentHex) {
        UpdateState(GameState::EndGame);
        co_return;
    }
    // Bombs that landed in the monsters' turn go off now, one after another.
    std::vector<engine::Ref<Bomb>> bombs;
    // Only active bombs are collected. They are held as references because the waits below give
    // them time to disappear.
    if (engine::GameObject* pool = PooledObjectHolder.Get())
        for (Bomb* bomb : pool->GetComponentsInChildren<Bomb>(false)) bombs.emplace_back(bomb);
    for (auto& ref : bombs) {
        Bomb* bomb = ref.Get();
        // A bomb destroyed or put away during an earlier wait is skipped.
        if (!bomb || !bomb->gameObject()->activeInHierarchy()) continue;
        bomb->Detonate();
        co_await engine::Wait{BOMB_INTERVAL};
        // The plain pointer may be out of date after the wait, so the hero is fetched again.
        player = GetPlayer();
    }
    if (player && player->Health && player->Health->CurrentHealth < 1) {
        StateAfterDeath = GameState::ChoosingSkill;
        UpdateState(GameState::Defeat);
        co_return;
    }
    // Stays in place for the rest of the round: HandleAfterEnemy does not set it, so a death found
    // there carries PlayerTurn, while one found just above carries ChoosingSkill.
    StateAfterDeath = GameState::PlayerTurn;
    if (KillThisTurn) {
        // Counts turns in a row with a kill: three such turns give 3, and the next turn without
        // one sets it back to 0. KillStreak counts single kills but is broken by the same empty
        // turn.
        Counters.TurnsWithKills += 1;
        AchievementHelper::CheckTheyWillBurn(Counters.TurnsWithKills);
    } else {
        Counters.KillStreak = 0;
        Counters.TurnsWithKills = 0;
        KillStreakBrokenEvent.Invoke();
    }
    // The classes that strike again after the hero's move.
    if (player && player->ClassAbilities) {
        player->ClassAbilities->VikingCleave();
        player->ClassAbilities->DeathKnightStrike();
    }
    if (player) player->GatherEnemyAttackHexes();
    if (player && player->Throw && player->Throw->NeedToReturnWeapon) {
        // The ice mage's weapon flies home first; its clip carries the turn on.
        player->SetTrigger("IcemageReturn");
        co_return;
    }
    UpdateState(GameState::ChoosingSkill);
}

void GameManager::HandleChoosingSkill() {
    Player* player = GetPlayer();
    PowerRune* rune = LevelRune.Get();
    if (rune && player && rune->CurrentHex && player->CurrentHex == rune->CurrentHex) {
        // TurnsThisGame does not grow again before the monsters' turn, so HandleEnemyTurn finds
        // the two equal and resumes the clip stopped here.
        Counters.TurnVisitedRune = Counters.TurnsThisGame;
        // The clip pauses while the offer is open.
        if (GifHandler* gif = GifHandler::Instance.Get()) gif->StopRecording();
        Counters.TimesVisitedRune += 1;
        // The hero stands on the cell: it stays his when the rune goes.
        rune->CurrentHex = nullptr;
        engine::Destroy(rune->gameObject());
        // Without this, ToggleWalkableRune would go on looking for the rune that was just used up.
        LevelRune = nullptr;
        SkillSelected = false;
        // With a listener the state stays at ChoosingSkill until the choice carries the turn on.
        // Without one nobody could answer, so the turn goes straight to the monsters.
        if (SkillOfferEvent.SubscriberCount() > 0) {
            SkillOfferEvent.Invoke();
            return;
        }
    }
    UpdateState(GameState::EnemyTurn);
}

void GameManager::HandleEnemyTurn() {
    Player* player = GetPlayer();
    if (Counters.TurnsThisGame == Counters.TurnVisitedRune)
        if (GifHandler* gif = GifHandler::Instance.Get()) gif->StartRecording();
    if (player && player->FreeTurnActivated) {
        // A free turn is used up here, before EnemyTurnEvent, so the monsters neither plan nor
        // move.
        player->FreeTurnActivated = false;
        UpdateState(GameState::PlayerTurn);
        return;
    }
    // A swift leap costs no monster turn; the next hero turn clears the flag.
    if (player && player->Leap && player->Leap->SwiftLeapActivated) {
        UpdateState(GameState::PlayerTurn);
        return;
    }
    EnemyTurnEvent.Invoke();
    _currentEnemies.clear();
    for (BaseEnemy* e : GetAllEnemies()) _currentEnemies.emplace_back(e);
    MapManager* map = MapManager::Instance.Get();
    if (map) map->HandleRequiredKills(false);
    if (!_currentEnemies.empty()) {
        // Reset before any monster can move, since a move may report its end at once.
        _enemiesFinished = 0;
        // All monsters plan before the first one moves, because the moves start only with
        // EnemyExecute below.
        for (auto& ref : _currentEnemies)
            if (BaseEnemy* e = ref.Get()) e->CalculatePaths();
        UpdateState(GameState::EnemyExecute);
        return;
    }
    if (map) map->HandleRequiredKills(true);
    // With no monsters left the turn returns to the hero in free walk. HandlePlayerExecute sets
    // the mode back to Normal on each move, so it is set again every round the board stays empty.
    if (player) player->Mode = PlayerMode::FreeWalk;
    UpdateState(GameState::PlayerTurn);
}

void GameManager::HandleEnemyExecute() {
    // Monsters in attack position go first, and each group keeps its order: A, B, C, D with B and
    // D ready to attack become B, D, A, C. Monsters already gone fall into the second group, and
    // the list keeps its length, which EnemyFinishedMove compares against.
    std::stable_partition(_currentEnemies.begin(), _currentEnemies.end(), [](const engine::Ref<BaseEnemy>& r) {
        BaseEnemy* e = r.Get();
        return e && e->InAttackPosition;
    });
    // A move may finish at once and carry the turn on before this loop ends, so walk a copy.
    const std::vector<engine::Ref<BaseEnemy>> movers = _currentEnemies;
    for (const auto& ref : movers) {
        if (BaseEnemy* e = ref.Get()) {
            e->MakeMove();
        } else {
            // Gone since planning (its scene object was destroyed): it can make no move, and the
            // turn must not wait for it.
            EnemyFinishedMove();
        }
    }
}

// Must be called exactly once for each monster in the list: with three monsters the third call
// ends the phase. One call too few would leave the turn waiting, and calls in any other state are
// ignored.
void GameManager::EnemyFinishedMove() {
    if (State != GameState::EnemyExecute) return;
    _enemiesFinished += 1;
    if (_enemiesFinished == static_cast<int>(_currentEnemies.size())) UpdateState(GameState::AfterEnemy);
}

void GameManager::HandleAfterEnemy() {
    Player* player = GetPlayer();
    // Checked after the last monster has reported, so the remaining monsters still finish their
    // moves when an earlier one has brought the hero down.
    if (player && player->Health && player->Health->CurrentHealth < 1) {
        UpdateState(GameState::Defeat);
        return;
    }
    UpdateState(GameState::PlayerTurn);
}

void GameManager::AddToKillStreak() {
    // Set before the early return, so the kill still counts for the turn when the streak itself no
    // longer grows.
    KillThisTurn = true;
    Player* player = GetPlayer();
    if (player && player->ExecutedKillStreakAbilityThisLevel) return;
    // Sends the count before this kill: the first kill of a streak sends 0, the third sends 2.
    KillStreakGrewEvent.Invoke(Counters.KillStreak);
    Counters.KillStreak += 1;
    // Tests for exactly 3, so a fourth kill in the same streak does not set the skills off again.
    if (Counters.KillStreak == 3 && player) player->HandleKillStreakSkills();
}

// Counts towards the next point of mana and reports the gauge. The hero's move passes true to
// count a turn; the start of his turn passes false to report only.
void GameManager::HandleZealotry(bool iterate) {
    Player* player = GetPlayer();
    if (iterate) Counters.TurnsSinceManaUse += 1;
    // The gauge's count is the one before this turn's regeneration.
    ManaRegenView view;
    view.TurnsLeft = Counters.TurnsRequiredForRegen - Counters.TurnsSinceManaUse;
    if (Counters.TurnsThisGame == 0) {
        // Five turns for a point of mana, four with one of the two skills and three with both.
        Counters.TurnsRequiredForRegen = 5;
        if (player && player->HasSkill(SkillType::Zealotry)) Counters.TurnsRequiredForRegen -= 1;
        if (player && player->HasSkill(SkillType::GreaterZealotry)) Counters.TurnsRequiredForRegen -= 1;
    }
    Mana* mana = player ? player->Mana : nullptr;
    if (Counters.TurnsSinceManaUse >= Counters.TurnsRequiredForRegen) {
        if (mana) mana->AlterMana(1);
        Counters.TurnsSinceManaUse = 0;
    }
    if (mana && mana->CurrentMana < mana->TotalMana) {
        // The share of the wait already done: after 2 of 5 turns it is 1 - 3 / 5 = 0.4. Right
        // after a point is gained the count is 0, and so is the fill.
        view.Fill = 1.0f - static_cast<float>(Counters.TurnsRequiredForRegen - Counters.TurnsSinceManaUse) / static_cast<float>(Counters.TurnsRequiredForRegen);
    } else {
        // Turns spent at full mana do not add up, so the wait starts from the beginning once mana
        // is used. A hero without a Mana component is also shown as full.
        Counters.TurnsSinceManaUse = 0;
        view.Full = true;
    }
    ManaRegenEvent.Invoke(view);
}

void GameManager::ToggleFieldItemColliders(bool on) {
    for (engine::GameObject* holder : {UnitHolder.Get(), PooledObjectHolder.Get()}) {
        if (!holder) continue;
        // Passing true includes inactive objects, so pooled items get the setting as well. Dead
        // items keep their colliders as they are.
        for (FieldItem* item : holder->GetComponentsInChildren<FieldItem>(true))
            if (item && !item->Dead && item->Collider) item->Collider->SetEnabled(on);
    }
}

void GameManager::ToggleAbilitiesPanel(bool on) { AbilitiesPanelEvent.Invoke(on); }

void GameManager::ToggleWalkableRune(bool walkable) {
    // The hero may step onto the level's items in his turn; monsters never path through them.
    FieldItem* items[] = {LevelRune.Get(), LevelTome.Get(), LevelPortal.Get()};
    for (FieldItem* item : items)
        if (item && item->CurrentHex) item->CurrentHex->Walkable = walkable;
    const MapManager* map = MapManager::Instance.Get();
    const bool locked = map && map->GoalLocked;
    // An occupied cell stays closed: opening it would let the hero hop onto its occupant.
    if (Hex* goal = GoalHex.Get()) goal->Walkable = walkable && !locked && !goal->Occupant();
}

// Includes monsters whose objects are inactive but leaves out the dead. The pointers are plain, so
// a caller that keeps them across moves should wrap them in references, as HandleEnemyTurn does.
std::vector<BaseEnemy*> GameManager::GetAllEnemies() const {
    std::vector<BaseEnemy*> out;
    engine::GameObject* holder = UnitHolder.Get();
    if (!holder) return out;
    for (BaseEnemy* e : holder->GetComponentsInChildren<BaseEnemy>(true))
        if (!e->Dead) out.push_back(e);
    return out;
}

// Takes no part in the turn flow: State stays as it is, and the fade is given no callback.
void GameManager::Vanish() {
    Player* player = GetPlayer();
    if (!player) return;
    player->SetTrigger("Vanish");
    player->FadeThenCall(0, 0.2f, nullptr);
}

} // namespace game
