#pragma once
// What the command line asks the game's window loop for.
#include <filesystem>
#include <optional>
#include <string>

namespace valkyn {

struct AppOptions {
    // Empty: the first scene of the game (the endless run).
    std::string scene;
    // 0 runs until the window is closed; otherwise the loop ends after this many frames.
    int frames = 0;
    std::optional<std::filesystem::path> screenshot;
    int width = 540;
    int height = 960;
    bool fullscreen = false;
    bool software = false;
    std::filesystem::path artFolder;
};

// The window loop, and the loop that renders frames into a PNG without showing a window.
int RunWindow(const AppOptions& options);
int RunScreenshot(const AppOptions& options);

} // namespace valkyn
