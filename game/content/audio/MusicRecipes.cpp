/*
 * Writes two songs as lists of timed notes, which the sound bank hands to the synth. Each method
 * sets tempo and length, lists its instruments, then walks the bars and adds notes from small
 * tables of chords and melody. Layers enter by sections of eight bars, so a few tables give a
 * piece that builds up. Beats count from the start of the song, four to a bar, and a note names
 * its instrument by index.
 */
#include "game/content/audio/MusicRecipes.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/Synth.h"
#include "game/content/audio/SoundNames.h"
#include "game/content/audio/VoiceBuilder.h"

namespace game {

namespace {

using engine::SynthNote;
using engine::SynthSong;
using W = engine::Waveform;
using V = VoiceBuilder;

// The three tones run from low to high, and code below relies on that when it takes tones[2] as
// the top. tones[0] need not be the root.
struct Chord {
    float bass;                   // MIDI pitch of the root, low
    std::array<float, 3> tones;   // the chord around middle C
};

// The notes of a bar fill its four beats exactly, so a phrase has no gaps or overlaps as written.
struct MelodyNote {
    float beat;  // within its bar
    float beats;
    float pitch;
};

// The beat is absolute, so callers add the start of the bar themselves.
void Add(SynthSong& song, int instrument, float beat, float beats, float pitch, float velocity = 1.0f) {
    song.notes.push_back({instrument, beat, beats, pitch, velocity});
}

// Pitch (MIDI) for a drum voice whose recipe frequency is `hz`.
float DrumPitch(float hz) { return 69.0f + 12.0f * std::log2(hz / 440.0f); }

} // namespace

// A slow A minor theme: pad and bass alone, then a plucked arpeggio, then a flute-like tune.
SynthSong MusicRecipes::MenuTheme() {
    // These values index song.instruments, so the voices below must stay in this order.
    enum { PAD, BASS, PLUCK, FLUTE, BELL };
    SynthSong song;
    song.name = std::string(sounds::MENU_THEME);
    song.tempo = 90.0f;
    // Must stay four times the bar count of the loop below, or the song's length and its notes no
    // longer agree.
    song.beats = 96.0f;  // 24 bars: 64 seconds
    song.peak = 0.6f;
    song.echo = {0.5f, 0.35f, 0.28f};
    song.instruments = {
        V(W::Saw, 0, 1).Freq(220).Lp(1000, 0, 0.8f).Vib(0.3f, 0.12f).Env(0.6f, 2.0f, 0.6f, 0.8f).Gain(0.3f),
        V(W::Triangle, 0, 1).Freq(55).Lp(600).Env(0.01f, 1.0f, 0.5f, 0.3f).Gain(0.5f),
        V(W::Triangle, 0, 1).Freq(440).Lp(3000, 800).Env(0.002f, 0.35f, 0, 0.15f).Gain(0.3f),
        V(W::Sine, 0, 1).Freq(440).Vib(5, 0.15f).Env(0.06f, 0.5f, 0.7f, 0.25f).Gain(0.38f),
        V(W::Sine, 0, 1).Freq(880).Fm(3.5f, 2).Env(0.001f, 1.2f, 0, 0.5f).Gain(0.15f),
    };

    // c is voiced 55, 60, 64 over bass 48, its fifth lowest, which keeps the pad near its
    // neighbours. The 56 in e leads up to the 57 of am when the phrase starts again.
    const Chord am{45, {57, 60, 64}}, f{41, {53, 57, 60}}, c{48, {55, 60, 64}}, g{43, {55, 59, 62}},
        e{40, {56, 59, 64}};
    const std::array<Chord, 8> phrase = {am, f, c, g, am, f, c, e};
    // Runs parallel to phrase: entry n is sung over chord n, so changing one table means checking
    // the other.
    const std::array<std::vector<MelodyNote>, 8> tune = {{
        {{0, 2, 76}, {2, 1, 72}, {3, 1, 74}},
        {{0, 2, 72}, {2, 2, 69}},
        {{0, 1, 67}, {1, 1, 72}, {2, 2, 76}},
        {{0, 3, 74}, {3, 1, 71}},
        {{0, 1, 72}, {1, 1, 76}, {2, 2, 81}},
        {{0, 1, 79}, {1, 1, 77}, {2, 2, 76}},
        {{0, 1, 76}, {1, 1, 74}, {2, 1, 72}, {3, 1, 76}},
        {{0, 3, 71}, {3, 1, 68}},
    }};
    // Indexes the four pitches of up, so values stay within 0 to 3. Over am, up is 69, 72, 76, 81
    // and the bar opens 69, 72, 76, 81, 76.
    const std::array<int, 8> arpeggio = {0, 1, 2, 3, 2, 1, 2, 1};

    // Bar 17, for example, is in section 2, takes chord f from phrase[1] and starts at beat 68.
    for (int bar = 0; bar < 24; ++bar) {
        const int section = bar / 8;
        const Chord& ch = phrase[bar % 8];
        const float b0 = static_cast<float>(bar * 4);
        for (float t : ch.tones) Add(song, PAD, b0, 4, t, 0.9f);
        Add(song, BASS, b0, 2.5f, ch.bass);
        Add(song, BASS, b0 + 2.5f, 1.5f, ch.bass + 12, 0.6f);
        // Even bars hold am or c, which share the top tone 64, so the bell strikes 88 each time.
        if (bar % 2 == 0) Add(song, BELL, b0, 2, ch.tones[2] + 24, 0.8f);
        if (section >= 1) {
            const std::array<float, 4> up = {ch.tones[0] + 12, ch.tones[1] + 12, ch.tones[2] + 12, ch.tones[0] + 24};
            for (int i = 0; i < 8; ++i)
                Add(song, PLUCK, b0 + 0.5f * static_cast<float>(i), 0.5f, up[arpeggio[i]], i % 2 == 0 ? 0.9f : 0.65f);
        }
        if (section == 2)
            for (const MelodyNote& n : tune[bar % 8]) Add(song, FLUTE, b0 + n.beat, n.beats, n.pitch);
    }
    return song;
}

// A driving D minor theme: drums and pulsing bass, a string ostinato, then a brass-like lead.
SynthSong MusicRecipes::GameTheme() {
    // Indexes into song.instruments again, in the order of the eight voices below.
    enum { BASS, KICK, SNARE, HAT, OSTINATO, LEAD, STRINGS, TOM };
    SynthSong song;
    song.name = std::string(sounds::GAME_THEME);
    song.tempo = 120.0f;
    song.beats = 128.0f;  // 32 bars: 64 seconds
    song.peak = 0.6f;
    song.echo = {0.375f, 0.25f, 0.18f};
    song.instruments = {
        V(W::Saw, 0, 1).Freq(55).Lp(500, 0, 1.2f).Env(0.005f, 0.25f, 0.4f, 0.05f).Drive(0.3f).Gain(0.45f),
        V(W::Sine, 0, 1).Freq(150, 45, 0.08f).Env(0.001f, 0.15f, 0, 0.05f).Drive(0.4f),
        V(W::Noise, 0, 1).Bp(1800, 0, 0.8f).Env(0.001f, 0.12f, 0, 0.05f).Gain(0.7f).Seed(71),
        V(W::Noise, 0, 1).Hp(7000).Env(0.001f, 0.03f, 0, 0.01f).Gain(0.45f).Seed(73),
        V(W::Square, 0, 1).Freq(440).Duty(0.3f).Lp(1800).Env(0.003f, 0.12f, 0.2f, 0.04f).Gain(0.16f),
        V(W::Saw, 0, 1).Freq(440).Lp(2200).Vib(5.5f, 0.2f).Env(0.03f, 0.4f, 0.6f, 0.15f).Gain(0.26f),
        V(W::Saw, 0, 1).Freq(220).Lp(1200).Vib(0.4f, 0.06f).Env(0.3f, 1.5f, 0.6f, 0.6f).Gain(0.12f),
        V(W::Sine, 0, 1).Freq(100, 50, 0.2f).Env(0.001f, 0.3f, 0, 0.1f).Drive(0.3f).Gain(0.8f),
    };

    const Chord dm{38, {62, 65, 69}}, bb{34, {58, 62, 65}}, c{36, {60, 64, 67}}, a{33, {57, 61, 64}},
        gm{31, {55, 58, 62}};
    // The first progression carries sections 0 and 1, the second carries 2 and 3. The lead is
    // written over the second, bar for bar.
    const std::array<Chord, 8> first = {dm, dm, bb, c, dm, dm, bb, a};
    const std::array<Chord, 8> second = {dm, bb, gm, a, dm, bb, c, a};
    const std::array<std::vector<MelodyNote>, 8> lead = {{
        {{0, 1.5f, 74}, {1.5f, 0.5f, 76}, {2, 1, 77}, {3, 1, 81}},
        {{0, 1.5f, 79}, {1.5f, 0.5f, 77}, {2, 2, 74}},
        {{0, 1.5f, 82}, {1.5f, 0.5f, 81}, {2, 1, 79}, {3, 1, 74}},
        {{0, 2, 76}, {2, 1, 73}, {3, 1, 76}},
        {{0, 1, 77}, {1, 1, 76}, {2, 1, 74}, {3, 1, 81}},
        {{0, 1.5f, 82}, {1.5f, 0.5f, 81}, {2, 2, 77}},
        {{0, 1, 79}, {1, 1, 76}, {2, 1, 72}, {3, 1, 79}},
        {{0, 3, 81}, {3, 0.5f, 76}, {3.5f, 0.5f, 73}},
    }};
    const std::array<int, 16> figure = {0, 1, 2, 1, 0, 1, 2, 1, 0, 2, 1, 2, 0, 1, 2, 1};
    // The drums are tuned by frequency, so it is turned into a pitch: 150 Hz gives about 50.4 and
    // 100 Hz about 43.4.
    const float kick = DrumPitch(150), tom = DrumPitch(100), noise = 60;

    for (int bar = 0; bar < 32; ++bar) {
        const int section = bar / 8;
        const Chord& ch = section < 2 ? first[bar % 8] : second[bar % 8];
        const float b0 = static_cast<float>(bar * 4);
        const bool lastOfPhrase = bar % 8 == 7;

        // Eighth notes with an octave jump on the fourth and eighth: over dm, 38 becomes 50. A
        // length of 0.45 leaves a gap of 25 ms before the next note at this tempo.
        for (int i = 0; i < 8; ++i)
            Add(song, BASS, b0 + 0.5f * static_cast<float>(i), 0.45f, ch.bass + (i == 3 || i == 7 ? 12.0f : 0.0f),
                i % 2 == 0 ? 1.0f : 0.7f);
        for (float t : ch.tones) Add(song, STRINGS, b0, 4, t - 12, 0.8f);

        Add(song, KICK, b0, 0.25f, kick);
        Add(song, KICK, b0 + 2, 0.25f, kick);
        if (section > 0) Add(song, KICK, b0 + 2.5f, 0.25f, kick, 0.7f);
        // In the opening section the snare plays in every second bar, afterwards in all of them.
        if (section > 0 || bar % 2 == 1) {
            Add(song, SNARE, b0 + 1, 0.25f, noise);
            Add(song, SNARE, b0 + 3, 0.25f, noise);
        }
        for (int i = 0; i < 8; ++i)
            Add(song, HAT, b0 + 0.5f * static_cast<float>(i), 0.1f, noise, i % 2 == 0 ? 0.9f : 0.5f);
        // Two falling toms on the last beat of bars 7, 15, 23 and 31 announce the next section, or
        // the loop's return.
        if (lastOfPhrase) {
            Add(song, TOM, b0 + 3, 0.5f, tom + 3);
            Add(song, TOM, b0 + 3.5f, 0.5f, tom);
        }

        // Section 2 drops the ostinato to leave room for the lead's entry; section 3 has both.
        if (section == 1 || section == 3)
            for (int i = 0; i < 16; ++i)
                Add(song, OSTINATO, b0 + 0.25f * static_cast<float>(i), 0.2f, ch.tones[figure[i]],
                    i % 4 == 0 ? 1.0f : 0.7f);
        if (section >= 2) {
            for (const MelodyNote& n : lead[bar % 8])
                Add(song, LEAD, b0 + n.beat, n.beats, n.pitch, section == 3 ? 0.85f : 1.0f);
            // The last phrase doubles the lead an octave up.
            if (section == 3)
                for (const MelodyNote& n : lead[bar % 8]) Add(song, OSTINATO, b0 + n.beat, n.beats, n.pitch + 12, 0.5f);
        }
    }
    return song;
}

} // namespace game
