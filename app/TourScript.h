#pragma once
// A tour of the game played in the real window: a list of steps read from a text file, one per
// line (blank lines and lines starting with # are skipped):
//   save FILE          before the game starts, write the save record described by the JSON FILE
//                      (relative to the tour file) into the data folder
//   seed N             seed the game's random generator (before the scene: the level it builds)
//   size WxH           before the game starts, the window's size in pixels (instead of --size)
//   backend            before the game starts: the game's backend as the window has it (--server,
//                      VALKYN_SERVER_URL, backend.json in the data folder, else a server of its
//                      own in the data folder); without it a tour plays offline
//   scene NAME         before the game starts, the scene the window opens on (Splash, MainMenu;
//                      without it a tour opens on GameScene, its saves deciding the level)
//   tap CELL           press and release the pointer over the centre of cell 1 to 79
//   button NAME        press and release the pointer over the named interface button, once it shows
//   key back           press and release the back key
//   type TEXT          type the rest of the line into the text field that has the focus
//   wait SECONDS       let that much game time pass (frames of 1/60 s)
//   until STATE [N]    play frames until the game is in STATE (a GameState name), at most N frames
//   arrive SCENE [N]   play frames until SCENE is the scene showing, at most N frames
//   shot NAME          write NAME.png from the window's renderer into the pictures folder
//   pace real|fast     real: from here on each frame also lasts at least 1/60 s on the clock, so
//                      the sound keeps up with the pictures; fast (the start): frames follow at
//                      once. Game time is the same either way.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/turn/GameState.h"

namespace valkyn {

struct TourStep {
    enum class Kind { Save, Seed, Size, Scene, Backend, Tap, Button, Key, Type, Wait, Until, Arrive, Shot, Pace };
    Kind kind = Kind::Wait;
    int line = 0;
    int number = 0;     // tap: the cell; wait, until and arrive: frames; size: the width; pace: 1 real, 0 fast
    int height = 0;     // size
    uint64_t seed = 0;
    std::string name;   // button, shot, scene, arrive; key: "back"; type: the text
    std::filesystem::path file; // save
    game::GameState state = game::GameState::PlayerTurn;
};

// A line that is not a step; the message starts with "line N: ".
class TourError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TourScript {
public:
    static constexpr int FRAMES_PER_SECOND = 60;
    // How long "until" waits when the line names no limit.
    static constexpr int DEFAULT_UNTIL_FRAMES = 600;
    static constexpr int MAX_FRAMES = 60 * 600;

    // Save files are resolved against folder. Throws TourError naming the first bad line.
    static TourScript Parse(std::istream& in, const std::filesystem::path& folder);
    // Throws TourError when the file cannot be read, or names the bad line.
    static TourScript Load(const std::filesystem::path& file);

    const std::vector<TourStep>& steps() const { return _steps; }

private:
    std::vector<TourStep> _steps;
};

} // namespace valkyn
