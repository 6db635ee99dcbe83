#pragma once
// Sound out of the speakers through SDL2_mixer. The device is opened on the first play, not
// before, so tools and tests that never play a sound never touch it. When no device can be
// opened the game plays on silently: one log line, then every request is ignored.
//
// A clip is converted to the device's format on its first play. A one-shot plays at once: its
// samples are rendered then and there when they are not yet (effects are short, a few
// milliseconds at most). A source's own clip whose samples are not rendered yet, or which is
// long (the music loops), is rendered and converted on a thread of its own instead, so that no
// frame waits for it; it starts at the first Update after that work is done, and until then the
// source counts as playing, takes volume changes and can be stopped. A clip that cannot be made
// ready is logged and not played.
//
// Overlapping sounds never clip: every clip is converted at a quarter of its level, so that the
// mixer's sum of up to four sounds at full scale stays within range, and the finished mix is
// brought back up by four through a limiter that lowers the gain at once wherever the sum would
// pass 99 % of full scale and lets it recover over a twentieth of a second. A single sound comes out
// as loud as before.
#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"

struct Mix_Chunk;

namespace engine {

class MixerAudio final : public AudioBackend {
public:
    // Channels mixed at once; one-shots take a free one, or the oldest one-shot's.
    static constexpr int CHANNELS = 32;
    static constexpr int FREQUENCY = 44100;
    // A source's own clip longer than this is made ready off the main thread even when its
    // samples are rendered: converting a minute of music takes a frame or more.
    static constexpr float LONG_CLIP_SECONDS = 5.0f;
    // The level clips are mixed at, and the gain the limiter gives back.
    static constexpr float HEADROOM = 0.25f;
    // The limiter keeps every sample within this part of full scale.
    static constexpr float CEILING = 0.99f;
    static constexpr float RELEASE_SECONDS = 0.05f;

    MixerAudio() = default;
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    void PlayOneShot(uint64_t source, const AudioClipPtr& clip, float volume) override;
    void Play(uint64_t source, const AudioClipPtr& clip, float volume, bool loop) override;
    void Stop(uint64_t source) override;
    void SetVolume(uint64_t source, float volume) override;
    bool IsPlaying(uint64_t source) override;
    // Starts the own clips whose preparation has finished.
    void Update() override;

    // Opens the device if that was not tried yet; true while sound goes out.
    bool Open();
    bool IsOpen() const { return _state == State::Open; }
    // Opening was tried and failed; the back end stays silent from then on.
    bool Failed() const { return _state == State::Failed; }
    // What the device was opened with (0 before it is open).
    int DeviceFrequency() const { return _frequency; }
    int DeviceChannels() const { return _deviceChannels; }
    // The device's clock: frames (one sample per channel) mixed since it opened. What is played
    // now is heard from about this frame on, one mixing buffer later.
    uint64_t MixedFrames() const { return _mixedFrames.load(std::memory_order_relaxed); }
    // A source's own clip is waiting for its preparation to finish.
    bool IsWaiting(uint64_t source) const { return _waiting.contains(source); }

private:
    enum class State { Closed, Open, Failed };
    struct Converted {
        AudioClipPtr clip; // keeps the clip, so its address cannot be reused by another
        std::vector<uint8_t> data;
        Mix_Chunk* chunk = nullptr;
    };
    struct Preparing {
        AudioClipPtr clip;
        std::future<std::vector<uint8_t>> data;
    };
    struct Waiting {
        AudioClipPtr clip;
        float volume;
        bool loop;
    };

    // The clip's samples in the device's format; throws std::runtime_error when they cannot be.
    static std::vector<uint8_t> Convert(const AudioClip& clip, uint16_t format, int channels, int frequency);
    static void CountMixed(void* self, uint8_t* stream, int bytes);
    // Makes the mix up to its level without letting a sample pass the ceiling (audio thread).
    void Limit(uint8_t* stream, int bytes);

    Mix_Chunk* ChunkFor(const AudioClipPtr& clip);
    Mix_Chunk* Keep(const AudioClipPtr& clip, std::vector<uint8_t> data);
    void Prepare(const AudioClipPtr& clip);
    void StartOwn(uint64_t source, Mix_Chunk* chunk, const std::string& name, float volume, bool loop);
    int OwnChannel(uint64_t source) const;
    void ReleaseChannel(uint64_t source);
    void Close();

    State _state = State::Closed;
    int _frequency = 0;
    int _deviceChannels = 0;
    uint16_t _format = 0;
    int _frameBytes = 0;
    // The limiter's gain (1: none taken off) and how fast it recovers per frame; audio thread.
    float _limiterGain = 1.0f;
    float _release = 0.0f;
    std::atomic<uint64_t> _mixedFrames{0};
    std::map<const AudioClip*, Converted> _chunks;
    std::map<const AudioClip*, Preparing> _preparing;
    std::map<uint64_t, Waiting> _waiting;      // own clips to start once prepared, by source
    std::map<uint64_t, int> _sourceChannels; // a source's own clip plays on its channel
};

} // namespace engine
