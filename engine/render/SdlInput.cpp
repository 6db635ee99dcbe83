/*
 * Turns SDL events into the engine's input events, which wait in one queue until Poll hands them
 * over in arrival order. Handle sorts the events: mouse and finger positions are converted through
 * the layout given to SetLayout, keys go through KeyOf, and text is queued as it comes. Two flags,
 * one for a held mouse button and one for a finger down, block each other, so a second press
 * cannot begin while one is under way. ReleasePointer ends a press early by clearing both.
 */
#include "engine/render/SdlInput.h"

#include <SDL.h>

namespace engine {

namespace {
// Key::Count stands for "no engine key", and KeyEvent drops it. Ctrl+A is tested before the switch
// because a plain A has no case there and is dropped.
Key KeyOf(const SDL_Keysym& key) {
    if (key.sym == SDLK_a && (key.mod & KMOD_CTRL)) return Key::SelectAll;
    switch (key.sym) {
    case SDLK_q: return Key::Q;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return Key::Escape;
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Return;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_F1: return Key::F1;
    case SDLK_F2: return Key::F2;
    case SDLK_F12: return Key::F12;
    case SDLK_TAB: return Key::Tab;
    default: return Key::Count;
    }
}
} // namespace

void SdlInput::SetLayout(const Viewport& viewport, int windowWidth, int windowHeight) {
    _viewport = viewport;
    _windowWidth = windowWidth;
    _windowHeight = windowHeight;
}

// Scales points to pixels, takes off the bars, then flips y. With a 1000x800 window, a 2000x1600
// drawable and a 1200x1600 viewport at x 400, the point (300, 100) becomes pixel (600, 200), then
// (200, 200) inside the viewport, then (200, 1400) from the bottom. Nothing is clamped, so a point
// on the left bar gets a negative x.
Vec2 SdlInput::WindowToScreen(float wx, float wy) const {
    // Hi-DPI windows count mouse positions in points and drawing in pixels.
    float sx = _windowWidth > 0 ? static_cast<float>(_viewport.drawableWidth) / _windowWidth : 1.0f;
    float sy = _windowHeight > 0 ? static_cast<float>(_viewport.drawableHeight) / _windowHeight : 1.0f;
    float px = wx * sx - static_cast<float>(_viewport.x);
    float py = wy * sy - static_cast<float>(_viewport.y);
    return {px, static_cast<float>(_viewport.height) - py};
}

// The inverse of WindowToScreen, so its steps run backwards: (200, 1400) in the same layout gives
// (600, 200) in pixels and (300, 100) in points.
Vec2 SdlInput::ScreenToWindow(Vec2 screen) const {
    float sx = _windowWidth > 0 ? static_cast<float>(_viewport.drawableWidth) / _windowWidth : 1.0f;
    float sy = _windowHeight > 0 ? static_cast<float>(_viewport.drawableHeight) / _windowHeight : 1.0f;
    return {(screen.x + static_cast<float>(_viewport.x)) / sx, (static_cast<float>(_viewport.height) - screen.y + static_cast<float>(_viewport.y)) / sy};
}

// SDL gives finger positions as fractions of the window, so the drawable size alone turns them
// into pixels and the window's size in points plays no part.
Vec2 SdlInput::NormalizedToScreen(float nx, float ny) const {
    float px = nx * static_cast<float>(_viewport.drawableWidth) - static_cast<float>(_viewport.x);
    float py = ny * static_cast<float>(_viewport.drawableHeight) - static_cast<float>(_viewport.y);
    return {px, static_cast<float>(_viewport.height) - py};
}

void SdlInput::Pointer(InputEvent::Type type, Vec2 at) { _queue.push_back(InputEvent{type, at}); }

void SdlInput::KeyEvent(InputEvent::Type type, Key key) {
    if (key != Key::Count) _queue.push_back(InputEvent{type, {}, key});
}

// True means the event was of an input kind, even when it was ignored and nothing was queued.
bool SdlInput::Handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
        // Touches come as finger events; SDL's copies of them as mouse events are dropped.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || _fingerDown) return true;
        _held = true;
        Pointer(InputEvent::Type::PointerDown, WindowToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        return true;
    case SDL_MOUSEBUTTONUP:
        // A release counts only after a press that was queued. After ReleasePointer the real
        // button-up finds the flag cleared and is dropped, so one press never ends twice.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !_held || _fingerDown) return true;
        _held = false;
        Pointer(InputEvent::Type::PointerUp, WindowToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        return true;
    case SDL_MOUSEMOTION:
        // Moves pass with no button held too, which lets the pointer hover.
        if (e.motion.which == SDL_TOUCH_MOUSEID || _fingerDown) return true;
        Pointer(InputEvent::Type::PointerMove, WindowToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
        return true;
    case SDL_FINGERDOWN:
        if (_fingerDown || _held) return true; // one pointer: later fingers are ignored
        _fingerDown = true;
        // The id ties later motion and release to this finger; another finger lifting leaves the
        // press as it is.
        _finger = static_cast<long long>(e.tfinger.fingerId);
        Pointer(InputEvent::Type::PointerDown, NormalizedToScreen(e.tfinger.x, e.tfinger.y));
        return true;
    case SDL_FINGERMOTION:
        if (_fingerDown && static_cast<long long>(e.tfinger.fingerId) == _finger)
            Pointer(InputEvent::Type::PointerMove, NormalizedToScreen(e.tfinger.x, e.tfinger.y));
        return true;
    case SDL_FINGERUP:
        if (_fingerDown && static_cast<long long>(e.tfinger.fingerId) == _finger) {
            _fingerDown = false;
            Pointer(InputEvent::Type::PointerUp, NormalizedToScreen(e.tfinger.x, e.tfinger.y));
        }
        return true;
    case SDL_KEYDOWN:
        // Held down, the backspace key keeps deleting, as in any text box.
        if (e.key.keysym.sym == SDLK_BACKSPACE) Text("\b");
        // A pasted e-mail address or password arrives as typed text.
        if (e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & KMOD_CTRL) && !e.key.repeat && SDL_IsTextInputActive()) {
            // SDL allocates the clipboard string, and the caller has to free it.
            if (char* clip = SDL_GetClipboardText()) {
                Text(clip);
                SDL_free(clip);
            }
        }
        // Auto-repeat is left out here, so a held key gives one KeyDown; only the backspace text
        // above repeats.
        if (!e.key.repeat) KeyEvent(InputEvent::Type::KeyDown, KeyOf(e.key.keysym));
        return true;
    case SDL_TEXTINPUT: Text(e.text.text); return true;
    case SDL_KEYUP: KeyEvent(InputEvent::Type::KeyUp, KeyOf(e.key.keysym)); return true;
    default: return false;
    }
}

void SdlInput::Text(const char* text) {
    InputEvent e{InputEvent::Type::TextInput, {}};
    e.text = text;
    _queue.push_back(std::move(e));
}

// Does nothing without a press, so no stray PointerUp is queued.
void SdlInput::ReleasePointer() {
    if (!_held && !_fingerDown) return;
    _held = _fingerDown = false;
    // Far outside the viewport: over no control and no collider.
    Pointer(InputEvent::Type::PointerUp, {-1.0e6f, -1.0e6f});
}

void SdlInput::Poll(std::vector<InputEvent>& out) {
    // Typed text (and a phone's keyboard) only while a text field has the focus.
    if (Input::TextInputWanted() != (SDL_IsTextInputActive() == SDL_TRUE)) {
        // Reached only when the wanted and actual states differ, so SDL is not told to start or
        // stop on every poll.
        if (Input::TextInputWanted()) SDL_StartTextInput();
        else SDL_StopTextInput();
    }
    // Appends, leaving what the caller already has in the list; clearing the queue afterwards
    // keeps an event from being delivered twice.
    out.insert(out.end(), _queue.begin(), _queue.end());
    _queue.clear();
}

} // namespace engine
