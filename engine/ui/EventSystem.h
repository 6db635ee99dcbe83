#pragma once
// Sends the pointer to the interface: a press goes to the topmost element under the pointer,
// and the control that element belongs to (a button, a toggle) gets the press and, when the
// pointer is released over it again, the click. Only graphics that are raycast targets inside
// groups that block the pointer are hit; a hit on a control that is not interactable (its own
// flag or a group's) is swallowed: it does nothing, and it still keeps the press from the world.
//
// The engine runs Process() right after reading the frame's input, before the pointer reaches
// the colliders; IsPointerOverUI() is the test that keeps interface taps from reaching the board.
#include <vector>

#include "engine/Math.h"

namespace engine {

class GameObject;
class Graphic;
class Selectable;

struct UiHit {
    Graphic* graphic = nullptr;
    GameObject* object = nullptr;
};

class EventSystem {
public:
    static void Process();

    // True when the pointer's current screen position (or the given one) is over at least one
    // interface element that the pointer hits. Without a position it is also true for the whole of
    // a press the interface took, up to and including the frame of its release: a press on a
    // button that closes its panel never reaches what lay under the panel, even in the frame the
    // panel goes.
    static bool IsPointerOverUI();
    static bool IsPointerOverUI(Vec2 screen);
    // Every element hit at the point, topmost first.
    static std::vector<UiHit> RaycastAll(Vec2 screen);
    // The topmost hit, or nullptr.
    static Graphic* Raycast(Vec2 screen);
    // The control that a press at the point would go to, or nullptr.
    static Selectable* SelectableAt(Vec2 screen);
    // The control being held down, if any.
    static Selectable* PressedSelectable();

    static void Reset();
};

} // namespace engine
