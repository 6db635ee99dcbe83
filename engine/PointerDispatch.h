#pragma once
// Sends pointer presses, releases and hover changes to the components of the collider under the
// pointer. The engine runs it once per frame, right after Input::BeginFrame and the interface's
// EventSystem; while the pointer is over the interface no collider is under it.
#include <cstdint>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class Camera;
class Collider2D;
class Component;
class GameObject;

class PointerDispatch {
public:
    // Colliders on this layer are never picked by the pointer.
    static constexpr int IGNORE_POINTER_LAYER = 2;
    // Whether the current scene hears the pointer's enter and exit. A scene without hover
    // receivers turns it off in its builder: frames without a press or release then search
    // nothing. Every scene load turns it back on.
    static inline bool SceneTracksHover = true;

    void Dispatch();

private:
    // The collider under the pointer this frame, or none.
    Collider2D* Pick(Camera& camera);

    using Handler = void (Component::*)();
    // Calls the handler on every enabled component of the object while it stays active.
    static void Send(const Ref<GameObject>& target, Handler handler, const char* name);

    Ref<Collider2D> _hovered;
    Ref<GameObject> _hoveredObject;
    Ref<Collider2D> _pressed;
    Ref<GameObject> _pressedObject;
    bool _pressActive = false;
    // The colliders holding the pointer's world point at the last search, newest first. While
    // neither the point nor any collider's place or shape changes the search would find the same
    // ones; only which of them the pointer may pick (enable state, activity, layer) is judged
    // again each frame, as those change without moving anything.
    std::vector<Collider2D*> _underPointer;
    Vec2 _searchedPoint;
    uint64_t _searchedGeometry = 0;
    bool _searched = false;
};

} // namespace engine
