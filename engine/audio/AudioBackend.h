#pragma once
// Where sound goes: the sound card, or a recorder for tests. Sources are named by a number the
// engine gives each AudioSource.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // A fire-and-forget play of a clip at the given volume (0..1), mixed over whatever plays.
    virtual void PlayOneShot(uint64_t source, const AudioClipPtr& clip, float volume) = 0;
    // Plays the source's own clip from the start, replacing what the source played before.
    virtual void Play(uint64_t source, const AudioClipPtr& clip, float volume, bool loop) = 0;
    // Stops the source's own clip (one-shots ring out).
    virtual void Stop(uint64_t source) = 0;
    virtual void SetVolume(uint64_t source, float volume) = 0;
    virtual bool IsPlaying(uint64_t source) = 0;
    // Once a frame on the main thread, after the frame's updates: work a back end finishes
    // between frames (a clip made ready off the main thread) is handed over here.
    virtual void Update() {}
};

// Plays nothing and remembers every request with the engine's time.
class HeadlessAudio final : public AudioBackend {
public:
    struct Record {
        enum class Action { OneShot, Play, Stop, Volume };
        Action action;
        double time;       // scaled engine time
        double realtime;   // unscaled engine time
        uint64_t source;
        std::string clip;  // empty for Stop and Volume
        float volume;
        bool loop;
    };

    void PlayOneShot(uint64_t source, const AudioClipPtr& clip, float volume) override;
    void Play(uint64_t source, const AudioClipPtr& clip, float volume, bool loop) override;
    void Stop(uint64_t source) override;
    void SetVolume(uint64_t source, float volume) override;
    bool IsPlaying(uint64_t source) override;

    const std::vector<Record>& records() const { return _records; }
    void Clear() { _records.clear(); }
    // The clip names of every one-shot and play, in order.
    std::vector<std::string> PlayedClips() const;

private:
    struct Playing {
        uint64_t source;
        double started;
        float length;
        bool loop;
    };
    std::vector<Record> _records;
    std::vector<Playing> _playing;
};

} // namespace engine
