/*
 * Runs the sound tool in-process through RunSoundTool, with string streams in place of the
 * console, and judges it by its return code, its text and the files it leaves. The sound bank
 * supplies the expected names and samples, so new sounds are covered without a change here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "engine/audio/WavFile.h"
#include "engine/device/FileIO.h"
#include "game/content/audio/SoundBank.h"
#include "tools/SoundTool.h"

namespace {

using game::RunSoundTool;
using game::SoundBank;

TEST(SoundTool, WritesEverySoundAsAWavFileThatReadsBackTheSame) {
    // Nothing here creates either directory level, so the tool has to. The cleanup removes the
    // parent, and the inner folder with it.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("valkyn_sounds_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed())) / "out";
    std::ostringstream out, err;
    ASSERT_EQ(RunSoundTool({"--out", dir.string()}, out, err), 0) << err.str();
    for (const auto& clip : SoundBank::Instance().Clips()) {
        SCOPED_TRACE(clip->name);
        const auto file = dir / (clip->name + ".wav");
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_NE(out.str().find(file.string()), std::string::npos);
        engine::AudioClip back = engine::WavFile::Decode(engine::ReadFile(file, 64u << 20));
        EXPECT_EQ(back.sampleRate, clip->sampleRate);
        ASSERT_EQ(back.samples().size(), clip->samples().size());
        // One sample a third of the way in stands for the rest. The tolerance is about three steps
        // of 16-bit audio, each near 0.00003.
        EXPECT_NEAR(back.samples()[back.samples().size() / 3], clip->samples()[clip->samples().size() / 3], 1e-4f);
    }
    std::filesystem::remove_all(dir.parent_path());
}

TEST(SoundTool, ListsEverySoundWithItsLength) {
    std::ostringstream out, err;
    ASSERT_EQ(RunSoundTool({"--list"}, out, err), 0);
    // The space after the name stops a short name from matching the start of a longer one.
    for (const std::string& name : SoundBank::Instance().Names())
        EXPECT_NE(out.str().find(name + " "), std::string::npos) << name;
    EXPECT_NE(out.str().find("dBFS"), std::string::npos);
}

TEST(SoundTool, BadRequestsGetAClearAnswer) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{}, 2, "Usage"},
        {{"--bogus"}, 2, "Usage"},
        {{"--out"}, 2, "Usage"},
        {{"--play", "no_such_sound"}, 2, "no sound named 'no_such_sound'"},
        {{"--play", "gold_chink", "--seconds", "soon"}, 2, "--seconds"},
    };
    for (const Case& c : cases) {
        // New streams for each case, so a message left by an earlier one cannot satisfy the
        // search.
        std::ostringstream out, err;
        EXPECT_EQ(RunSoundTool(c.args, out, err), c.code);
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
}

} // namespace
