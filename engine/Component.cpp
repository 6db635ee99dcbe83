/*
 * Forwards a component's requests to its game object, the world and the routine scheduler.
 */
#include "engine/Component.h"

#include "engine/GameObject.h"
#include "engine/Routine.h"
#include "engine/World.h"

namespace engine {

Component::~Component() = default;

Transform& Component::transform() const { return _gameObject->transform(); }

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) return;
    // Stored before the callbacks so that they see the new state, and kept even when none runs
    // below.
    _enabled = enabled;
    // No enable or disable call is made before the component is awake, while its object is
    // inactive or once destruction is pending.
    if (!_awoken || !_gameObject->activeInHierarchy() || _destroyPending) return;
    World& world = World::Current();
    if (enabled) {
        world.CallEnable(this);
    } else {
        world.CallDisable(this);
    }
}

bool Component::isActiveAndEnabled() const {
    return _enabled && !_destroyPending && _gameObject->activeInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    // Passing this as owner is what lets StopAllRoutines find the routine later.
    return RoutineScheduler::Current().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) { RoutineScheduler::Current().Stop(handle); }

void Component::StopAllRoutines() { RoutineScheduler::Current().StopOwnedBy(this); }

} // namespace engine
