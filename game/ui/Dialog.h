#pragma once
// Marks a panel as a dialog over the menus or the board (a message, the account form, the rune's
// offer, a level's outcome card), so that the back key deals with the one on top before anything
// else: it closes it, or, for a dialog that must be answered with its own buttons, does nothing.
#include <functional>

#include "engine/Component.h"

namespace game {

class Dialog : public engine::Component {
public:
    // What the back key does to the dialog; none: it must be answered, the key does nothing.
    std::function<void()> OnBack;

    // Shown and not on its way out (a closing panel stops taking the pointer at once).
    bool IsOpen() const;
    // The open dialog shown last, or nullptr.
    static Dialog* Topmost();
    // The back key reached this dialog.
    void Back();
    // Called as the panel is shown: it is now above every dialog shown before it.
    void MarkShown();

protected:
    void OnEnable() override { MarkShown(); }

private:
    unsigned long long _shownAt = 0;
};

} // namespace game
