/*
 * Keeps the list of animators and steps the active ones with scaled or unscaled frame time.
 * Handlers run during a step may create or remove animators, so removal first nulls the slot and
 * the list is compacted only when no step is running.
 */
#include "engine/AnimatorSystem.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Time.h"

namespace engine {

namespace {
AnimatorSystem* g_system = nullptr;
}

AnimatorSystem::AnimatorSystem() {
    // A throwing constructor runs no destructor, so the first system stays registered.
    if (g_system) throw std::logic_error("only one AnimatorSystem may exist at a time");
    g_system = this;
}

AnimatorSystem::~AnimatorSystem() {
    g_system = nullptr;
}

AnimatorSystem& AnimatorSystem::Current() {
    if (!g_system) throw std::logic_error("no AnimatorSystem exists: create an Engine first");
    return *g_system;
}

bool AnimatorSystem::Exists() {
    return g_system != nullptr;
}

void AnimatorSystem::Add(Animator* animator) {
    _animators.push_back(animator);
}

void AnimatorSystem::Remove(Animator* animator) {
    // Nulling keeps the other animators at their indexes, so a loop running in Step neither skips
    // nor repeats one.
    for (Animator*& a : _animators)
        if (a == animator) a = nullptr;
    _hasRemoved = true;
    if (_busy == 0) {
        std::erase(_animators, nullptr);
        _hasRemoved = false;
    }
}

void AnimatorSystem::Step() {
    ++_busy;
    const size_t count = _animators.size(); // animators made now start next frame
    for (size_t i = 0; i < count; ++i) {
        // Indexed access, because an Add during the loop may reallocate the vector.
        Animator* a = _animators[i];
        if (!a || !a->isActiveAndEnabled() || a->gameObject()->IsDestroyPending()) continue;
        // Nothing of a is touched after its step: a handler may have ended it.
        a->Step(a->unscaledTime ? Time::unscaledDeltaTime : Time::deltaTime);
    }
    --_busy;
    if (_hasRemoved) {
        std::erase(_animators, nullptr);
        _hasRemoved = false;
    }
}

// Skips the slots nulled during a step.
size_t AnimatorSystem::Count() const {
    return static_cast<size_t>(
        std::count_if(_animators.begin(), _animators.end(), [](Animator* a) { return a; }));
}

} // namespace engine
