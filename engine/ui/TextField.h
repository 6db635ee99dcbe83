#pragma once
// A one-line text box (the login panel's e-mail and password): a press on it gives it the focus,
// and while it has the focus typed text goes into it, the backspace key takes the last character
// back, Tab hands the focus on and Return submits; the select-all shortcut marks the whole text, which
// the next typed character or backspace replaces. Its Text child shows what was typed (bullets
// for a password) with a blinking caret, and a placeholder while it is empty. One field at a time
// has the focus; a press anywhere else takes it away.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Text;

class TextField : public Selectable {
public:
    // The caret shows for this long, then hides for as long (unscaled seconds).
    static constexpr double CARET_BLINK = 0.5;
    static constexpr const char* PASSWORD_BULLET = "\u2022";
    static constexpr const char* CARET = "|";

    // Where the typed text shows, and what shows while there is none.
    Ref<Text> textComponent;
    Ref<Text> placeholder;
    bool password = false;
    // At most this many characters (code points); 0 for no limit.
    size_t characterLimit = 0;
    // Tab moves the focus here.
    Ref<TextField> next;

    Event<const std::string&> onValueChanged;
    Event<const std::string&> onSubmit;

    const std::string& text() const { return _text; }
    // Sets the text as typing would have left it: control characters dropped, cut to the limit.
    void SetText(std::string_view value, bool notify = false);

    // The whole text is marked (the select-all shortcut); typing replaces it.
    bool allSelected() const { return _allSelected; }
    // The colour the text takes while it is all marked.
    Color selectedColor = Color::Rgb8(120, 176, 255);

    bool isFocused() const;
    void Focus();
    void Blur();
    // The field that has the focus, or nullptr.
    static TextField* Focused();

    // The text as the field shows it: bullets for a password, the caret when asked.
    std::string Shown(bool withCaret) const;

protected:
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    void PointerPressed() override { Focus(); }

private:
    void Type(std::string_view typed);
    void Refresh();

    std::string _text;
    bool _allSelected = false;
    Color _normalColor;
    bool _haveNormalColor = false;
    double _focusedAt = 0.0;
    int64_t _focusedFrame = -1;
};

} // namespace engine
