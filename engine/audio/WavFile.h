#pragma once
// Clips as 16-bit PCM WAV files, so they can be heard and checked with ordinary tools.
#include <filesystem>
#include <string>

#include "engine/audio/AudioClip.h"

namespace engine {

class WavFile {
public:
    // The whole file: RIFF header, "fmt " chunk (PCM, 16 bit) and "data" chunk. Samples are
    // clamped to [-1, 1] and rounded to the nearest step.
    static std::string Encode(const AudioClip& clip);
    // Reads what Encode writes (PCM 16 bit, any rate and channel count) back into a clip.
    // Throws std::runtime_error naming the problem on anything else.
    static AudioClip Decode(const std::string& bytes, std::string name = {});
    // Written atomically; throws std::runtime_error naming the file on failure.
    static void Write(const std::filesystem::path& path, const AudioClip& clip);
};

} // namespace engine
