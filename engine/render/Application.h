#pragma once
// The running program as game code sees it: asking to quit, and whether the window has focus
// (play pauses while it has not).
namespace engine {

class Application {
public:
    static void Quit() { _quitRequested = true; }
    static bool QuitRequested() { return _quitRequested; }
    static bool IsFocused() { return _focused; }

    // For the platform back end.
    static void SetFocused(bool focused) { _focused = focused; }
    static void Reset() {
        _quitRequested = false;
        _focused = true;
    }

private:
    static inline bool _quitRequested = false;
    static inline bool _focused = true;
};

} // namespace engine
