#pragma once
// Replay files: the settings of a headless run, every input with its frame, and the board and
// counters at every hero turn; and "valkyn replay FILE", which plays the inputs again and stops
// at the first hero turn that differs from the recording.
//
// The file is text, one record a line:
//   valkyn-replay 2
//   seed S | policy random|greedy | twoTap 0|1 | step SECONDS | maxTurns N | maxSeconds S | class NAME
//   quests N                a quest run's catalogue (absent: the endless run)
//   level L                 the level an endless run began at (absent: 1)
//   save NAME HEX           a save file the run began from (the window game's runs)
//   I FRAME TURN down|up X Y | I FRAME TURN key NAME      a pointer event or key at a frame
//   A FRAME TURN cell ID | A FRAME TURN button NAME      an action at the next hero turn or panel
//   T TURN FRAME JSON       the snapshot at the start of a hero turn
//   end KIND FRAMES INPUTS TURNS
//                           the last line: how the run ended ("playing" while the window game's
//                           run goes on, "crash" with 0 frames when its process died), and how
//                           many input and hero turn lines the file holds
// Numbers of the settings and pointer positions are written as hexadecimal floats, exactly.
// Every number is checked on reading: step 0.0001 to 1 s, maxTurns 1 to 100000000, maxSeconds 1
// to 1e12, positions within 1e6 of the origin, cells 1 to 79, saves no larger than a save file;
// frames never go back, nor past the end line's; an input's hero turn is at most the count.
// A file without its end line, or whose end line counts other lines than it holds, was cut
// short and is refused. Version 1 files had no counts and an end line only once a run ended;
// they are no longer read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/SimRun.h"

namespace tools {

struct ReplayFile {
    SimSettings settings;
    std::vector<std::pair<std::string, std::string>> saves;
    std::vector<SimInput> inputs;
    std::vector<TurnRecord> turns;
    // Empty while the run is still being played (the window game's file).
    std::string end;
    int64_t frames = 0;

    // True when the inputs are actions played as the run waits for them, not frame events.
    bool ByActions() const;
};

class ReplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string ReplayHeader(const ReplayFile& file);
std::string ReplayInputLine(const SimInput& input);
std::string ReplayTurnLine(const TurnRecord& turn);
// end is empty for a run still being played.
std::string ReplayEndLine(const std::string& end, int64_t frames, size_t inputs, size_t turns);
void WriteReplay(const ReplayFile& file, const std::filesystem::path& path);
// Throws ReplayError with a one-line reason naming the line.
ReplayFile ReadReplay(std::istream& in);
ReplayFile ReadReplay(const std::filesystem::path& path);
// A save's file name a replay can carry: a plain word of letters, digits, '.', '-' and '_'.
bool IsReplaySaveName(const std::string& name);
// Ends a file whose writer died before its end line: a cut last line goes, and the end line
// says "crash" and counts what is left. A file that has its end line is left alone.
void EndCutReplay(const std::filesystem::path& path);

// The first difference between a recorded and a replayed snapshot, as "field: recorded X, now Y";
// empty when they are equal.
std::string SnapshotDiff(const nlohmann::ordered_json& recorded, const nlohmann::ordered_json& now);

struct ReplayOptions {
    // Play at another frame step than the recording's (0: the recording's).
    float step = 0.0f;
    // Throw the scene away after this hero turn and resume from the files (-1: never).
    int restartAfterTurn = -1;
    // Called after every frame of the replay.
    std::function<void()> afterFrame;
};

struct ReplayOutcome {
    bool matched = false;
    int turnsCompared = 0;
    // The first difference, with the hero turn it was found at.
    std::string diff;
    SimResult result;
};

// Plays the file in a scratch data folder holding its saves.
ReplayOutcome PlayReplay(const ReplayFile& file, const ReplayOptions& options = {});

// args are the words after "replay".
int RunReplayTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunReplayTool(int argc, char** argv);

} // namespace tools
