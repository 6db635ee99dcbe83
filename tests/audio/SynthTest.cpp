/*
 * Tests the synthesiser by measuring what it renders instead of comparing with stored audio. Voice
 * and One build the smallest recipe that renders, and each test changes one thing about it. Zero
 * crossings then stand for pitch, the peak for level and Roughness for brightness. The song tests
 * do the same for notes laid out in beats on a loop whose end runs into its start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>

#include "engine/audio/Synth.h"

namespace {

using engine::AudioClip;
using engine::FilterType;
using engine::Synth;
using engine::SynthRecipe;
using engine::SynthSong;
using engine::SynthVoice;
using engine::Waveform;

SynthVoice Voice(Waveform wave, float freq, float duration) {
    SynthVoice v;
    v.wave = wave;
    v.frequency = freq;
    v.duration = duration;
    v.envelope = {0.005f, 10.0f, 1.0f, 0.005f};  // flat, with short ramps at both ends
    return v;
}

// The render is scaled so that its loudest sample meets the peak given here, as the first test
// confirms.
SynthRecipe One(SynthVoice v, float peak = 0.7f) {
    SynthRecipe r;
    r.name = "test";
    r.peak = peak;
    r.voices = {v};
    return r;
}

// Counts steps from below zero to zero or above, which a plain tone makes once a cycle, so the
// count over one second is its frequency. The range excludes its end, and the start is raised to 1
// because each step looks at the sample before.
int UpwardZeroCrossings(const std::vector<float>& s, size_t from, size_t to) {
    int n = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i) n += s[i - 1] < 0.0f && s[i] >= 0.0f;
    return n;
}

float Peak(const std::vector<float>& s) {
    float p = 0.0f;
    for (float x : s) p = std::max(p, std::fabs(x));
    return p;
}

// How much of the signal is fast change: RMS of the first difference over RMS of the signal.
float Roughness(const std::vector<float>& s) {
    // Both sums grow with the square of the level, so loudness cancels out and clips of different
    // gain can be compared. For a sine the result is close to 2 pi f / rate, so it rises with
    // pitch.
    double d = 0.0, e = 0.0;
    for (size_t i = 1; i < s.size(); ++i) {
        d += (s[i] - s[i - 1]) * (s[i] - s[i - 1]);
        e += s[i] * s[i];
    }
    return static_cast<float>(std::sqrt(d / e));
}

TEST(Synth, SineHasItsPitchLengthAndPeak) {
    AudioClip clip = Synth::Render(One(Voice(Waveform::Sine, 440.0f, 0.5f), 0.6f));
    EXPECT_EQ(clip.name, "test");
    EXPECT_EQ(clip.channels, 1);
    EXPECT_EQ(clip.sampleRate, Synth::SAMPLE_RATE);
    EXPECT_NEAR(clip.length(), 0.5f, 1.0f / Synth::SAMPLE_RATE);
    EXPECT_NEAR(Peak(clip.samples()), 0.6f, 1e-6f);
    // 440 cycles a second for half a second makes 220; the margin allows for the ramps and the cut
    // at either end.
    EXPECT_NEAR(UpwardZeroCrossings(clip.samples(), 0, clip.samples().size()), 220, 2);
}

TEST(Synth, PitchSweepMovesFromStartToEndFrequency) {
    SynthVoice v = Voice(Waveform::Sine, 200.0f, 1.0f);
    // The sweep is even in octaves, not in hertz: from 200 it passes 400 at half a second and
    // reaches 800 at the end.
    v.frequencyEnd = 800.0f;
    AudioClip clip = Synth::Render(One(v));
    const size_t tenth = clip.samples().size() / 10;
    // f(t) = 200 * 4^t, so the first tenth holds 200 (4^0.1 - 1) / ln 4 cycles, the last 200 (4 - 4^0.9) / ln 4.
    EXPECT_NEAR(UpwardZeroCrossings(clip.samples(), 0, tenth), 21.5, 2);
    EXPECT_NEAR(UpwardZeroCrossings(clip.samples(), clip.samples().size() - tenth, clip.samples().size()), 74.7, 2);
}

TEST(Synth, WaveformsAndFiltersShapeTheSpectrum) {
    const float sine = Roughness(Synth::Render(One(Voice(Waveform::Sine, 220.0f, 0.3f))).samples());
    const float saw = Roughness(Synth::Render(One(Voice(Waveform::Saw, 220.0f, 0.3f))).samples());
    EXPECT_GT(saw, 2.0f * sine) << "a saw carries far more upper harmonics than a sine";

    SynthVoice noise = Voice(Waveform::Noise, 1.0f, 0.3f);
    const float white = Roughness(Synth::Render(One(noise)).samples());
    // The noise keeps its default seed throughout, so only the filter differs between the three
    // renders.
    noise.filter = {FilterType::LowPass, 400.0f, 0.0f, 0.7f};
    const float low = Roughness(Synth::Render(One(noise)).samples());
    noise.filter = {FilterType::HighPass, 6000.0f, 0.0f, 0.7f};
    const float high = Roughness(Synth::Render(One(noise)).samples());
    // Removing what lies above 400 Hz leaves slow movement only; removing what lies below 6000 Hz
    // does the reverse, so the result is rougher than the unfiltered noise.
    EXPECT_LT(low, white / 5.0f);
    EXPECT_GT(high, white);
}

TEST(Synth, EnvelopeStartsAndEndsInSilenceAndDecays) {
    SynthVoice v = Voice(Waveform::Square, 330.0f, 0.4f);
    v.envelope = {0.01f, 0.1f, 0.0f, 0.02f};
    AudioClip clip = Synth::Render(One(v));
    EXPECT_LT(std::fabs(clip.samples().front()), 1e-3f);
    EXPECT_LT(std::fabs(clip.samples().back()), 1e-3f);
    const size_t n = clip.samples().size();
    // For this 0.4 s clip the windows are 0.02 to 0.04 s, early in the decay, and 0.2 to 0.24 s,
    // well after the 0.1 s decay has run out.
    std::vector<float> early(clip.samples().begin() + n / 20, clip.samples().begin() + n / 10);
    std::vector<float> late(clip.samples().begin() + n / 2, clip.samples().begin() + 6 * n / 10);
    EXPECT_GT(Peak(early), 10.0f * Peak(late));
}

TEST(Synth, EchoRepeatsTheSoundAfterItsDelay) {
    SynthVoice click = Voice(Waveform::Sine, 1000.0f, 0.02f);
    SynthRecipe r = One(click);
    r.echo = {0.1f, 0.0f, 0.5f};
    AudioClip clip = Synth::Render(r);
    // Takes times in seconds. The clip must reach past 0.12 s for the windows below, so the render
    // has to run on beyond the 0.02 s voice to hold the echo.
    auto window = [&](float from, float to) {
        return std::vector<float>(clip.samples().begin() + static_cast<long>(from * clip.sampleRate),
                                  clip.samples().begin() + static_cast<long>(to * clip.sampleRate));
    };
    // The repeat is compared with the original in the same clip, so scaling to the peak does not
    // affect the ratio of one half.
    EXPECT_NEAR(Peak(window(0.1f, 0.12f)) / Peak(window(0.0f, 0.02f)), 0.5f, 0.05f);
    // The gap between the sound and its repeat must be quiet, or the ratio above could be
    // measuring a long tail.
    EXPECT_LT(Peak(window(0.04f, 0.09f)), 0.01f);
}

TEST(Synth, RenderingIsDeterministicAndSeedsChangeNoise) {
    SynthVoice noise = Voice(Waveform::Noise, 1.0f, 0.2f);
    noise.filter = {FilterType::BandPass, 800.0f, 3000.0f, 2.0f};
    SynthRecipe r = One(noise);
    r.voices.push_back(Voice(Waveform::Saw, 110.0f, 0.2f));
    AudioClip a = Synth::Render(r), b = Synth::Render(r);
    ASSERT_EQ(a.samples().size(), b.samples().size());
    EXPECT_EQ(std::memcmp(a.samples().data(), b.samples().data(), a.samples().size() * sizeof(float)), 0);
    // Only the noise voice gets a new seed; the saw beside it stays as it was.
    r.voices[0].seed = 99;
    EXPECT_NE(Synth::Render(r).samples(), a.samples());
}

TEST(Synth, RefusesRecipesThatCannotRender) {
    const std::vector<std::pair<const char*, std::function<void(SynthRecipe&)>>> cases = {
        {"no voices", [](SynthRecipe& r) { r.voices.clear(); }},
        {"zero duration", [](SynthRecipe& r) { r.voices[0].duration = 0.0f; }},
        {"negative frequency", [](SynthRecipe& r) { r.voices[0].frequency = -5.0f; }},
        {"silent", [](SynthRecipe& r) { r.voices[0].gain = 0.0f; }},
        {"peak above full scale", [](SynthRecipe& r) { r.peak = 1.5f; }},
        {"absurd length", [](SynthRecipe& r) { r.length = 10000.0f; }},
        {"runaway echo", [](SynthRecipe& r) { r.echo = {0.1f, 1.2f, 0.5f}; }},
        {"zero cutoff", [](SynthRecipe& r) { r.voices[0].filter = {FilterType::LowPass, 0.0f, 0.0f, 0.7f}; }},
    };
    for (const auto& [what, spoil] : cases) {
        // Each case spoils a fresh copy of a recipe that would render, so a throw can only come
        // from that one change.
        SynthRecipe r = One(Voice(Waveform::Sine, 440.0f, 0.1f));
        spoil(r);
        EXPECT_THROW(Synth::Render(r), std::invalid_argument) << what;
    }
}

// Eight beats at 120 a minute last 4 s, so a beat is half a second. The long release lets a note
// ring on after its written length. The notes are left for each test to fill in.
SynthSong PluckSong() {
    SynthSong song;
    song.name = "loop";
    song.tempo = 120.0f;
    song.beats = 8.0f;  // 4 seconds
    SynthVoice pluck = Voice(Waveform::Triangle, 440.0f, 1.0f);
    pluck.envelope = {0.002f, 0.5f, 0.3f, 0.8f};
    song.instruments = {pluck};
    return song;
}

TEST(Synth, SongLoopHasItsLengthAndCarriesTailsRoundToTheStart) {
    SynthSong song = PluckSong();
    // The only note starts half a beat before the end and rings on past it.
    song.notes = {{0, 7.5f, 1.0f, 69.0f, 1.0f}};
    AudioClip clip = Synth::RenderSong(song);
    // The length is exactly the loop's: the tail is folded back to the start and adds nothing at
    // the end.
    EXPECT_EQ(clip.samples().size(), static_cast<size_t>(4 * Synth::SAMPLE_RATE));
    // The note starts at 3.75 s and is held for 0.5 s, so it is still sounding when the loop wraps
    // at 4 s and its tail falls in this first half second.
    std::vector<float> start(clip.samples().begin(), clip.samples().begin() + Synth::SAMPLE_RATE / 2);
    EXPECT_GT(Peak(start), 0.1f) << "the note's tail continues at the loop's start";
    const size_t n = clip.samples().size();
    // These two samples are neighbours when the loop repeats, so a large step between them would
    // click.
    EXPECT_LT(std::fabs(clip.samples()[0] - clip.samples()[n - 1]), 0.05f);
    // From 2 s to 3 s: the wrapped tail has died away by about 1.05 s and the note has not begun
    // again.
    std::vector<float> middle(clip.samples().begin() + n / 2, clip.samples().begin() + 3 * n / 4);
    EXPECT_LT(Peak(middle), 1e-3f) << "nothing sounds between the tail and the note";
}

TEST(Synth, SongNotesRenderAtTheirPitchAndRefuseBadNotes) {
    SynthSong song = PluckSong();
    // Note 81 is twelve semitones above 69, which is 440 Hz, so it sounds at 880.
    song.notes = {{0, 0.0f, 4.0f, 81.0f, 1.0f}};  // A5, two seconds
    AudioClip clip = Synth::RenderSong(song);
    EXPECT_NEAR(UpwardZeroCrossings(clip.samples(), 0, Synth::SAMPLE_RATE), 880, 3);

    // The song has a single instrument, at index 0, so index 1 names none.
    song.notes = {{1, 0.0f, 1.0f, 60.0f, 1.0f}};
    EXPECT_THROW(Synth::RenderSong(song), std::invalid_argument) << "missing instrument";
    // Beat 8 is where the loop wraps, so a start must lie below it.
    song.notes = {{0, 8.0f, 1.0f, 60.0f, 1.0f}};
    EXPECT_THROW(Synth::RenderSong(song), std::invalid_argument) << "note after the loop's end";
    song.notes.clear();
    EXPECT_THROW(Synth::RenderSong(song), std::invalid_argument) << "no notes";
}

} // namespace
