#pragma once
// A named buffer of PCM samples, interleaved floats in [-1, 1]. A clip can also be made before
// its samples exist: its name and length are known at once and the samples are rendered when
// first asked for, so that a process that never plays a sound never pays for making it. The
// render runs once, on whichever thread asks first; another thread asking meanwhile waits for it.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
public:
    using Render = std::function<std::vector<float>()>;

    AudioClip() = default;
    AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples);
    // A clip of `sampleCount` samples (all channels) that `render` makes on first need. A render
    // that gives another count, or throws, leaves the clip unrendered and throws to the asker.
    static AudioClip Deferred(std::string name, int sampleRate, int channels, size_t sampleCount,
                              Render render);

    AudioClip(AudioClip&& other) noexcept;
    AudioClip& operator=(AudioClip&& other) noexcept;

    std::string name;
    int sampleRate = 44100;
    int channels = 1;

    // The samples, rendered first when they are not yet.
    const std::vector<float>& samples() const;
    // The samples are there: asking for them costs nothing.
    bool IsRendered() const { return !_pending || _pending->done.load(std::memory_order_acquire); }
    size_t SampleCount() const { return _sampleCount; }

    // Length in seconds; known before the samples are rendered.
    float length() const {
        return sampleRate > 0 && channels > 0
                   ? static_cast<float>(_sampleCount) / static_cast<float>(sampleRate * channels)
                   : 0.0f;
    }

private:
    struct Pending {
        std::mutex lock;
        std::atomic<bool> done{false};
        Render render;
    };

    void RenderNow() const;

    // Written once, by the render, before `done` is set; read only after.
    mutable std::vector<float> _samples;
    size_t _sampleCount = 0;
    std::unique_ptr<Pending> _pending;
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

} // namespace engine
