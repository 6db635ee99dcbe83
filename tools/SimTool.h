#pragma once
// "valkyn sim --runs N --seed S --policy random|greedy [--jobs J] [--json] [--check]
// [--record DIR] [--step SECONDS]": plays N headless runs of the endless game with a bot, each in
// a scratch data folder of its own, and prints per-run lines and a summary (or one JSON object).
// Runs are played in worker processes (the game keeps process-wide state); a worker that dies
// counts its run as a crash. Runs that break an invariant, stall or crash always leave a replay.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "game/models/Enums.h"
#include "tools/SimRun.h"

namespace tools {

struct SimOptions {
    int runs = 1;
    uint64_t seed = 1;
    SimPolicy policy = SimPolicy::Greedy;
    int jobs = 1;
    bool json = false;
    bool check = false;
    std::string recordFolder;
    float step = 1.0f / 60.0f;
    int maxTurns = 600;
    // The greedy bot takes blessings only, never a skill card (for the balance figure).
    bool skills = true;
    // Quests instead of the endless run, from a catalogue of this many (0: the endless run).
    int quests = 0;
    // The level the endless runs begin at.
    int startLevel = 1;
    // The hero class every run is played with; given, each run picks it on hero selection.
    game::GearSet gear = game::GearSet::Valkyn;
    bool heroSelection = false;
};

// The seed of run i of a batch.
uint64_t SimRunSeed(uint64_t batchSeed, int run);
// The settings run i of a batch is played with (some monkey runs use the two-tap mode).
SimSettings SimRunSettings(const SimOptions& options, int run);

struct SimBatch {
    std::vector<SimResult> results;
    // The folder the replays of broken runs went to.
    std::string failureFolder;
    double wallSeconds = 0.0;
    int Count(const std::string& end) const;
};

// Plays the batch; per-run lines go to progress when it is given.
SimBatch PlaySimBatch(const SimOptions& options, std::ostream* progress);
nlohmann::ordered_json SimSummaryJson(const SimOptions& options, const SimBatch& batch);

// args are the words after "sim".
int RunSimTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunSimTool(int argc, char** argv);

} // namespace tools
