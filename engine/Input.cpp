/*
 * Turns one frame's events into the pointer, key and text state that the game polls. Each frame
 * clears the press and release flags and the text, keeps what is held, then applies the source's
 * events in order, so the last pointer position wins.
 */
#include "engine/Input.h"

namespace engine {

void HeadlessInput::Poll(std::vector<InputEvent>& out) {
    if (_frames.empty()) return;
    auto& frame = _frames.front();
    out.insert(out.end(), frame.begin(), frame.end());
    _frames.pop_front();
}

void HeadlessInput::Push(InputEvent event) {
    if (_frames.empty()) _frames.emplace_back();
    // With batches A and B queued, the event joins the end of A.
    _frames.front().push_back(event);
}

void Input::BeginFrame(InputSource* source) {
    State& s = _state;
    s.down = s.up = false;
    for (auto& k : s.keyDown) k = false;
    for (auto& k : s.keyUp) k = false;
    s.text.clear();
    _events.clear();
    if (source) source->Poll(_events);
    for (const InputEvent& e : _events) {
        const size_t k = static_cast<size_t>(e.key);
        switch (e.type) {
        case InputEvent::Type::PointerDown:
            s.position = e.position;
            // A press and release within one frame leave down and up true and held false, so a
            // quick tap is still seen.
            s.down = true;
            s.held = true;
            break;
        case InputEvent::Type::PointerUp:
            s.position = e.position;
            s.up = true;
            s.held = false;
            break;
        case InputEvent::Type::PointerMove: s.position = e.position; break;
        case InputEvent::Type::KeyDown:
            if (k < static_cast<size_t>(Key::Count)) {
                // A repeated KeyDown for a held key is not a new press.
                if (!s.keyHeld[k]) s.keyDown[k] = true;
                s.keyHeld[k] = true;
            }
            break;
        case InputEvent::Type::KeyUp:
            if (k < static_cast<size_t>(Key::Count)) {
                s.keyHeld[k] = false;
                s.keyUp[k] = true;
            }
            break;
        case InputEvent::Type::TextInput: s.text += e.text; break;
        }
    }
}

void Input::Reset() {
    _state = State{};
    _events.clear();
    _textInputWanted = false;
}

} // namespace engine
