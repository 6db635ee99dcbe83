/*
 * Holds samples that are either given at construction or made by a stored render on first need. A
 * null `_pending` means they were there from the start; otherwise samples() goes through
 * RenderNow, where the lock lets one thread render and the `done` flag lets later askers read
 * without locking.
 */
#include "engine/audio/AudioClip.h"

#include <stdexcept>

namespace engine {

AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples)
    : name(std::move(name)), sampleRate(sampleRate), channels(channels), _samples(std::move(samples)),
      _sampleCount(_samples.size()) {}

AudioClip AudioClip::Deferred(std::string name, int sampleRate, int channels, size_t sampleCount,
                              Render render) {
    if (!render) throw std::invalid_argument("AudioClip: '" + name + "' has nothing to render its samples");
    AudioClip clip(std::move(name), sampleRate, channels, {});
    clip._sampleCount = sampleCount;
    clip._pending = std::make_unique<Pending>();
    clip._pending->render = std::move(render);
    return clip;
}

AudioClip::AudioClip(AudioClip&& other) noexcept
    : name(std::move(other.name)), sampleRate(other.sampleRate), channels(other.channels),
      _samples(std::move(other._samples)), _sampleCount(other._sampleCount),
      _pending(std::move(other._pending)) {
    // The moved-from clip has no `_pending` left, so it counts as rendered; a count of 0 keeps its
    // length in step with its empty samples.
    other._sampleCount = 0;
}

AudioClip& AudioClip::operator=(AudioClip&& other) noexcept {
    name = std::move(other.name);
    sampleRate = other.sampleRate;
    channels = other.channels;
    _samples = std::move(other._samples);
    _sampleCount = other._sampleCount;
    _pending = std::move(other._pending);
    other._sampleCount = 0;
    return *this;
}

const std::vector<float>& AudioClip::samples() const {
    if (!IsRendered()) RenderNow();
    return _samples;
}

void AudioClip::RenderNow() const {
    std::lock_guard<std::mutex> hold(_pending->lock);
    if (_pending->done.load(std::memory_order_relaxed)) return;
    std::vector<float> made = _pending->render();
    // Throwing before anything is stored leaves `render` and `done` as they were, so the next
    // asker tries again.
    if (made.size() != _sampleCount)
        throw std::logic_error("AudioClip: '" + name + "' rendered " + std::to_string(made.size()) +
                               " samples, not the " + std::to_string(_sampleCount) + " it promised");
    _samples = std::move(made);
    // The recipe the render held is not needed again.
    _pending->render = nullptr;
    // Release pairs with the acquire in IsRendered: a thread that sees true also sees the filled
    // `_samples`.
    _pending->done.store(true, std::memory_order_release);
}

} // namespace engine
