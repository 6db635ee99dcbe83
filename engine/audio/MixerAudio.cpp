/*
 * Implements the SDL2_mixer back end. Clips become chunks in the device's own format, kept in a
 * map by clip address, and channels play from those chunks. A play either converts its clip on the
 * spot or, for a source's own clip that would take long, hands it to a worker and parks the
 * request until Update collects the result and starts it. Channels move between a shared one-shot
 * group and an owned group as sources claim and release them. A post-mix callback on the audio
 * thread limits the finished mix and counts its frames.
 */
#include "engine/audio/MixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/Log.h"

namespace engine {

namespace {

// One-shots share this group of channels; a source's own clip moves its channel out of it
// so that a burst of effects can never cut the music.
constexpr int ONE_SHOT_GROUP = 1;
// Searches for a free or oldest channel look only in the one-shot group, so a channel moved here
// is out of their reach until ReleaseChannel moves it back.
constexpr int OWNED_GROUP = 2;

// Maps 0..1 onto SDL_mixer's integer scale of 0..128, rounding to the nearest step: 0.5 gives 64,
// 0.3 gives 38. Values outside the range are clamped first.
int MixerVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

} // namespace

MixerAudio::~MixerAudio() { Close(); }

// Only the Closed state makes an attempt. Failed is kept, so later calls return false without
// trying the device or logging again.
bool MixerAudio::Open() {
    if (_state != State::Closed) return _state == State::Open;
    std::string reason;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
    } else if (Mix_OpenAudio(FREQUENCY, AUDIO_S16SYS, 2, 1024) != 0) {
        reason = Mix_GetError();
        // The subsystem did start in this branch, so its initialisation is undone here; Close does
        // nothing for a mixer that never reached Open.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (!reason.empty()) {
        _state = State::Failed;
        Log::Warning("Audio: no sound device could be opened (" + reason + "); the game plays on without sound");
        return false;
    }
    // The device may be opened with other values than those asked for, so the real ones are read
    // back. Convert and Limit both depend on them.
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    _frequency = frequency;
    _deviceChannels = channels;
    _format = format;
    // 16-bit stereo gives 2 * 16 / 8 = 4 bytes. The minimum of 1 keeps the division in CountMixed
    // defined.
    _frameBytes = std::max(1, channels * static_cast<int>(SDL_AUDIO_BITSIZE(format)) / 8);
    _mixedFrames = 0;
    _limiterGain = 1.0f;
    // Share of the remaining gap to full gain recovered per frame. At 44100 Hz, 0.05 s is 2205
    // frames, giving about 0.00045; after those 2205 frames some 63 % of the gap has closed.
    _release = 1.0f - std::exp(-1.0f / (RELEASE_SECONDS * static_cast<float>(std::max(frequency, 1))));
    // From here the audio thread may call in, so every field the callback reads is set above this
    // line.
    Mix_SetPostMix(&MixerAudio::CountMixed, this);
    Mix_AllocateChannels(CHANNELS);
    Mix_GroupChannels(0, CHANNELS - 1, ONE_SHOT_GROUP);
    Mix_Volume(-1, MIX_MAX_VOLUME);
    _state = State::Open;
    return true;
}

// Static because SDL_mixer takes a plain function pointer; the object comes back through the
// pointer registered in Open. A 4096-byte buffer of 16-bit stereo counts as 1024 frames.
void MixerAudio::CountMixed(void* self, uint8_t* stream, int bytes) {
    auto* mixer = static_cast<MixerAudio*>(self);
    mixer->Limit(stream, bytes);
    mixer->_mixedFrames.fetch_add(static_cast<uint64_t>(bytes / mixer->_frameBytes), std::memory_order_relaxed);
}

void MixerAudio::Limit(uint8_t* stream, int bytes) {
    const int channels = std::max(_deviceChannels, 1);
    const float makeup = 1.0f / HEADROOM;
    // One gain per frame, so that the channels keep their balance.
    auto run = [&]<class T>(T* samples, float fullScale) {
        const int frames = bytes / static_cast<int>(sizeof(*samples)) / channels;
        const float ceiling = CEILING * fullScale;
        for (int f = 0; f < frames; ++f) {
            auto* frame = samples + static_cast<ptrdiff_t>(f) * channels;
            float peak = 0.0f;
            for (int c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(static_cast<float>(frame[c])) * makeup);
            // With 16-bit samples the ceiling is about 32439. A frame peaking at 16384 would reach
            // 65536 after makeup, so needed is about 0.495 and the peak leaves at the ceiling.
            const float needed = peak > ceiling ? ceiling / peak : 1.0f;
            // Drops to the needed gain within the same frame, but climbs back only by a fraction
            // of the gap, so the level does not jump up after a peak.
            _limiterGain = needed < _limiterGain ? needed : _limiterGain + (1.0f - _limiterGain) * _release;
            // The recovery step can overshoot what this frame allows: from 0.5 with 0.5 needed it
            // rises slightly above, and the minimum holds it at 0.5.
            const float gain = std::min(_limiterGain, needed) * makeup;
            for (int c = 0; c < channels; ++c) {
                const float v = std::clamp(static_cast<float>(frame[c]) * gain, -ceiling, ceiling);
                if constexpr (std::is_floating_point_v<T>) frame[c] = v;
                else frame[c] = static_cast<T>(std::lround(v));
            }
        }
    };
    if (_format == AUDIO_S16SYS) run(reinterpret_cast<int16_t*>(stream), 32767.0f);
    else if (_format == AUDIO_F32SYS) run(reinterpret_cast<float*>(stream), 1.0f);
}

void MixerAudio::Close() {
    // The preparations hold nothing of the device; they end with their work.
    _waiting.clear();
    // Destroying a future made by std::async waits for its task, so this can block until running
    // conversions end.
    _preparing.clear();
    if (_state != State::Open) return;
    // Playback is halted and the device closed before the chunks go, because the mixer reads their
    // memory while it plays.
    Mix_HaltChannel(-1);
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    for (auto& [clip, converted] : _chunks) Mix_FreeChunk(converted.chunk);
    _chunks.clear();
    _sourceChannels.clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _state = State::Closed;
}

// Works from its arguments alone and touches no member, which lets Prepare run it on another
// thread. Asking for the samples may render them here, and a failing render throws through to the
// caller.
std::vector<uint8_t> MixerAudio::Convert(const AudioClip& clip, uint16_t format, int channels, int frequency) {
    if (clip.SampleCount() == 0 || clip.channels <= 0 || clip.channels > 8 || clip.sampleRate <= 0)
        throw std::runtime_error("it holds no playable samples");
    // Float samples at the clip's rate and layout become the device's format, rate and layout.
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, static_cast<Uint8>(clip.channels), clip.sampleRate, format,
                          static_cast<Uint8>(channels), frequency) < 0)
        throw std::runtime_error(std::string("it cannot be converted: ") + SDL_GetError());
    // Mixed with room for overlapping sounds; the limiter gives the level back (see the header).
    std::vector<float> samples = clip.samples();
    for (float& v : samples) v *= HEADROOM;
    const size_t bytes = samples.size() * sizeof(float);
    // SDL converts in place, so the buffer needs room for the largest intermediate size, not just
    // the input; the resize below cuts it to the real result.
    std::vector<uint8_t> data(bytes * static_cast<size_t>(std::max(cvt.len_mult, 1)));
    std::memcpy(data.data(), samples.data(), bytes);
    cvt.len = static_cast<int>(bytes);
    cvt.buf = data.data();
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0)
        throw std::runtime_error(std::string("it cannot be converted: ") + SDL_GetError());
    data.resize(static_cast<size_t>(cvt.needed ? cvt.len_cvt : cvt.len));
    data.shrink_to_fit();
    return data;
}

// A one-shot may have converted the same clip while its preparation ran. The first chunk then
// stays, since a channel may be playing it, and the new data is dropped.
Mix_Chunk* MixerAudio::Keep(const AudioClipPtr& clip, std::vector<uint8_t> data) {
    if (auto it = _chunks.find(clip.get()); it != _chunks.end()) return it->second.chunk;
    Converted converted;
    converted.clip = clip;
    converted.data = std::move(data);
    // The chunk points at these bytes without copying them. Moving the vector into the map keeps
    // its heap buffer, so the pointer stays valid.
    converted.chunk = Mix_QuickLoad_RAW(converted.data.data(), static_cast<Uint32>(converted.data.size()));
    if (!converted.chunk) {
        Log::Error("Audio: clip '" + clip->name + "' cannot be loaded: " + Mix_GetError());
        return nullptr;
    }
    Mix_Chunk* chunk = converted.chunk;
    _chunks.emplace(clip.get(), std::move(converted));
    return chunk;
}

// Converts on the calling thread when no chunk exists. A failure is not remembered, so the next
// play tries and logs again.
Mix_Chunk* MixerAudio::ChunkFor(const AudioClipPtr& clip) {
    if (auto it = _chunks.find(clip.get()); it != _chunks.end()) return it->second.chunk;
    try {
        return Keep(clip, Convert(*clip, _format, _deviceChannels, _frequency));
    } catch (const std::exception& e) {
        Log::Error("Audio: clip '" + clip->name + "' is not played: " + e.what());
        return nullptr;
    }
}

// One preparation serves every source waiting for the clip. The task captures copies of the format
// values and a shared pointer to the clip, so it shares no members with the main thread.
void MixerAudio::Prepare(const AudioClipPtr& clip) {
    if (_preparing.contains(clip.get())) return;
    const uint16_t format = _format;
    const int channels = _deviceChannels, frequency = _frequency;
    _preparing.emplace(clip.get(), Preparing{clip, std::async(std::launch::async, [clip, format, channels, frequency] {
                                                  return Convert(*clip, format, channels, frequency);
                                              })});
}

int MixerAudio::OwnChannel(uint64_t source) const {
    auto it = _sourceChannels.find(source);
    return it == _sourceChannels.end() ? -1 : it->second;
}

void MixerAudio::ReleaseChannel(uint64_t source) {
    auto it = _sourceChannels.find(source);
    if (it == _sourceChannels.end()) return;
    Mix_HaltChannel(it->second);
    Mix_GroupChannel(it->second, ONE_SHOT_GROUP);
    _sourceChannels.erase(it);
}

// The source is not recorded, so Stop, SetVolume and IsPlaying do not reach one-shots.
void MixerAudio::PlayOneShot(uint64_t source, const AudioClipPtr& clip, float volume) {
    if (!clip || !Open()) return;
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return;
    int channel = Mix_GroupAvailable(ONE_SHOT_GROUP);
    if (channel < 0) channel = Mix_GroupOldest(ONE_SHOT_GROUP);
    if (channel < 0) return;
    // The volume goes on before the sound starts, so no buffer is mixed at the last one's.
    Mix_HaltChannel(channel);
    Mix_Volume(channel, MixerVolume(volume));
    Mix_PlayChannel(channel, chunk, 0);
}

void MixerAudio::Play(uint64_t source, const AudioClipPtr& clip, float volume, bool loop) {
    if (!clip || !Open()) return;
    _waiting.erase(source);
    // A rendered 3 s clip goes straight on, a 60 s loop is prepared first, and a clip with a chunk
    // starts at once whatever its length.
    if (!_chunks.contains(clip.get()) && (!clip->IsRendered() || clip->length() > LONG_CLIP_SECONDS)) {
        // What the source played before stops now, as it would for a clip that starts at once.
        ReleaseChannel(source);
        Prepare(clip);
        _waiting[source] = {clip, volume, loop};
        return;
    }
    if (Mix_Chunk* chunk = ChunkFor(clip)) StartOwn(source, chunk, clip->name, volume, loop);
}

// Reuses the channel the source already holds, otherwise claims one from the one-shot group,
// cutting the oldest one-shot if none is free. The claim outlasts the sound, until ReleaseChannel.
void MixerAudio::StartOwn(uint64_t source, Mix_Chunk* chunk, const std::string& name, float volume, bool loop) {
    int channel = OwnChannel(source);
    if (channel < 0) {
        channel = Mix_GroupAvailable(ONE_SHOT_GROUP);
        if (channel < 0) channel = Mix_GroupOldest(ONE_SHOT_GROUP);
        if (channel < 0) {
            Log::Error("Audio: every channel holds a source's own clip; '" + name + "' is not played");
            return;
        }
        Mix_GroupChannel(channel, OWNED_GROUP);
        _sourceChannels[source] = channel;
    }
    Mix_HaltChannel(channel);
    Mix_Volume(channel, MixerVolume(volume));
    Mix_PlayChannel(channel, chunk, loop ? -1 : 0);
}

void MixerAudio::Update() {
    // A waiting entry is added only alongside a preparation of its clip, so with none left nothing
    // can be waiting.
    if (_state != State::Open || _preparing.empty()) return;
    for (auto it = _preparing.begin(); it != _preparing.end();) {
        // A zero timeout only polls, so the frame does not wait for unfinished work.
        if (it->second.data.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        try {
            // Getting the result rethrows here whatever the conversion threw on its thread.
            Keep(it->second.clip, it->second.data.get());
        } catch (const std::exception& e) {
            Log::Error("Audio: clip '" + it->second.clip->name + "' is not played: " + e.what());
        }
        it = _preparing.erase(it);
    }
    for (auto it = _waiting.begin(); it != _waiting.end();) {
        // Finished preparations were erased above, so a match means the work still runs. Sources
        // sharing a clip all start in the same pass.
        if (_preparing.contains(it->second.clip.get())) {
            ++it;
            continue;
        }
        // Prepared, or failed with its reason logged.
        auto chunk = _chunks.find(it->second.clip.get());
        if (chunk != _chunks.end()) StartOwn(it->first, chunk->second.chunk, it->second.clip->name, it->second.volume, it->second.loop);
        it = _waiting.erase(it);
    }
}

void MixerAudio::Stop(uint64_t source) {
    if (_state != State::Open) return;
    _waiting.erase(source);
    ReleaseChannel(source);
}

void MixerAudio::SetVolume(uint64_t source, float volume) {
    if (_state != State::Open) return;
    // Kept as the raw 0..1 value; StartOwn scales it when the clip begins.
    if (auto it = _waiting.find(source); it != _waiting.end()) it->second.volume = volume;
    if (int channel = OwnChannel(source); channel >= 0) Mix_Volume(channel, MixerVolume(volume));
}

bool MixerAudio::IsPlaying(uint64_t source) {
    if (_state != State::Open) return false;
    if (_waiting.contains(source)) return true;
    int channel = OwnChannel(source);
    // A source keeps its channel after a clip that does not loop has ended, so holding one is not
    // enough; the channel must also be sounding.
    return channel >= 0 && Mix_Playing(channel) != 0;
}

} // namespace engine
