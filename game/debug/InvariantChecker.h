#pragma once
// Checks the board and the turn after a frame: occupancy, walkability, dead monsters, the turn's
// transitions, the length of the monsters' turn, hearts, mana, the pool, the spear's one place
// and what the hero's ability modes and the bash's rest require, and that no panel holds the run
// for long (RunPanel: a panel on top that nobody gets past is a stall, named by the panel).
// Meant to run after every frame in tests and headless runs; it changes nothing it looks at.
#include <set>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "game/turn/GameState.h"

namespace game {

class FieldItem;
class GameManager;
class Hex;
class MapManager;
class RunPanel;

class InvariantChecker {
public:
    // Frames the monsters' turn may last before it counts as stalled.
    static constexpr int DEFAULT_MAX_ENEMY_FRAMES = 900;

    // Unscaled seconds one panel may stay on top, holding the run, before it counts as a stall:
    // far more than any player, bot or monkey needs to find its way on.
    static constexpr double DEFAULT_MAX_PANEL_SECONDS = 20.0;

    explicit InvariantChecker(int maxEnemyExecuteFrames = DEFAULT_MAX_ENEMY_FRAMES,
                              double maxPanelSeconds = DEFAULT_MAX_PANEL_SECONDS);
    ~InvariantChecker();
    InvariantChecker(const InvariantChecker&) = delete;
    InvariantChecker& operator=(const InvariantChecker&) = delete;

    // One line per broken invariant; empty when all hold. Call once per frame.
    std::vector<std::string> Check();

    // True when the turn may go from one state to the other.
    static bool TransitionAllowed(GameState from, GameState to);

private:
    void OnStateChanged();
    void FollowScene(std::vector<std::string>& out);
    // Starts over when the scene has changed; false when there is no scene.
    bool TrackScene();
    void CheckSpear(GameManager* gm, MapManager* map, const std::vector<const FieldItem*>& spears,
                    std::vector<std::string>& out);
    void CheckAbilities(GameManager* gm, std::vector<std::string>& out);
    void CheckPanels(std::vector<std::string>& out);

    int _maxEnemyFrames;
    double _maxPanelSeconds;
    // The panel on top that holds the run, and for how long it has.
    engine::Ref<RunPanel> _heldBy;
    double _heldSeconds = 0.0;
    engine::EventToken _stateToken = 0;
    // Held weakly: a new scene may put its controller where the old one was.
    engine::Ref<GameManager> _gm;
    bool _hasPrevious = false;
    GameState _previous = GameState::PlayerTurn;
    std::vector<std::string> _transitionFaults;
    int _enemyFrames = 0;
    // Cells an Ork has claimed for its bomb: they may lie empty and unwalkable until a unit
    // next stands on them or they are freed.
    std::set<const Hex*> _claimedBombCells;
};

} // namespace game
