#pragma once
// The window's sound: the mixer as the back end, the effects rendered in the background from
// the start (so that their first play seldom renders one itself), and the one audio manager.
#include <memory>
#include <string>

namespace engine {
class ClipRenderer;
}

namespace valkyn {

class WindowSound {
public:
    // Needs the engine; opens the sound device and installs the mixer, which the engine's end
    // closes.
    WindowSound();
    ~WindowSound();
    WindowSound(const WindowSound&) = delete;
    WindowSound& operator=(const WindowSound&) = delete;

    // The audio manager and the backend client belong to the splash scene; a window that opens on
    // another scene (a tour, --scene) makes them before it, once, and starts that scene's track
    // as the splash would. Call it after the saves are loaded (the settings say whether the
    // music plays).
    static void CreateServices(const std::string& firstScene);

private:
    std::unique_ptr<engine::ClipRenderer> _effects;
};

} // namespace valkyn
