#pragma once
// The window game's replay of the run being played: "run.replay" beside the run save. It
// starts with the run's seed and the save files the run began from; at every hero turn it adds
// the action that led there and the board, rewriting the file whole (atomically). A new run
// starts a new file. It also seeds the game's generator the way the headless tools do, so that
// "valkyn replay" plays the player's run again exactly.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/Event.h"
#include "game/misc/RunSeeder.h"
#include "tools/Replay.h"

namespace game {
class GameManager;
}

namespace tools {

class RunRecorder {
public:
    static constexpr const char* FILE_NAME = "run.replay";

    // Reads the replay of a run that is resumed from dataFolder, if there is one. Registers the
    // game scene's builder: call after the scenes are registered, before the first one loads.
    explicit RunRecorder(std::filesystem::path dataFolder, uint64_t newRunSeed);
    ~RunRecorder();
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // Call after every frame.
    void AfterFrame();

    const std::filesystem::path& Path() const { return _path; }
    uint64_t Seed() const { return _seeder.Seed(); }

private:
    void OnLevelBuilt();
    void StartFile();
    void Write();

    std::filesystem::path _dataFolder;
    std::filesystem::path _path;
    game::RunSeeder _seeder;
    uint64_t _nextSeed;
    ReplayFile _file;
    bool _active = false;
    engine::EventToken _token = 0;
    engine::EventToken _fortificationToken = 0;
    engine::EventToken _abilityToken = 0;
    engine::EventToken _skillCardToken = 0;
    bool _playerTurnEntered = false;
    bool _executeEntered = false;
    int _pendingCell = 0;
    bool _leftByVictory = false;
};

} // namespace tools
