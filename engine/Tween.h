#pragma once
// A handle to a running tween. It is weak: it names the tween by id, so it stays safe to keep,
// copy and call after the tween has ended (every call on an ended tween does nothing).
//
//     Tweens::DOMove(transform(), target, 0.3f).SetEase(Ease::OutQuad).OnComplete([this] { Land(); });
//
// The tween factories live in engine/Tweens.h; the TweenManager steps them once per frame.
#include <cstdint>
#include <functional>

#include "engine/Object.h"

namespace engine {

class Transform;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad };

// Eased progress for a linear progress t in [0, 1]; every curve maps 0 to 0 and 1 to 1 exactly.
float EaseValue(Ease ease, float t);

class Tween {
public:
    Tween() = default;

    // True until the tween completes or is killed.
    bool IsActive() const;

    // Called once, after the end value is set. Replaces an earlier callback.
    Tween& OnComplete(std::function<void()> callback);
    // Seconds before the tween starts (and reads its start value). Only before it has started.
    Tween& SetDelay(float seconds);
    Tween& SetEase(Ease ease);
    // Plays the tween this many times from its start value; -1 repeats until killed.
    // Only before it has started.
    Tween& SetLoops(int loops);
    // Runs in unscaled time, so it goes on while the time scale is 0 (pause menus).
    Tween& SetUpdate(bool unscaledTime);
    // The object the tween belongs to: it is killed, without completing, when that object is
    // destroyed, and TweenManager::Kill(target) finds it.
    Tween& SetTarget(Object* target);
    Tween& SetTarget(Transform& target);

    // Stops the tween. With complete, it first jumps to its end value and calls OnComplete.
    void Kill(bool complete = false);

    uint64_t Id() const { return _id; }
    bool operator==(const Tween&) const = default;

private:
    friend class TweenManager;
    explicit Tween(uint64_t id) : _id(id) {}

    uint64_t _id = 0;
};

} // namespace engine
