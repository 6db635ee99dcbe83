#pragma once
// Plays a tour in the game's real window: taps and key presses go into SDL's event queue as a
// mouse and a keyboard would put them there, every frame lasts 1/60 s of game time whatever the
// machine's speed, so a tour shows the same moments on every run, and pictures are read back
// from the window's own renderer.
#include <cstdint>
#include <fstream>
#include <memory>

#include "app/AppOptions.h"
#include "app/TourScript.h"

namespace valkyn {

class WindowBackend;

class TourPlayer {
public:
    TourPlayer(const AppOptions& options, TourScript script);
    ~TourPlayer();
    TourPlayer(const TourPlayer&) = delete;
    TourPlayer& operator=(const TourPlayer&) = delete;

    // Writes the tour's saves, opens the window and plays every step. Returns the exit status:
    // 0, 1 when the game could not do a step (one line on the error stream names it), 2 when
    // a save file or the pictures folder is unusable.
    int Run();

private:
    struct Window;

    void WriteSaves();
    void Play(const TourStep& step);
    void Frame();
    void Tap(const TourStep& step);
    void Button(const TourStep& step);
    void Key();
    void Type(const TourStep& step);
    void Arrive(const TourStep& step);
    void Until(const TourStep& step);
    void Shot(const TourStep& step);
    void WriteDevice();
    void PressAt(float screenX, float screenY);
    bool InState(game::GameState state) const;

    AppOptions _options;
    TourScript _script;
    std::unique_ptr<Window> _window;
    // The tour's backend, when it asks for one.
    std::unique_ptr<WindowBackend> _backend;
    // The tour log (--tour-log): one line a frame, so that what the sound device recorded can be
    // set against the moments of the game; the device's rate and channels at the end.
    std::ofstream _log;
    int64_t _frames = 0;
    int _line = 0;
    bool _realPace = false;
    uint64_t _frameStart = 0;
};

} // namespace valkyn
