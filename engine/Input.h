#pragma once
// Pointer and keys as the game reads them. Touch and mouse feed the same pointer; positions
// are screen pixels with the origin at the bottom left.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

// SelectAll is the keyboard's select-all shortcut (Ctrl+A), not a key of its own.
enum class Key { Q, Escape, Space, Return, Left, Right, Up, Down, F1, F2, F12, Tab, SelectAll, Count };

struct InputEvent {
    // TextInput: characters typed (UTF-8), after the keyboard layout and any input method; '\b'
    // stands for the backspace key.
    enum class Type { PointerDown, PointerUp, PointerMove, KeyDown, KeyUp, TextInput };
    Type type;
    Vec2 position; // pointer events
    Key key = Key::Count;
    std::string text{}; // text events
};

// Where input comes from: the window's event queue, or a test's script.
class InputSource {
public:
    virtual ~InputSource() = default;
    // Appends the events of the frame that is beginning.
    virtual void Poll(std::vector<InputEvent>& out) = 0;
};

// A scripted source: each queued batch is delivered in one frame, in queue order.
class HeadlessInput final : public InputSource {
public:
    void Poll(std::vector<InputEvent>& out) override;
    // Events for the next frame that has none queued yet.
    void QueueFrame(std::vector<InputEvent> events) { _frames.push_back(std::move(events)); }
    // Adds events to the frame that is delivered next.
    void Push(InputEvent event);
    bool Empty() const { return _frames.empty(); }
    void Clear() { _frames.clear(); }

private:
    std::deque<std::vector<InputEvent>> _frames;
};

struct InputState {
    Vec2 position;
    bool down = false, held = false, up = false;
    bool keyDown[static_cast<size_t>(Key::Count)] = {};
    bool keyHeld[static_cast<size_t>(Key::Count)] = {};
    bool keyUp[static_cast<size_t>(Key::Count)] = {};
    std::string text;
};

class Input {
public:
    static bool GetMouseButtonDown(int button = 0) { return button == 0 && _state.down; }
    static bool GetMouseButton(int button = 0) { return button == 0 && _state.held; }
    static bool GetMouseButtonUp(int button = 0) { return button == 0 && _state.up; }
    static Vec2 mousePosition() { return _state.position; }
    static bool GetKeyDown(Key key) { return _state.keyDown[static_cast<size_t>(key)]; }
    static bool GetKey(Key key) { return _state.keyHeld[static_cast<size_t>(key)]; }
    static bool GetKeyUp(Key key) { return _state.keyUp[static_cast<size_t>(key)]; }
    // The text typed this frame (UTF-8), in order; each press of the backspace key (and each of its
    // repeats) is a '\b' in it.
    static const std::string& inputString() { return _state.text; }

    // Whether a text field wants typed text; the window's back end starts or stops the
    // platform's text input (an on-screen keyboard on phones) to follow it.
    static void SetTextInputWanted(bool wanted) { _textInputWanted = wanted; }
    static bool TextInputWanted() { return _textInputWanted; }

    // Reads the source and sets this frame's state. The engine calls it first in every frame.
    static void BeginFrame(InputSource* source);
    static void Reset();

private:
    using State = InputState;
    static inline State _state;
    static inline std::vector<InputEvent> _events;
    static inline bool _textInputWanted = false;
};

// The size of the screen in pixels, set by the platform back end (headless: a portrait phone).
struct Screen {
    static inline int width = 1080;
    static inline int height = 1920;
    static inline float dpi = 160.0f;
};

} // namespace engine
