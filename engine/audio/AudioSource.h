#pragma once
// A sound emitter on an object: its own clip (optionally looping) and one-shots.
#include "engine/Component.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"

namespace engine {

class AudioSource : public Component {
public:
    AudioClipPtr clip;
    bool loop = false;
    bool playOnAwake = false;
    // A muted source plays nothing.
    bool mute = false;

    float volume() const { return _volume; }
    void SetVolume(float v);

    void Play();
    void Stop();
    void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.0f);
    bool isPlaying() const;

    uint64_t SourceId() const { return InstanceId(); }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    float _volume = 1.0f;
};

// The back end every source plays through; the engine starts with a headless one.
class Audio {
public:
    static AudioBackend& Backend();
    static std::unique_ptr<AudioBackend> SetBackend(std::unique_ptr<AudioBackend> backend);
    // The headless back end, when that is the one installed (for tests).
    static HeadlessAudio* Headless();
    static void Reset();
};

} // namespace engine
