#include "engine/audio/MixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/Log.h"

namespace engine {

namespace {

// One-shots share this group of channels; a source's own clip moves its channel out of it
// so that a burst of effects can never cut the music.
constexpr int ONE_SHOT_GROUP = 1;
constexpr int OWNED_GROUP = 2;

int MixerVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

} // namespace

MixerAudio::~MixerAudio() { Close(); }

bool MixerAudio::Open() {
    if (_state != State::Closed) return _state == State::Open;
    std::string reason;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
    } else if (Mix_OpenAudio(FREQUENCY, AUDIO_S16SYS, 2, 1024) != 0) {
        reason = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (!reason.empty()) {
        _state = State::Failed;
        Log::Warning("Audio: no sound device could be opened (" + reason + "); the game plays on without sound");
        return false;
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    _frequency = frequency;
    _deviceChannels = channels;
    _format = format;
    Mix_AllocateChannels(CHANNELS);
    Mix_GroupChannels(0, CHANNELS - 1, ONE_SHOT_GROUP);
    Mix_Volume(-1, MIX_MAX_VOLUME);
    _state = State::Open;
    return true;
}

void MixerAudio::Close() {
    if (_state != State::Open) return;
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    for (auto& [clip, converted] : _chunks) Mix_FreeChunk(converted.chunk);
    _chunks.clear();
    _sourceChannels.clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _state = State::Closed;
}

Mix_Chunk* MixerAudio::ChunkFor(const AudioClipPtr& clip) {
    if (auto it = _chunks.find(clip.get()); it != _chunks.end()) return it->second.chunk;
    if (clip->samples.empty() || clip->channels <= 0 || clip->channels > 8 || clip->sampleRate <= 0) return nullptr;

    // Float samples at the clip's rate and layout become the device's format, rate and layout.
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, static_cast<Uint8>(clip->channels), clip->sampleRate, _format,
                          static_cast<Uint8>(_deviceChannels), _frequency) < 0) {
        Log::Error("Audio: clip '" + clip->name + "' cannot be converted: " + SDL_GetError());
        return nullptr;
    }
    const size_t bytes = clip->samples.size() * sizeof(float);
    Converted converted;
    converted.clip = clip;
    converted.data.resize(bytes * static_cast<size_t>(std::max(cvt.len_mult, 1)));
    std::memcpy(converted.data.data(), clip->samples.data(), bytes);
    cvt.len = static_cast<int>(bytes);
    cvt.buf = converted.data.data();
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
        Log::Error("Audio: clip '" + clip->name + "' cannot be converted: " + SDL_GetError());
        return nullptr;
    }
    converted.data.resize(static_cast<size_t>(cvt.needed ? cvt.len_cvt : cvt.len));
    converted.data.shrink_to_fit();
    converted.chunk = Mix_QuickLoad_RAW(converted.data.data(), static_cast<Uint32>(converted.data.size()));
    if (!converted.chunk) {
        Log::Error("Audio: clip '" + clip->name + "' cannot be loaded: " + Mix_GetError());
        return nullptr;
    }
    Mix_Chunk* chunk = converted.chunk;
    _chunks.emplace(clip.get(), std::move(converted));
    return chunk;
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
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return;
    int channel = OwnChannel(source);
    if (channel < 0) {
        channel = Mix_GroupAvailable(ONE_SHOT_GROUP);
        if (channel < 0) channel = Mix_GroupOldest(ONE_SHOT_GROUP);
        if (channel < 0) {
            Log::Error("Audio: every channel holds a source's own clip; '" + clip->name + "' is not played");
            return;
        }
        Mix_GroupChannel(channel, OWNED_GROUP);
        _sourceChannels[source] = channel;
    }
    Mix_HaltChannel(channel);
    Mix_Volume(channel, MixerVolume(volume));
    Mix_PlayChannel(channel, chunk, loop ? -1 : 0);
}

void MixerAudio::Stop(uint64_t source) {
    if (_state != State::Open) return;
    ReleaseChannel(source);
}

void MixerAudio::SetVolume(uint64_t source, float volume) {
    if (_state != State::Open) return;
    if (int channel = OwnChannel(source); channel >= 0) Mix_Volume(channel, MixerVolume(volume));
}

bool MixerAudio::IsPlaying(uint64_t source) {
    if (_state != State::Open) return false;
    int channel = OwnChannel(source);
    return channel >= 0 && Mix_Playing(channel) != 0;
}

} // namespace engine
