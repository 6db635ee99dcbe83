/*
 * Checks the WAV writer and reader from three sides: the header bytes against fixed offsets, the
 * samples by encoding and decoding them again, and damaged or impossible input by the exception it
 * raises. The last test goes through a real file on disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "engine/audio/WavFile.h"
#include "engine/device/FileIO.h"

namespace {

using engine::AudioClip;
using engine::WavFile;

// Reads n bytes, at most 4, lowest first: 0x22 then 0x56 gives 34 + 86 * 256 = 22050. The cast to
// unsigned char keeps bytes above 127 from turning negative and filling the upper bits.
uint32_t Le(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

TEST(WavFile, HeaderDescribesSixteenBitPcm) {
    AudioClip clip{"stereo", 22050, 2, std::vector<float>(200, 0.25f)};
    const std::string b = WavFile::Encode(clip);
    // The header takes 44 bytes, and 200 samples of two bytes each take 400.
    ASSERT_EQ(b.size(), 44u + 400u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    // The RIFF size leaves out the tag and the size field itself, hence 8 less than the file.
    EXPECT_EQ(Le(b, 4, 4), b.size() - 8);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le(b, 20, 2), 1u);          // PCM
    EXPECT_EQ(Le(b, 22, 2), 2u);          // channels
    EXPECT_EQ(Le(b, 24, 4), 22050u);      // rate
    EXPECT_EQ(Le(b, 28, 4), 22050u * 4);  // bytes per second
    EXPECT_EQ(Le(b, 32, 2), 4u);          // bytes per frame
    EXPECT_EQ(Le(b, 34, 2), 16u);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(Le(b, 40, 4), 400u);
}

TEST(WavFile, SamplesSurviveTheRoundTripAndOutOfRangeValuesAreClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AudioClip clip{"mix", 44100, 1, {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.7f, -3.0f, nan, 0.123456f}};
    AudioClip back = WavFile::Decode(WavFile::Encode(clip), "mix");
    EXPECT_EQ(back.name, "mix");
    EXPECT_EQ(back.sampleRate, 44100);
    EXPECT_EQ(back.channels, 1);
    // Values beyond full scale come back as 1 or -1, and NaN as silence.
    const std::vector<float> expected = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.0f, -1.0f, 0.0f, 0.123456f};
    ASSERT_EQ(back.samples().size(), expected.size());
    // Rounding to 16 bits may move a value by up to half a step, so truncating instead would fail
    // here.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(back.samples()[i], expected[i], 0.5f / 32767.0f) << i;
}

TEST(WavFile, RefusesWhatItCannotRead) {
    AudioClip clip{"x", 8000, 1, std::vector<float>(10, 0.1f)};
    const std::string good = WavFile::Encode(clip);
    std::string eightBit = good;
    // The low byte of the bits-per-sample field, whose high byte is already 0, so the header now
    // claims 8 bits.
    eightBit[34] = 8;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not RIFF", "JUNKJUNKJUNKJUNK"},
        {"cut inside the data", good.substr(0, good.size() - 4)},
        {"cut inside the format", good.substr(0, 30)},
        {"8-bit samples", eightBit},
    };
    for (const auto& [what, bytes] : cases) EXPECT_THROW(WavFile::Decode(bytes), std::runtime_error) << what;
    // Three samples cannot be shared out into whole stereo frames.
    EXPECT_THROW(WavFile::Encode(AudioClip{"odd", 8000, 2, {0.1f, 0.2f, 0.3f}}), std::runtime_error);
}

TEST(WavFile, WritesTheFileInPlace) {
    const auto dir = std::filesystem::temp_directory_path() / ("valkyn_wav_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    AudioClip clip{"tone", 8000, 1, std::vector<float>(800, -0.75f)};
    WavFile::Write(dir / "tone.wav", clip);
    AudioClip back = WavFile::Decode(engine::ReadFile(dir / "tone.wav"));
    EXPECT_EQ(back.samples().size(), 800u);
    EXPECT_NEAR(back.samples()[400], -0.75f, 1e-4f);
    // Counts the directory's entries: only the finished file may be there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1)
        << "no temporary file is left behind";
    std::filesystem::remove_all(dir);
}

} // namespace
