#pragma once
// What the command line asks the game's window loop for.
#include <filesystem>
#include <optional>
#include <string>

namespace engine {
class SpriteSource;
}

namespace valkyn {

struct AppOptions {
    // Empty: the first scene of the game (the endless run).
    std::string scene;
    // 0 runs until the window is closed; otherwise the loop ends after this many frames.
    int frames = 0;
    std::optional<std::filesystem::path> screenshot;
    int width = 540;
    int height = 960;
    // --size was given: the window takes that size (shrunk to fit the display) instead of the
    // remembered one or the largest that fits.
    bool sizeGiven = false;
    bool fullscreen = false;
    bool software = false;
    std::filesystem::path artFolder;
    // A tour to play in the window (see app/TourScript.h), the folder its pictures go to, and the
    // data folder the saves are kept in instead of the player's own.
    std::optional<std::filesystem::path> tour;
    std::filesystem::path shotsFolder;
    std::optional<std::filesystem::path> dataFolder;
    // Where a tour writes its log of frames, states and the sound device's clock.
    std::optional<std::filesystem::path> tourLog;
    // The backend's URL (--server); without it the environment, the data folder's backend.json,
    // or a server of the window's own (app/Backend.h).
    std::optional<std::string> serverUrl;
    // Where the window writes what it shows for the window tests (app/WindowState.h).
    std::optional<std::filesystem::path> stateFile;
};

// The window loop, and the loop that renders frames into a PNG without showing a window.
int RunWindow(const AppOptions& options);
int RunScreenshot(const AppOptions& options);
// The window loop driven by a tour file instead of a person.
int RunTour(const AppOptions& options);

// Every scene the game can open, drawn with the art; loads the saves once.
void RegisterScenes(engine::SpriteSource& art);

} // namespace valkyn
