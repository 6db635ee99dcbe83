#include "game/debug/InvariantChecker.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/enemies/Ork.h"
#include "game/turn/GameManager.h"
#include "game/units/FieldItem.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"
#include "game/units/ShieldBash.h"
#include "game/units/Spear.h"
#include "game/units/Throw.h"
#include "game/ui/GameMenu.h"
#include "game/ui/RunPanel.h"

namespace game {

namespace {

std::string Describe(const FieldItem* item) {
    std::ostringstream s;
    s << "'" << item->gameObject()->name << "'";
    return s.str();
}

int CellId(const Hex* hex) { return hex ? hex->HexId : 0; }

bool IsUnit(const FieldItem* item) {
    return item->FieldItemType == FieldItemType::Player || item->FieldItemType == FieldItemType::Enemy;
}

// The rune, the tome and the portal: their cells open to the hero during his turn only.
bool IsTurnItem(const FieldItem* item) {
    return item->FieldItemType == FieldItemType::Rune || item->FieldItemType == FieldItemType::Tome ||
           item->FieldItemType == FieldItemType::Portal;
}

} // namespace

InvariantChecker::InvariantChecker(int maxEnemyExecuteFrames, double maxPanelSeconds)
    : _maxEnemyFrames(maxEnemyExecuteFrames), _maxPanelSeconds(maxPanelSeconds) {
    _stateToken = GameManager::ChangeStateEvent.Subscribe([this] { OnStateChanged(); });
}

InvariantChecker::~InvariantChecker() { GameManager::ChangeStateEvent.Unsubscribe(_stateToken); }

bool InvariantChecker::TransitionAllowed(GameState from, GameState to) {
    using S = GameState;
    switch (from) {
    case S::PlayerTurn: return to == S::PlayerExecute || to == S::ExecuteClassAbility;
    case S::ExecuteClassAbility: return to == S::PlayerTurn;
    case S::PlayerExecute: return to == S::AfterPlayer;
    case S::AfterPlayer:
        return to == S::Victory || to == S::EndGame || to == S::Defeat || to == S::ChoosingSkill;
    case S::ChoosingSkill: return to == S::EnemyTurn;
    case S::EnemyTurn: return to == S::EnemyExecute || to == S::PlayerTurn;
    case S::EnemyExecute: return to == S::AfterEnemy;
    case S::AfterEnemy: return to == S::PlayerTurn || to == S::Defeat;
    // A resurrection resumes where the hero died: after his own action or after the monsters'.
    case S::Defeat: return to == S::ChoosingSkill || to == S::PlayerTurn;
    case S::Victory:
    case S::EndGame: return false;
    }
    return false;
}

void InvariantChecker::OnStateChanged() {
    if (!TrackScene()) return;
    GameManager* gm = _gm.Get();
    GameState to = gm->State;
    if (!_hasPrevious) {
        if (to != GameState::PlayerTurn)
            _transitionFaults.push_back(std::string("turn: a level began in ") + GameStateName(to) +
                                        ", not PlayerTurn");
    } else if (!TransitionAllowed(_previous, to)) {
        _transitionFaults.push_back(std::string("turn: ") + GameStateName(_previous) + " -> " +
                                    GameStateName(to) + " is not a move the turn allows");
    }
    _hasPrevious = true;
    _previous = to;
}

bool InvariantChecker::TrackScene() {
    GameManager* gm = GameManager::Instance.Get();
    if (!gm) return false;
    if (!(_gm == engine::Ref<GameManager>(gm))) {
        // A new scene: the level builder opens its first hero turn.
        _gm = gm;
        _hasPrevious = false;
        _enemyFrames = 0;
        _claimedBombCells.clear();
    }
    return true;
}

void InvariantChecker::FollowScene(std::vector<std::string>& out) {
    if (!TrackScene()) return;
    GameManager* gm = _gm.Get();
    // The class ability hands the turn back by setting the state directly, without an event.
    if (_hasPrevious && gm->State != _previous) {
        if (!TransitionAllowed(_previous, gm->State))
            out.push_back(std::string("turn: ") + GameStateName(_previous) + " -> " +
                          GameStateName(gm->State) + " happened outside UpdateState and is not allowed");
        _previous = gm->State;
    }
}

std::vector<std::string> InvariantChecker::Check() {
    std::vector<std::string> out;
    for (std::string& f : _transitionFaults) out.push_back(std::move(f));
    _transitionFaults.clear();
    FollowScene(out);
    CheckPanels(out);
    GameManager* gm = _gm.Get();
    MapManager* map = MapManager::Instance.Get();
    if (!gm || !map) return out;
    const GameState state = gm->State;

    // The monsters' turn always ends.
    if (state == GameState::EnemyExecute) {
        // Paused, the turn stands still with the clock: only frames of running time count.
        if (engine::Time::timeScale > 0.0f) ++_enemyFrames;
        if (_enemyFrames > _maxEnemyFrames) {
            std::ostringstream s;
            s << "turn: EnemyExecute has lasted more than " << _maxEnemyFrames << " frames ("
              << gm->EnemiesFinished() << " of " << gm->CurrentEnemyCount() << " monsters finished)";
            out.push_back(s.str());
        }
    } else {
        _enemyFrames = 0;
    }

    // Every field item: units and items under the unit holder, bombs and the like in the pool.
    std::vector<FieldItem*> items;
    if (gm->UnitHolder)
        for (FieldItem* f : gm->UnitHolder->GetComponentsInChildren<FieldItem>(true)) items.push_back(f);
    if (gm->PooledObjectHolder)
        for (FieldItem* f : gm->PooledObjectHolder->GetComponentsInChildren<FieldItem>(true))
            items.push_back(f);

    std::map<const Hex*, const FieldItem*> unitOnCell;
    for (Hex* cell : map->Hexes) {
        if (!cell) continue;
        FieldItem* occ = cell->Occupant();
        if (!occ) continue;
        // Dead monsters have left the board.
        if (occ->Dead && occ->FieldItemType == FieldItemType::Enemy)
            out.push_back("dead monster " + Describe(occ) + " is still the occupant of cell " +
                          std::to_string(cell->HexId));
        if (!occ->gameObject()->activeInHierarchy())
            out.push_back("cell " + std::to_string(cell->HexId) + " names the inactive " + Describe(occ));
        if (occ->CurrentHex != cell)
            out.push_back("cell " + std::to_string(cell->HexId) + " names " + Describe(occ) +
                          ", which stands on cell " + std::to_string(CellId(occ->CurrentHex)));
    }

    const bool heroTurn = state == GameState::PlayerTurn;
    std::vector<const FieldItem*> spears;
    for (FieldItem* f : items) {
        if (f->FieldItemType == FieldItemType::Spear && f->gameObject()->activeInHierarchy() &&
            !f->gameObject()->IsDestroyPending())
            spears.push_back(f);
    }
    for (FieldItem* f : items) {
        const bool active = f->gameObject()->activeInHierarchy() && !f->gameObject()->IsDestroyPending();
        if (!IsUnit(f) || !active || f->Dead) continue;
        // The class ability lifts units off the board for a moment.
        if (!f->CurrentHex) {
            if (state != GameState::ExecuteClassAbility)
                out.push_back("unit " + Describe(f) + " stands on no cell");
            continue;
        }
        if (f->CurrentHex->Occupant() != f)
            out.push_back("unit " + Describe(f) + " stands on cell " + std::to_string(f->CurrentHex->HexId) +
                          ", which does not name it");
        // Pushes over the edge kill at once: by the hero's turn nobody stands on the border.
        if (heroTurn && f->CurrentHex->BorderHex)
            out.push_back("unit " + Describe(f) + " stands on a border cell in PlayerTurn");
        auto [it, fresh] = unitOnCell.emplace(f->CurrentHex, f);
        if (!fresh)
            out.push_back("units " + Describe(it->second) + " and " + Describe(f) + " share cell " +
                          std::to_string(f->CurrentHex->HexId));
    }

    // An Ork's chosen bomb cell stays closed until a unit next stands on it.
    for (FieldItem* f : items)
        if (auto* ork = dynamic_cast<Ork*>(f); ork && ork->BombTarget()) _claimedBombCells.insert(ork->BombTarget());

    for (Hex* cell : map->Hexes) {
        if (!cell || cell->BorderHex) continue;
        const std::string id = std::to_string(cell->HexId);
        FieldItem* occ = cell->Occupant();
        if (cell->HexType == HexType::Lava) {
            if (cell->Walkable) out.push_back("lava cell " + id + " is walkable");
            continue;
        }
        if (cell->HexType != HexType::Grass) continue;
        if (occ || cell->Walkable) _claimedBombCells.erase(cell);
        const bool isGoal = cell == gm->GoalHex;
        if (occ) {
            if (!cell->Walkable) continue;
            // The rune, the tome and the portal open to the hero during his turn.
            if (IsTurnItem(occ) && heroTurn) continue;
            out.push_back("cell " + id + " is walkable although " + Describe(occ) + " stands on it in " +
                          GameStateName(state));
            continue;
        }
        if (isGoal) {
            // During the hero's turn the exit opens exactly when the goal is unlocked; outside it a
            // unit leaving the cell frees it, so either value is lawful then.
            if (heroTurn && cell->Walkable == map->GoalLocked)
                out.push_back(std::string("exit cell ") + id + (cell->Walkable ? " is walkable" : " is closed") +
                              " in PlayerTurn while the goal is " + (map->GoalLocked ? "locked" : "unlocked"));
            continue;
        }
        // A won level destroys its units with the board, which is thrown away: the cells they
        // stood on are not given back.
        if (!cell->Walkable && !_claimedBombCells.count(cell) && state != GameState::Victory)
            out.push_back("empty grass cell " + id + " is not walkable in " + GameStateName(state));
    }

    // Hearts and mana within their bounds.
    if (Player* hero = gm->GetPlayer()) {
        if (Health* h = hero->Health) {
            if (h->TotalHealth < 1 || h->CurrentHealth < 0 || h->CurrentHealth > h->TotalHealth)
                out.push_back("hearts " + std::to_string(h->CurrentHealth) + " of " + std::to_string(h->TotalHealth) +
                              " are out of bounds");
        }
        if (Mana* m = hero->Mana) {
            if (m->TotalMana < 0 || m->CurrentMana < 0 || m->CurrentMana > m->TotalMana)
                out.push_back("mana " + std::to_string(m->CurrentMana) + " of " + std::to_string(m->TotalMana) +
                              " is out of bounds");
        }
    }

    CheckSpear(gm, map, spears, out);
    CheckAbilities(gm, out);

    // Pooled objects: an active board object stands on a cell, an inactive one on none.
    if (ObjectPooler* pool = ObjectPooler::SharedInstance.Get()) {
        for (size_t i = 0; i < pool->PooledObjects.size(); ++i) {
            engine::GameObject* obj = pool->PooledObjects[i].Get();
            if (!obj) {
                out.push_back("pooled object " + std::to_string(i) + " was destroyed; the pool only deactivates");
                continue;
            }
            FieldItem* f = obj->GetComponent<FieldItem>();
            if (!f) continue;
            // The Witch's scatter lifts the bombs too.
            if (obj->activeSelf() && !f->CurrentHex && state != GameState::ExecuteClassAbility)
                out.push_back("pooled " + Describe(f) + " is active but lies on no cell");
            if (!obj->activeSelf() && f->CurrentHex)
                out.push_back("pooled " + Describe(f) + " is back in the pool but still names cell " +
                              std::to_string(f->CurrentHex->HexId));
        }
    }
    return out;
}

// The spear is in one place: in the hero's hand, or lying on one grass cell, the only cell that
// carries the mark; while a throw flies, the cell it flies to carries the mark with no spear yet.
void InvariantChecker::CheckSpear(GameManager* gm, MapManager* map, const std::vector<const FieldItem*>& spears,
                                  std::vector<std::string>& out) {
    if (spears.size() > 1) out.push_back(std::to_string(spears.size()) + " spears lie on the board");
    const Spear* lying = Spear::Instance.Get();
    const Hex* lyingCell = nullptr;
    if (lying) {
        if (!lying->gameObject()->activeInHierarchy())
            out.push_back("the lying spear " + Describe(lying) + " is back in the pool");
        else if (!lying->CurrentHex)
            out.push_back("the lying spear " + Describe(lying) + " lies on no cell");
        else
            lyingCell = lying->CurrentHex;
        if (lyingCell && (lyingCell->BorderHex || lyingCell->HexType != HexType::Grass))
            out.push_back("the spear lies on cell " + std::to_string(lyingCell->HexId) + ", which is not grass");
    }
    for (const FieldItem* f : spears)
        if (f != lying) out.push_back("spear " + Describe(f) + " lies on the board but is not the lying spear");
    const Player* hero = gm->GetPlayer();
    const bool holding = hero && hero->Throw && hero->Throw->HoldingSpear;
    // From the release to the landing the spear is in the air: out of the hand, not yet lying.
    const bool inFlight = gm->State == GameState::PlayerExecute && !holding && !lyingCell;
    std::vector<const Hex*> marked;
    for (const Hex* cell : map->Hexes)
        if (cell && cell->HasSpear) marked.push_back(cell);
    if (lyingCell && std::find(marked.begin(), marked.end(), lyingCell) == marked.end())
        out.push_back("the spear lies on cell " + std::to_string(lyingCell->HexId) + ", which carries no mark");
    size_t stray = 0;
    for (const Hex* cell : marked) {
        if (cell == lyingCell || (inFlight && stray++ == 0)) continue;
        out.push_back("cell " + std::to_string(cell->HexId) + " carries the spear's mark but " +
                      (lyingCell ? "the spear lies on cell " + std::to_string(lyingCell->HexId) : std::string("no spear lies there")));
    }
    if (!hero || !hero->Throw || !hero->gameObject()->activeInHierarchy()) return;
    if (holding && lyingCell)
        out.push_back("the hero holds the spear while it lies on cell " + std::to_string(lyingCell->HexId));
    if (!holding && !lyingCell && !inFlight)
        out.push_back(std::string("the spear is neither in the hero's hand nor on the board in ") + GameStateName(gm->State));
}

// A panel that holds the run is passed soon, by whoever plays: one that stays on top is reported
// with what it offers, so the report says whether its way on was missed or it has none.
void InvariantChecker::CheckPanels(std::vector<std::string>& out) {
    RunPanel* panel = RunPanel::TopmostHolding();
    if (!panel) {
        _heldBy = nullptr;
        _heldSeconds = 0.0;
        return;
    }
    if (_heldBy.Get() != panel) {
        _heldBy = panel;
        _heldSeconds = 0.0;
    }
    // In unscaled time: the pause menu holds the run with the clock stopped.
    _heldSeconds += static_cast<double>(engine::Time::unscaledDeltaTime);
    if (_heldSeconds <= _maxPanelSeconds) return;
    std::ostringstream s;
    s << "panel " << panel->Name() << " has held the run for more than " << _maxPanelSeconds << " s (";
    if (const std::string way = panel->WayOn(); !way.empty()) {
        s << "its way on " << way << " was not taken";
    } else if (const std::string leave = panel->WayOut(); !leave.empty()) {
        s << "only " << leave << " leads away";
    } else {
        s << "none of its ways on takes a press";
    }
    s << ")";
    out.push_back(s.str());
}

// What an ability's mode and buttons need holds while the hero chooses.
void InvariantChecker::CheckAbilities(GameManager* gm, std::vector<std::string>& out) {
    if (gm->State != GameState::PlayerTurn) return;
    const Player* hero = gm->GetPlayer();
    if (!hero) return;
    const int mana = hero->Mana ? hero->Mana->CurrentMana : 0;
    if (hero->Mode == PlayerMode::Leap && mana < 1) out.push_back("the hero is in the leap mode with no mana");
    if (hero->Mode == PlayerMode::Throw && hero->Throw && !hero->Throw->HoldingSpear)
        out.push_back("the hero is in the throw mode without the spear in hand");
    if (hero->Mode == PlayerMode::Judgment && !hero->HasSkill(SkillType::Judgment))
        out.push_back("the hero is in the judgment mode without the skill");
    if (const ShieldBash* bash = hero->ShieldBash) {
        if (hero->Mode == PlayerMode::ShieldBash && bash->OnCooldown)
            out.push_back("the hero is in the bash mode while the bash rests");
        if (bash->OnCooldown && (bash->TurnsSinceBash < 0 || bash->TurnsSinceBash > bash->CoolDown))
            out.push_back("the bash has rested " + std::to_string(bash->TurnsSinceBash) + " turns of its " +
                          std::to_string(bash->CoolDown));
        const GameMenu* menu = GameMenu::Instance.Get();
        if (menu && menu->ButtonOf(GameMenu::AbilityButton::Bash) &&
            menu->IsUsable(GameMenu::AbilityButton::Bash) == bash->OnCooldown)
            out.push_back(bash->OnCooldown ? "the bash button takes presses while the bash rests"
                                           : "the bash button refuses presses though the bash is ready");
    }
}

} // namespace game
