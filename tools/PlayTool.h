#pragma once
// "valkyn play --headless --seed S --script FILE": plays the endless run headless from a script of
// taps and prints the outcome as JSON, so that a run can be reproduced exactly.
//
// Script lines (blank lines and lines starting with # are skipped):
//   tap CELL      tap the cell at the next hero turn and play on to the turn after
//   auto N        play N hero turns, each choosing its cell by the walker (towards the exit,
//                 away from the monsters' marked cells, onto strikes); every panel on the way is
//                 passed by its way on as a player would (a won level goes on to the next one, a
//                 lost run or quest starts again, the rate prompt is put off); it stops at the
//                 end of the run and where the only way on is the main menu
//   button NAME   click the named interface button (NextLevelBtn, TryAgainBtn, ...) and play on
//                 to the next hero turn
//   restart       throw the whole scene away and resume from the run save, as a process that
//                 was killed and started again
//
// Determinism: the game's random generator is seeded by game::RunSeeder from the seed, the level
// and the actions played, when a level is built and when the hero acts.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Event.h"
#include "game/misc/RunSeeder.h"
#include "game/turn/GameState.h"

namespace engine {
class Engine;
}

namespace tools {

struct PlayCommand {
    enum class Kind { Tap, Auto, Button, Restart };
    Kind kind = Kind::Tap;
    int number = 0;
    std::string name;
};

// Throws std::invalid_argument naming the line when a line is not a command.
std::vector<PlayCommand> ParsePlayScript(std::istream& in);

class PlaySession {
public:
    // A frame budget that no step of a run comes near; reaching it means the run is stuck.
    static constexpr int MAX_FRAMES_PER_STEP = 6000;

    // Saves are read from and written to dataFolder, which the session neither creates nor removes.
    PlaySession(uint64_t seed, std::filesystem::path dataFolder);
    ~PlaySession();
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    // A fresh process: reads the saves in the folder and opens the game scene at the run they
    // hold (a new run when there is none), up to its first hero turn.
    void Begin();
    // Throws the scene and every loaded record away and begins again from the files.
    void Restart();
    // Each throws std::runtime_error when the run cannot do what is asked.
    void Tap(int cellId);
    // Plays one hero turn chosen by the walker and returns the cell it tapped.
    int AutoTap();
    void ClickButton(const std::string& name);
    void Run(const std::vector<PlayCommand>& script);

    // Where the run is: "playing", "victory", "defeat" or "endgame".
    std::string Status() const;
    // The level reached, kills, stars, gold, turns, levels won and runs lost, every cell tapped.
    nlohmann::ordered_json Outcome() const;
    // The board and the run's counters as they are now.
    nlohmann::ordered_json Snapshot() const;
    // The snapshot at the start of every hero turn that was played, in order.
    const std::vector<nlohmann::ordered_json>& TurnSnapshots() const { return _turnSnapshots; }
    const std::vector<int>& Taps() const { return _taps; }

private:
    // Follows the turn in the session just begun.
    void Listen();
    void LoadGameScene();
    void Frame();
    bool RunUntil(const std::function<bool()>& done, int maxFrames = MAX_FRAMES_PER_STEP);
    void WaitForHeroTurn();
    bool AtHeroTurn() const;
    bool LeftCycle() const;
    void TapScreen(float x, float y);
    int ChooseWalkerCell() const;
    // At a won or lost level: until its panel shows, or the next quest stage's hero turn.
    void AwaitOutcome();
    // Presses the way on of every panel on top until none is left; false when the only way
    // left leads to the main menu.
    bool PassPanels();

    game::RunSeeder _seeder;
    std::filesystem::path _dataFolder;
    std::unique_ptr<engine::Engine> _engine;
    engine::EventToken _stateToken = 0;
    std::vector<game::GameState> _states;
    std::vector<nlohmann::ordered_json> _turnSnapshots;
    std::vector<int> _taps;
    int _levelsWon = 0;
    int _defeats = 0;
};

// args are the words after "play".
int RunPlayTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The whole command line of the program, argv[1] being "play".
int RunPlayTool(int argc, char** argv);

} // namespace tools
