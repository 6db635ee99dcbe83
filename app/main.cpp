// The game's entry point: command line, back end selection, the frame loop.
#include <SDL.h>

#include <cstdio>
#include <iostream>
#include <vector>
#include <cstring>
#include <string>

#include "app/AppOptions.h"
#include "engine/device/Device.h"
#include "game/online/BackendClient.h"
#include "tools/BoardTool.h"
#include "tools/ClipTool.h"
#include "tools/ContentTool.h"
#include "tools/LevelTool.h"
#include "tools/PlayTool.h"
#include "tools/QuestTool.h"
#include "tools/Replay.h"
#include "tools/SaveTool.h"
#include "tools/SimTool.h"
#include "tools/SoundTool.h"
#include "tools/ToolFiles.h"

#ifndef VALKYN_VERSION
// Used when the build defines no version of its own; --version prints it.
#define VALKYN_VERSION "0.0.0"
#endif

namespace {

// The adjacent literals join into one printf format string, so a percent sign added to the help
// must be doubled.
void PrintHelp() {
    std::printf(
        "Usage: valkyn [options]\n"
        "\n"
        "Valkyn, a turn-based tactics game on a board of hex cells.\n"
        "\n"
        "Options:\n"
        "  --help              show this help and exit\n"
        "  --version           print the version and exit\n"
        "  --scene NAME        start in this scene: Splash (the default), MainMenu, GameScene\n"
        "                      (the endless run), demo (the toolkit), gallery, gallery-frames,\n"
        "                      gallery-ui or gallery-skills (the art)\n"
        "  --frames N          stop after N frames\n"
        "  --screenshot FILE   render --frames frames without a window and write FILE as PNG\n"
        "                      (SDL's software renderer when there is no display)\n"
        "  --size WxH          window or screenshot size in pixels (screenshots: default 540x960;\n"
        "                      the window: default the size it had last, at first the largest\n"
        "                      that fits the display; never larger than the display)\n"
        "  --fullscreen        open the window fullscreen (F11 or Alt+Enter toggles)\n"
        "  --software          draw with SDL's software renderer\n"
        "  --art DIR           folder of the SVG art (default: game/content/art)\n"
        "  --data DIR          keep the saves in DIR instead of the player's data folder\n"
        "  --server URL        the backend server (else VALKYN_SERVER_URL, else backend.json in\n"
        "                      the data folder, else the window runs one of its own)\n"
        "  --tour FILE         play the tour FILE in the window (needs --data) and write its pictures\n"
        "  --shots DIR         where a tour's pictures go (default: docs/screenshots)\n"
        "  --tour-log FILE     a tour writes each frame's game state and sound device clock to FILE\n"
        "  --state-file FILE   the window writes what it shows (scene, panels, buttons, cells) to\n"
        "                      FILE as JSON whenever it changes, for the window tests\n"
        "  quests ...          print the quest catalogue as JSON (valkyn quests --help)\n"
        "  board --json        print the board's cells and neighbours as JSON\n"
        "  level L --seed S --json  build a fresh level headless and print it as JSON\n"
        "  play --headless --seed S --script FILE  play a scripted run headless, print its outcome as JSON\n"
        "  sim --runs N --seed S --policy random|greedy  play N headless runs with a bot (valkyn sim --help)\n"
        "  replay FILE         play a recorded run again and check it turn by turn\n"
        "  save dump FILE      print a save file as JSON; save write JSON FILE writes one from JSON\n"
        "  content check [FILE]  check the skill catalogue (built in, or FILE) and say if it is sound\n"
        "  sounds ...          list the game's sounds, write them as WAV files, or play one\n"
        "  clip ...            a recorded run's defeat clip, or a folder of PNG frames, as a GIF\n"
        "                      (valkyn clip --help)\n");
}

// Returns the exit code as well as printing, so that a caller can end the program with "return
// Fail(...)". The code 2 is also what the window gives for an unknown scene.
int Fail(const std::string& message) {
    std::fputs(tools::ErrorLine("valkyn", message).c_str(), stderr);
    return 2;
}

// Accepts digits alone, so a sign, a space or a decimal point is refused, while leading zeros
// pass: "007" gives 7. The limit of nine digits keeps std::stoi in range, as 999999999 still fits
// a 32-bit int. On failure out is left as it was.
bool ParseCount(const std::string& s, int min, int max, int& out) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    int v = std::stoi(s);
    if (v < min || v > max) return false;
    out = v;
    return true;
}

// Splits at the first lowercase x: "540x960" gives 540 and 960, while "540x960x2" fails because
// "960x2" is not all digits. Both halves go into locals first, so "800x5", whose height is under
// 16, leaves w and h untouched.
bool ParseSize(const std::string& s, int& w, int& h) {
    size_t x = s.find('x');
    if (x == std::string::npos) return false;
    int pw = 0, ph = 0;
    if (!ParseCount(s.substr(0, x), 16, 8192, pw) || !ParseCount(s.substr(x + 1), 16, 8192, ph)) return false;
    w = pw;
    h = ph;
    return true;
}

} // namespace

// A tool's name counts only as the first argument, and that tool then takes over the whole run.
// Otherwise the options are read in order, checked against each other, and handed to exactly one
// of the tour, the screenshot or the window. The tool names must be tested before the option loop,
// which would reject them as unknown options.
int main(int argc, char** argv) {
    // This tool and the sounds tool get the arguments shifted by one, so their argv[0] is their
    // own name: "valkyn quests --help" arrives as "quests --help" with a count of 2. The tools
    // called with plain argc and argv see the whole command line.
    if (argc > 1 && std::strcmp(argv[1], "quests") == 0) return RunQuestTool(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "save") == 0) return tools::RunSaveTool(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "board") == 0) return tools::RunBoardTool(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "content") == 0) return tools::RunContentTool(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "level") == 0) return tools::RunLevelTool(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "play") == 0) return tools::RunPlayTool(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "sim") == 0) return tools::RunSimTool(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "replay") == 0) return tools::RunReplayTool(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "sounds") == 0) return game::RunSoundTool(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "clip") == 0) {
        std::filesystem::path art;
#ifdef VALKYN_ART_DIR
        art = VALKYN_ART_DIR;
#endif
        // Skips the program's name and "clip" itself, so "valkyn clip a b" passes just a and b.
        // With no further arguments the range is empty, which the check on argc above keeps valid.
        const int rc = tools::RunClipTool(std::vector<std::string>(argv + 2, argv + argc), art, std::cout, std::cerr);
        SDL_Quit();
        return rc;
    }
    valkyn::AppOptions options;
#ifdef VALKYN_ART_DIR
    // The build's folder is set before the options are read, so that --art can replace it.
    options.artFolder = VALKYN_ART_DIR;
#endif
#ifdef VALKYN_SHOTS_DIR
    options.shotsFolder = VALKYN_SHOTS_DIR;
#endif
    // Tells a folder named on the command line from the built-in one, because only the former has
    // to exist.
    bool artGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Acts as soon as it is reached: "--help --bogus" prints the help and returns 0, while
        // "--bogus --help" fails on the first word.
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        }
        if (arg == "--version") {
            std::printf("valkyn %s\n", VALKYN_VERSION);
            return 0;
        }
        if (arg == "--fullscreen") {
            options.fullscreen = true;
            continue;
        }
        if (arg == "--software") {
            options.software = true;
            continue;
        }
        // Options that take a value share one check for a missing one, so a new option of this
        // kind must be added to this condition as well as to the chain below.
        if (arg == "--scene" || arg == "--frames" || arg == "--screenshot" || arg == "--size" || arg == "--art" ||
            arg == "--tour" || arg == "--data" || arg == "--shots" || arg == "--tour-log" || arg == "--server" || arg == "--state-file") {
            if (i + 1 >= argc) return Fail(arg + " needs a value (try --help)");
            // Moves past the value, which is therefore not read as an option even if it looks like
            // one: "--scene --software" asks for a scene called "--software". A repeated option
            // keeps its last value.
            std::string value = argv[++i];
            if (arg == "--scene") {
                options.scene = value;
            } else if (arg == "--screenshot") {
                options.screenshot = value;
            } else if (arg == "--art") {
                options.artFolder = value;
                artGiven = true;
            } else if (arg == "--tour") {
                options.tour = value;
            } else if (arg == "--data") {
                options.dataFolder = value;
            } else if (arg == "--shots") {
                options.shotsFolder = value;
            } else if (arg == "--tour-log") {
                options.tourLog = value;
            } else if (arg == "--state-file") {
                options.stateFile = value;
            } else if (arg == "--server") {
                // The parsed address serves only as a check here; the text is stored as it was
                // typed.
                if (!game::ServerAddress::Parse(value))
                    return Fail("--server needs an http or https URL such as http://127.0.0.1:8480, not '" + value + "'");
                options.serverUrl = value;
            } else if (arg == "--frames") {
                // Zero is refused, though the window loop takes a count of zero or less as no
                // limit, so this option cannot ask for an endless run.
                if (!ParseCount(value, 1, 1000000, options.frames))
                    return Fail("--frames needs a whole number from 1 to 1000000, not '" + value + "'");
            } else if (!ParseSize(value, options.width, options.height)) {
                // Only --size is left at this point of the chain, and its parsing happens in the
                // condition itself.
                return Fail("--size needs WIDTHxHEIGHT from 16 to 8192, not '" + value + "'");
            } else {
                // Makes the window use this size instead of its remembered place, and keeps a
                // remembered fullscreen state from being applied.
                options.sizeGiven = true;
            }
            continue;
        }
        // Bare words end up here too, including a tool's name that is not first, as in "valkyn
        // --software quests".
        return Fail("unknown option '" + arg + "' (try --help)");
    }
    // Combinations are checked once all options are read, so their order on the command line does
    // not matter.
    if (options.tour && options.screenshot) return Fail("--tour and --screenshot cannot be used together");
    if (options.tourLog && !options.tour) return Fail("--tour-log needs --tour");
    if (options.stateFile && (options.tour || options.screenshot)) return Fail("--state-file is for the window alone");
    // The built-in art folder may be missing from an install, and the game runs without it; a
    // folder asked for by name must be there.
    std::error_code ec;
    // The error_code overloads report trouble without throwing; a path that cannot be examined
    // counts as not being a folder.
    if (artGiven && !std::filesystem::is_directory(options.artFolder, ec))
        return Fail("--art " + options.artFolder.string() + ": " +
                    (std::filesystem::exists(options.artFolder, ec) ? "is not a folder" : "no such folder"));
    // A tour checks its data folder once its script has been read: a broken tour leaves nothing.
    if (options.dataFolder && !options.tour) {
        // Done before any window opens, so an unusable folder ends as an ordinary option error
        // with exit code 2.
        try {
            tools::PrepareFolder(*options.dataFolder);
        } catch (const tools::ToolFileError& e) {
            return Fail("--data " + options.dataFolder->string() + ": " + e.what());
        }
    }
    // Leaves before the data folder is set on the device below, so a tour receives its folder only
    // through the options.
    if (options.tour) return valkyn::RunTour(options);
    // Must come before either runner: the window reads its remembered place at the start and takes
    // its folder lock, log and backend folder from the device's data folder. Set later, they would
    // use the player's usual folder instead.
    if (options.dataFolder) engine::Device::SetDataFolder(*options.dataFolder);
    if (options.screenshot) return valkyn::RunScreenshot(options);
    return valkyn::RunWindow(options);
}
