#pragma once
// The frame clock. The engine sets these once per frame before anything else runs.
#include <cstdint>

namespace engine {

struct Time {
    // Scaled time since the engine started, in seconds.
    static inline double time = 0.0;
    // Scaled duration of the current frame.
    static inline float deltaTime = 0.0f;
    // Unscaled duration of the current frame.
    static inline float unscaledDeltaTime = 0.0f;
    // Multiplies the frame duration; 0 freezes scaled time (waits, tweens, animators).
    static inline float timeScale = 1.0f;
    // Frames begun since the engine started; the first frame is 1.
    static inline int64_t frameCount = 0;
    // Unscaled time since the engine started.
    static inline double realtimeSinceStartup = 0.0;

    static void Reset() {
        time = 0.0;
        deltaTime = 0.0f;
        unscaledDeltaTime = 0.0f;
        timeScale = 1.0f;
        frameCount = 0;
        realtimeSinceStartup = 0.0;
    }
};

} // namespace engine
