#pragma once
// Sends pointer presses, releases and hover changes to the components of the collider under the
// pointer. The engine runs it once per frame, right after Input::BeginFrame and the interface's
// EventSystem; while the pointer is over the interface no collider is under it.
#include "engine/Object.h"

namespace engine {

class Collider2D;
class Component;
class GameObject;

class PointerDispatch {
public:
    // Colliders on this layer are never picked by the pointer.
    static constexpr int IGNORE_POINTER_LAYER = 2;

    void Dispatch();

private:
    using Handler = void (Component::*)();
    // Calls the handler on every enabled component of the object while it stays active.
    static void Send(const Ref<GameObject>& target, Handler handler, const char* name);

    Ref<Collider2D> _hovered;
    Ref<GameObject> _hoveredObject;
    Ref<Collider2D> _pressed;
    Ref<GameObject> _pressedObject;
    bool _pressActive = false;
};

} // namespace engine
