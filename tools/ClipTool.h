#pragma once
// "valkyn clip": the defeat clip outside the game.
//   valkyn clip --replay FILE --out CLIP.gif [--frames-out DIR] [--art DIR]
//       plays a recorded run headless, drawn by SDL's software renderer with the clip recorder
//       on (with the game's art for runs recorded by action, in plain shapes for runs recorded
//       by frame, whose timing the art's animations would change), and exports the last three turn cycles at its end as the defeat panel would (with
//       --frames-out the clip's frames also go to DIR as PNG files)
//   valkyn clip --frames-in DIR --fps N --out CLIP.gif
//       encodes a folder of PNG frames (name order) exactly as the game's exporter does
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/ScreenRecorder.h"

namespace tools {

struct ClipFromReplay {
    std::shared_ptr<engine::RecordedClip> clip;
    // How the replayed run ended, and how many turn cycles were recorded in all.
    std::string end;
    int cycles = 0;
    // Where the replay stopped matching its recording (empty: it matched to the end).
    std::string diff;
    // The recorder's main-thread seconds and the frames it took (at the headless screen's size).
    double captureSeconds = 0.0;
    int capturedFrames = 0;
};

// Plays the replay with the recorder on and builds the clip of its last three turn cycles.
// Throws std::runtime_error (ReplayError for a bad file).
ClipFromReplay RecordReplayClip(const std::filesystem::path& replay, const std::filesystem::path& artFolder,
                                engine::RecorderSettings settings = {});

int RunClipTool(const std::vector<std::string>& args, const std::filesystem::path& artFolder, std::ostream& out,
                std::ostream& err);

} // namespace tools
