#pragma once
// Sound out of the speakers through SDL2_mixer. The device is opened on the first play, not
// before, so tools and tests that never play a sound never touch it. When no device can be
// opened the game plays on silently: one log line, then every request is ignored.
#include <cstdint>
#include <map>
#include <vector>

#include "engine/audio/AudioBackend.h"

struct Mix_Chunk;

namespace engine {

class MixerAudio final : public AudioBackend {
public:
    // Channels mixed at once; one-shots take a free one, or the oldest one-shot's.
    static constexpr int CHANNELS = 32;
    static constexpr int FREQUENCY = 44100;

    MixerAudio() = default;
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    void PlayOneShot(uint64_t source, const AudioClipPtr& clip, float volume) override;
    void Play(uint64_t source, const AudioClipPtr& clip, float volume, bool loop) override;
    void Stop(uint64_t source) override;
    void SetVolume(uint64_t source, float volume) override;
    bool IsPlaying(uint64_t source) override;

    // Opens the device if that was not tried yet; true while sound goes out.
    bool Open();
    bool IsOpen() const { return _state == State::Open; }
    // Opening was tried and failed; the back end stays silent from then on.
    bool Failed() const { return _state == State::Failed; }
    // What the device was opened with (0 before it is open).
    int DeviceFrequency() const { return _frequency; }
    int DeviceChannels() const { return _deviceChannels; }

private:
    enum class State { Closed, Open, Failed };
    struct Converted {
        AudioClipPtr clip; // keeps the clip, so its address cannot be reused by another
        std::vector<uint8_t> data;
        Mix_Chunk* chunk = nullptr;
    };

    Mix_Chunk* ChunkFor(const AudioClipPtr& clip);
    int OwnChannel(uint64_t source) const;
    void ReleaseChannel(uint64_t source);
    void Close();

    State _state = State::Closed;
    int _frequency = 0;
    int _deviceChannels = 0;
    uint16_t _format = 0;
    std::map<const AudioClip*, Converted> _chunks;
    std::map<uint64_t, int> _sourceChannels; // a source's own clip plays on its channel
};

} // namespace engine
