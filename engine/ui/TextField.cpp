#include "engine/ui/TextField.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

Ref<TextField> g_focused;

// The length of the UTF-8 sequence its lead byte starts, or 0 for a byte that starts none.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

size_t CodePoints(std::string_view s) {
    size_t count = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

void PopCodePoint(std::string& s) {
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    if (!s.empty()) s.pop_back();
}

} // namespace

bool TextField::isFocused() const { return g_focused.Get() == this; }

TextField* TextField::Focused() { return g_focused.Get(); }

void TextField::Focus() {
    if (isFocused() || !IsInteractable()) return;
    if (TextField* other = g_focused.Get()) other->Blur();
    g_focused = this;
    _focusedAt = Time::realtimeSinceStartup;
    _focusedFrame = Time::frameCount;
    Input::SetTextInputWanted(true);
    Refresh();
}

void TextField::Blur() {
    if (!isFocused()) return;
    g_focused = nullptr;
    _allSelected = false;
    Input::SetTextInputWanted(false);
    Refresh();
}

void TextField::SetText(std::string_view value, bool notify) {
    const std::string before = _text;
    _allSelected = false;
    _text.clear();
    Type(value);
    if (notify && _text != before) onValueChanged.Invoke(_text);
    Refresh();
}

// Appends what was typed, one code point at a time: '\b' takes the last one back, other control
// characters (and broken sequences) are dropped, and nothing goes past the limit.
void TextField::Type(std::string_view typed) {
    size_t i = 0;
    while (i < typed.size()) {
        const auto lead = static_cast<unsigned char>(typed[i]);
        if (lead == '\b') {
            PopCodePoint(_text);
            ++i;
            continue;
        }
        size_t length = SequenceLength(lead);
        bool whole = length > 0 && i + length <= typed.size();
        for (size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(typed[i + k]) & 0xC0) == 0x80;
        if (!whole) {
            ++i;
            continue;
        }
        const bool control = length == 1 && (lead < 0x20 || lead == 0x7F);
        if (!control && (characterLimit == 0 || CodePoints(_text) < characterLimit)) _text.append(typed.substr(i, length));
        i += length;
    }
}

std::string TextField::Shown(bool withCaret) const {
    std::string shown;
    if (password) {
        for (size_t i = CodePoints(_text); i > 0; --i) shown += PASSWORD_BULLET;
    } else {
        shown = _text;
    }
    if (withCaret) shown += CARET;
    return shown;
}

void TextField::Refresh() {
    bool caret = false;
    if (isFocused() && !_allSelected) {
        const double since = Time::realtimeSinceStartup - _focusedAt;
        caret = std::fmod(since, 2.0 * CARET_BLINK) < CARET_BLINK;
    }
    if (Text* t = textComponent.Get()) {
        // What the player typed is shown as typed, never read as colour tags.
        t->richText = false;
        t->text = Shown(caret);
        if (!_haveNormalColor) {
            _normalColor = t->color;
            _haveNormalColor = true;
        }
        t->color = _allSelected ? selectedColor : _normalColor;
    }
    if (Text* p = placeholder.Get()) p->SetEnabled(_text.empty() && !isFocused());
}

void TextField::Start() { Refresh(); }

void TextField::Update() {
    if (isFocused()) {
        if (!IsInteractable()) {
            Blur();
            return;
        }
        // The frame's keys belong to the field that had the focus when they came: a Tab that
        // brought the focus here does not carry it on. The press that gave the focus may have
        // been released in the same frame (a touchpad's quick tap): it does not take it away.
        if (_focusedFrame == Time::frameCount) {
            Refresh();
            return;
        }
        // A press anywhere but here takes the focus away (a press on another field has already
        // given it to that one); a press here takes the marking away.
        if (Input::GetMouseButtonDown(0)) {
            if (EventSystem::PressedSelectable() != this && EventSystem::SelectableAt(Input::mousePosition()) != this) {
                Blur();
                return;
            }
            _allSelected = false;
        }
        if (Input::GetKeyDown(Key::SelectAll)) _allSelected = !_text.empty();
        std::string_view typed = Input::inputString();
        if (!typed.empty()) {
            const std::string before = _text;
            if (_allSelected) {
                // The marked text goes; a backspace that took it is spent.
                _text.clear();
                _allSelected = false;
                if (typed.front() == '\b') typed.remove_prefix(1);
            }
            Type(typed);
            if (_text != before) onValueChanged.Invoke(_text);
        }
        if (Input::GetKeyDown(Key::Return)) {
            onSubmit.Invoke(_text);
        } else if (Input::GetKeyDown(Key::Tab)) {
            if (TextField* following = next.Get()) following->Focus();
        }
    }
    Refresh();
}

void TextField::OnDisable() {
    Blur();
    Selectable::OnDisable();
}

void TextField::OnDestroy() {
    Blur();
    Selectable::OnDestroy();
}

} // namespace engine
