#pragma once
// The state of one tween inside the TweenManager. Each kind of tween (move, fade, shake...)
// derives from it and says how to read its start value and how to apply a progress.
#include <cstdint>
#include <functional>

#include "engine/Object.h"
#include "engine/Tween.h"

namespace engine {

class TweenEntry {
public:
    TweenEntry() = default;
    TweenEntry(const TweenEntry&) = delete;
    TweenEntry& operator=(const TweenEntry&) = delete;
    virtual ~TweenEntry() = default;

    // Whatever the tween writes to still exists.
    virtual bool Alive() const { return true; }
    // Reads the start value; called once, when the tween first runs after its delay.
    virtual void Begin() = 0;
    // Applies an eased progress; 1 must set the end value exactly.
    virtual void Apply(float progress) = 0;

    uint64_t id = 0;
    Ref<Object> target;
    float duration = 0.0f;
    float delay = 0.0f;
    Ease ease = Ease::Linear;
    int loops = 1; // -1: until killed
    bool unscaled = false;
    std::function<void()> onComplete;

    // Managed by the TweenManager.
    double elapsed = 0.0; // seconds since creation, including the delay
    int64_t firstFrame = 0;
    bool started = false;
    bool ended = false;
};

} // namespace engine
