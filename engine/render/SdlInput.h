#pragma once
// Input from SDL's event queue: the left mouse button and the first finger on a touch screen
// drive the one pointer; keys map to engine::Key (Escape and the Android back button are the
// back key, Ctrl+A is Key::SelectAll); typed text, backspace and a paste with Ctrl+V come as text. Positions become
// pixels of the game's viewport with the origin at the bottom left.
#include <vector>

#include "engine/Input.h"
#include "engine/render/Viewport.h"

union SDL_Event;

namespace engine {

class SdlInput final : public InputSource {
public:
    // How window coordinates map to the viewport; call after every resize.
    void SetLayout(const Viewport& viewport, int windowWidth, int windowHeight);
    // Takes the event when it is input; returns whether it was.
    bool Handle(const SDL_Event& event);
    // Lets go of a held pointer somewhere nothing can be clicked (focus lost mid-press), so no
    // control stays pressed and no click fires.
    void ReleasePointer();
    void Poll(std::vector<InputEvent>& out) override;

    Vec2 WindowToScreen(float windowX, float windowY) const;
    Vec2 NormalizedToScreen(float nx, float ny) const;
    // Where in the window (points, origin top left) a screen point of the game is.
    Vec2 ScreenToWindow(Vec2 screen) const;

private:
    void Pointer(InputEvent::Type type, Vec2 at);
    void KeyEvent(InputEvent::Type type, Key key);
    void Text(const char* text);

    std::vector<InputEvent> _queue;
    Viewport _viewport;
    int _windowWidth = 0, _windowHeight = 0;
    bool _held = false;
    bool _fingerDown = false;
    long long _finger = 0;
};

} // namespace engine
