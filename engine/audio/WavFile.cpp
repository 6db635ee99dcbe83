/*
 * Converts clips to and from 16-bit PCM WAV data held in a string. Encode writes a fixed 44-byte
 * header followed by the samples, while Decode walks the chunks by their sizes, skips unknown ones
 * and returns at the first data chunk, which must follow the format chunk. Numbers are put
 * together byte by byte, lowest first, so the host's byte order does not matter.
 */
#include "engine/audio/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "engine/device/FileIO.h"

namespace engine {

namespace {

void Put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t Get(const std::string& in, size_t at, int bytes) {
    if (at + bytes > in.size()) throw std::runtime_error("WAV: the file ends inside a header");
    uint32_t v = 0;
    // Going through unsigned char stops a byte such as 0xFF from being sign-extended over the
    // higher bytes.
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

} // namespace

std::string WavFile::Encode(const AudioClip& clip) {
    if (clip.sampleRate <= 0 || clip.channels <= 0 || clip.channels > 8)
        throw std::runtime_error("WAV: clip '" + clip.name + "' has no valid rate or channel count");
    const std::vector<float>& samples = clip.samples();
    if (samples.size() % static_cast<size_t>(clip.channels) != 0)
        throw std::runtime_error("WAV: clip '" + clip.name + "' has a partial frame");
    const uint64_t dataBytes = samples.size() * 2u;
    // The RIFF size field counts all that follows its own 8 bytes: 36 bytes of header plus the
    // data. That sum must fit in 32 bits.
    if (dataBytes > 0xFFFFFFFFull - 36u) throw std::runtime_error("WAV: clip '" + clip.name + "' is too long");
    const auto channels = static_cast<uint16_t>(clip.channels);
    const auto rate = static_cast<uint32_t>(clip.sampleRate);

    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    Put32(out, static_cast<uint32_t>(36 + dataBytes));
    out += "WAVE";
    out += "fmt ";
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, channels);
    Put32(out, rate);
    // Bytes per second, then bytes per frame: 88200 and 2 for mono at 44100 Hz.
    Put32(out, rate * channels * 2u);
    Put16(out, static_cast<uint16_t>(channels * 2u));
    Put16(out, 16);
    out += "data";
    Put32(out, static_cast<uint32_t>(dataBytes));
    for (float s : samples) {
        // NaN and infinities become silence, as they have no integer value to round to.
        float c = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
        auto v = static_cast<int16_t>(std::lround(c * 32767.0f));
        Put16(out, static_cast<uint16_t>(v));
    }
    return out;
}

AudioClip WavFile::Decode(const std::string& bytes, std::string name) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        throw std::runtime_error("WAV: not a RIFF/WAVE file");
    int channels = 0, rate = 0;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::string id = bytes.substr(at, 4);
        uint32_t size = Get(bytes, at + 4, 4);
        size_t body = at + 8;
        // Subtracting from the file size avoids overflow in body + size; the loop condition
        // ensures body is within the file.
        if (size > bytes.size() - body) throw std::runtime_error("WAV: chunk '" + id + "' runs past the end");
        if (id == "fmt ") {
            if (size < 16) throw std::runtime_error("WAV: short format chunk");
            if (Get(bytes, body, 2) != 1 || Get(bytes, body + 14, 2) != 16)
                throw std::runtime_error("WAV: only 16-bit PCM is read");
            channels = static_cast<int>(Get(bytes, body + 2, 2));
            rate = static_cast<int>(Get(bytes, body + 4, 4));
            if (channels <= 0 || rate <= 0) throw std::runtime_error("WAV: bad rate or channels");
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) throw std::runtime_error("WAV: data before format");
            // An odd last byte is left out.
            std::vector<float> samples(size / 2);
            for (size_t i = 0; i < samples.size(); ++i) {
                auto v = static_cast<int16_t>(Get(bytes, body + 2 * i, 2));
                // The same factor as in Encode, so full scale returns as exactly 1. A stored
                // -32768, which Encode never writes, comes out just below -1.
                samples[i] = static_cast<float>(v) / 32767.0f;
            }
            return AudioClip(std::move(name), rate, channels, std::move(samples));
        }
        // Chunks are padded to an even length: a size of 5 takes up 6 bytes.
        at = body + size + (size & 1u);
    }
    throw std::runtime_error("WAV: no data chunk");
}

void WavFile::Write(const std::filesystem::path& path, const AudioClip& clip) {
    WriteFileAtomic(path, Encode(clip), false);
}

} // namespace engine
