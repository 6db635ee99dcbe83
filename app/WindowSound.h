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

    // The audio manager belongs to the splash scene, which the game does not have yet; until it
    // does, the window makes it before its first scene, once: it lives across every load, and
    // starts the track for that scene as the splash would. Call it after the saves are loaded
    // (the settings say whether the music plays).
    static void CreateAudioManager(const std::string& firstScene);

private:
    std::unique_ptr<engine::ClipRenderer> _effects;
};

} // namespace valkyn
