#pragma once
// Behaviour attached to a game object. See docs/engine.md for the lifecycle.
#include <functional>
#include <string>

#include "engine/Object.h"

namespace engine {

class GameObject;
class Transform;
class Routine;
struct RoutineHandle;

class Component : public Object {
public:
    ~Component() override;

    GameObject* gameObject() const { return _gameObject; }
    Transform& transform() const;

    bool enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    // Enabled, on an object that is active in the hierarchy, and not destroyed yet.
    bool isActiveAndEnabled() const;

    // Routines owned by this component; they stop when its object is destroyed or deactivated.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

protected:
    Component() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // Components that do not override Update are dropped from the per-frame list.
    virtual void Update() { _wantsUpdate = false; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // Pointer events for the collider on this object that is under the pointer.
    virtual void OnPointerDown() {}
    virtual void OnPointerUp() {}
    // Released over the same collider that was pressed.
    virtual void OnPointerUpAsButton() {}
    virtual void OnPointerEnter() {}
    virtual void OnPointerExit() {}

private:
    friend class GameObject;
    friend class World;
    friend class PointerDispatch;

    GameObject* _gameObject = nullptr;
    uint64_t _order = 0; // creation order
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    bool _enabledCalled = false; // OnEnable ran without a matching OnDisable
    bool _wantsUpdate = true;
    bool _destroyPending = false;
};

} // namespace engine
