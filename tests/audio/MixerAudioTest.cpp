// The real back end, on SDL's file-writing audio driver: what would reach the speakers is
// written to a file, which the tests read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/Log.h"
#include "engine/audio/MixerAudio.h"
#include "game/content/audio/SoundBank.h"

namespace {

using engine::AudioClip;
using engine::AudioClipPtr;
using engine::MixerAudio;

// The 0.8 amplitude is what the level checks below rest on: at full volume it peaks near 0.8 *
// 32767 = 26214 in 16-bit samples, comfortably above their 20000 threshold. At 22050 Hz, 0.1 s
// gives 2205 samples.
std::vector<float> Sine(float seconds, int rate) {
    std::vector<float> samples(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.8f * std::sin(6.2831853f * 440.0f * static_cast<float>(i) / rate);
    return samples;
}

// Not at the device's rate: the back end converts.
AudioClipPtr Tone(const char* name, float seconds, int rate = 22050) {
    return std::make_shared<AudioClip>(name, rate, 1, Sine(seconds, rate));
}

// The same tone, its samples rendered when first asked for; the render notes its thread.
AudioClipPtr DeferredTone(const char* name, float seconds, std::atomic<std::thread::id>& renderedOn, int delayMs = 0) {
    const int rate = 22050;
    // The sample count is declared before anything is rendered, so it uses the same truncated
    // product as Sine; 0.4 s gives 8820 either way. The callback holds renderedOn by reference, so
    // the atomic has to outlive any render: the tests declare it ahead of the mixer.
    return std::make_shared<AudioClip>(AudioClip::Deferred(name, rate, 1, static_cast<size_t>(seconds * rate),
                                                           [seconds, rate, delayMs, &renderedOn] {
                                                               renderedOn = std::this_thread::get_id();
                                                               std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                                                               return Sine(seconds, rate);
                                                           }));
}

class MixerAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests running at the same time from writing to one
        // file.
        _file = std::filesystem::temp_directory_path() /
                ("valkyn_mixer_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw");
        // A leftover recording would defeat the check that no file exists before the first play.
        std::filesystem::remove(_file);
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", _file.c_str(), 1);
        // The sink captures this fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        engine::Log::SetSink([this](engine::LogLevel, std::string_view line) { _log.emplace_back(line); });
    }
    void TearDown() override {
        engine::Log::SetSink(nullptr);
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
        std::filesystem::remove(_file);
    }

    // The loudest 16-bit sample the device was given so far.
    int LoudestWritten() const {
        // A file that does not exist fails the first read and yields 0, the same as pure silence.
        std::ifstream in(_file, std::ios::binary);
        int loudest = 0;
        int16_t s;
        while (in.read(reinterpret_cast<char*>(&s), sizeof s)) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
        return loudest;
    }

    static void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    std::filesystem::path _file;
    std::vector<std::string> _log;
};

// Setting a volume, stopping and querying an unused source must all work without opening the
// device; the first play opens it.
TEST_F(MixerAudioTest, OpensOnlyWhenFirstAskedToPlay) {
    MixerAudio mixer;
    mixer.SetVolume(1, 0.5f);
    mixer.Stop(1);
    EXPECT_FALSE(mixer.IsPlaying(1));
    EXPECT_FALSE(mixer.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(_file));

    mixer.PlayOneShot(1, Tone("beep", 0.1f), 1.0f);
    EXPECT_TRUE(mixer.IsOpen());
    EXPECT_GT(mixer.DeviceFrequency(), 0);
}

TEST_F(MixerAudioTest, SourcesPlayTheirOwnClipUntilStopped) {
    MixerAudio mixer;
    mixer.Play(7, Tone("music", 0.2f), 0.5f, true);
    EXPECT_TRUE(mixer.IsPlaying(7));
    EXPECT_FALSE(mixer.IsPlaying(8));
    // Twice the clip's 0.2 s, so only a loop can still be playing.
    Wait(400);
    EXPECT_TRUE(mixer.IsPlaying(7)) << "a looping clip outlasts its length";
    mixer.Stop(7);
    EXPECT_FALSE(mixer.IsPlaying(7));

    mixer.Play(8, Tone("short", 0.05f), 1.0f, false);
    Wait(400);
    EXPECT_FALSE(mixer.IsPlaying(8)) << "a clip that is not looped ends";
}

TEST_F(MixerAudioTest, WhatPlaysReachesTheDeviceAtItsVolume) {
    {
        // The mixer lives in its own block so that it is destroyed before the recording is read.
        MixerAudio mixer;
        mixer.PlayOneShot(1, Tone("quiet", 0.3f), 0.25f);
        Wait(500);
    }
    const int quiet = LoudestWritten();
    // Without this, the loud measurement could pick up samples from the quiet run.
    std::filesystem::remove(_file);
    {
        MixerAudio mixer;
        mixer.PlayOneShot(1, Tone("loud", 0.3f), 1.0f);
        Wait(500);
    }
    const int loud = LoudestWritten();
    EXPECT_GT(loud, 20000) << "a 0.8 sine at full volume";
    // Comparing the two peaks cancels the tone's own level: about 6553 / 26214 = 0.25, with 0.20
    // to 0.30 accepted.
    EXPECT_NEAR(static_cast<double>(quiet) / loud, 0.25, 0.05);
}

TEST_F(MixerAudioTest, WithoutADeviceItLogsOnceAndStaysSilent) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    MixerAudio mixer;
    auto clip = Tone("beep", 0.1f);
    mixer.PlayOneShot(1, clip, 1.0f);
    mixer.Play(2, clip, 1.0f, true);
    mixer.PlayOneShot(1, clip, 1.0f);
    EXPECT_TRUE(mixer.Failed());
    EXPECT_FALSE(mixer.IsPlaying(2));
    // An assertion that ends the test, since the next line indexes the first entry. Three play
    // calls must leave a single line.
    ASSERT_EQ(_log.size(), 1u);
    EXPECT_NE(_log[0].find("no sound device"), std::string::npos) << _log[0];
}

TEST_F(MixerAudioTest, AnOwnClipNotYetRenderedIsMadeReadyOffTheCallersThreadAndStartsAtAnUpdate) {
    std::atomic<std::thread::id> renderedOn;
    {
        MixerAudio mixer;
        auto clip = DeferredTone("music", 0.4f, renderedOn);
        mixer.Play(3, clip, 1.0f, false);
        EXPECT_TRUE(mixer.IsWaiting(3));
        EXPECT_TRUE(mixer.IsPlaying(3)) << "a source waiting for its clip counts as playing";
        // A waiting clip starts from Update, so the loop has to keep calling it. It gives up after
        // 500 rounds of 10 ms, at least 5 s, instead of hanging.
        for (int i = 0; i < 500 && mixer.IsWaiting(3); ++i) {
            Wait(10);
            mixer.Update();
        }
        ASSERT_FALSE(mixer.IsWaiting(3));
        EXPECT_TRUE(clip->IsRendered());
        EXPECT_NE(renderedOn.load(), std::this_thread::get_id());
        EXPECT_TRUE(mixer.IsPlaying(3));
        Wait(600);
        EXPECT_FALSE(mixer.IsPlaying(3));
    }
    EXPECT_GT(LoudestWritten(), 20000) << "the clip was heard once ready";
}

TEST_F(MixerAudioTest, AWaitingClipStoppedBeforeItIsReadyIsNeverHeard) {
    std::atomic<std::thread::id> renderedOn;
    {
        MixerAudio mixer;
        // The 100 ms render delay keeps the clip unready while the volume change and the stop
        // below are made.
        mixer.Play(3, DeferredTone("music", 0.3f, renderedOn, 100), 1.0f, true);
        mixer.SetVolume(3, 0.5f);
        mixer.Stop(3);
        EXPECT_FALSE(mixer.IsPlaying(3));
        // At least 400 ms of updates, well past the 100 ms delay, so a clip wrongly kept in the
        // queue would have its chance to start.
        for (int i = 0; i < 40; ++i) {
            Wait(10);
            mixer.Update();
        }
        EXPECT_FALSE(mixer.IsPlaying(3));
        Wait(200);
    }
    EXPECT_EQ(LoudestWritten(), 0);
}

TEST_F(MixerAudioTest, AOneShotNotYetRenderedIsRenderedAndPlayedAtOnce) {
    std::atomic<std::thread::id> renderedOn;
    {
        MixerAudio mixer;
        auto clip = DeferredTone("hop", 0.2f, renderedOn);
        mixer.PlayOneShot(1, clip, 1.0f);
        EXPECT_TRUE(clip->IsRendered());
        // Unlike Play, a one-shot renders on the calling thread, so the clip is ready by the time
        // the call returns.
        EXPECT_EQ(renderedOn.load(), std::this_thread::get_id());
        Wait(400);
    }
    EXPECT_GT(LoudestWritten(), 20000);
}

} // namespace

namespace {

// Full scale on the device: a sample the mix had to cut.
size_t ClippedSamples(const std::filesystem::path& file, int& loudest) {
    std::ifstream in(file, std::ios::binary);
    size_t clipped = 0;
    loudest = 0;
    int16_t s;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) {
        loudest = std::max(loudest, std::abs(static_cast<int>(s)));
        // Both ends count from 32767 in magnitude, so -32768 is included too.
        if (s >= 32767 || s <= -32767) ++clipped;
    }
    return clipped;
}

} // namespace

// The game's loudest effects started together at full volume (a leap, a strike and a hit, and
// more): the sum is held under full scale, and stays loud.
TEST_F(MixerAudioTest, TheLoudestSoundsOverlappingNeverClip) {
    std::vector<AudioClipPtr> clips = game::SoundBank::RenderAll();
    auto peak = [](const AudioClipPtr& c) {
        float p = 0.0f;
        for (float v : c->samples()) p = std::max(p, std::fabs(v));
        return p;
    };
    // Loudest peak first, so the resize below keeps the six clips most likely to push the sum over
    // full scale.
    std::sort(clips.begin(), clips.end(), [&](const AudioClipPtr& a, const AudioClipPtr& b) { return peak(a) > peak(b); });
    // Guarantees that the resize only shrinks the list; growing it would add null clips.
    ASSERT_GE(clips.size(), 6u);
    clips.resize(6);
    {
        MixerAudio mixer;
        // Ids 1 to 6 give each clip a source of its own, so they overlap.
        for (size_t i = 0; i < clips.size(); ++i) mixer.PlayOneShot(i + 1, clips[i], 1.0f);
        Wait(1500);
    }
    int loudest = 0;
    EXPECT_EQ(ClippedSamples(_file, loudest), 0u);
    EXPECT_GT(loudest, 20000) << "held under full scale, not made quiet";

    // One sound alone keeps its level: the limiter takes nothing off it.
    std::filesystem::remove(_file);
    {
        MixerAudio mixer;
        mixer.PlayOneShot(1, Tone("alone", 0.3f), 1.0f);
        Wait(500);
    }
    EXPECT_EQ(ClippedSamples(_file, loudest), 0u);
    // The expected peak is about 26214, give or take 3 percent (786), so any larger gain reduction
    // on a lone sound fails here.
    EXPECT_NEAR(loudest, 0.8 * 32767, 0.8 * 32767 * 0.03);
}
