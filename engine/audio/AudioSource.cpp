/*
 * Turns a component's requests into calls on one process-wide back end, keyed by SourceId. Play
 * and PlayOneShot are dropped unless the component is active and enabled, and disabling it stops
 * its own clip. The back end is made on first use, headless unless SetBackend installed another
 * before.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <memory>

namespace engine {

namespace {
std::unique_ptr<AudioBackend> g_backend;
}

AudioBackend& Audio::Backend() {
    if (!g_backend) g_backend = std::make_unique<HeadlessAudio>();
    return *g_backend;
}

// Passing null leaves none installed, and the next Backend() call makes a headless one.
std::unique_ptr<AudioBackend> Audio::SetBackend(std::unique_ptr<AudioBackend> backend) {
    auto old = std::move(g_backend);
    g_backend = std::move(backend);
    return old;
}

HeadlessAudio* Audio::Headless() { return dynamic_cast<HeadlessAudio*>(&Backend()); }

void Audio::Reset() { g_backend.reset(); }

void AudioSource::SetVolume(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    if (v == _volume) return;
    _volume = v;
    Audio::Backend().SetVolume(SourceId(), mute ? 0.0f : _volume);
}

void AudioSource::Play() {
    if (!isActiveAndEnabled() || !clip) return;
    Audio::Backend().Play(SourceId(), clip, mute ? 0.0f : _volume, loop);
}

void AudioSource::Stop() { Audio::Backend().Stop(SourceId()); }

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) {
    if (!isActiveAndEnabled() || !oneShot || mute) return;
    // A scale above 1 can lift a quiet source but not past full volume: 0.5 * 3 = 1.5 is sent as
    // 1.
    Audio::Backend().PlayOneShot(SourceId(), oneShot, std::clamp(_volume * volumeScale, 0.0f, 1.0f));
}

bool AudioSource::isPlaying() const { return Audio::Backend().IsPlaying(SourceId()); }

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

} // namespace engine
