/*
 * Describes every effect as a stack of short synthetic voices and returns the recipes in one list.
 * A few helpers build families of similar sounds from a variant number, and Crackles scatters
 * small bursts into a voice list already begun. Larger sounds collect their voices in a local
 * vector first, then move it into Recipe. Nothing is rendered here: the sound bank passes the list
 * to the synth, which renders at once or on demand. Random choices come from fixed seeds, so each
 * call returns the same recipes.
 */
#include "game/content/audio/SoundRecipes.h"

#include <string>

#include "engine/audio/Synth.h"
#include "game/content/audio/SoundNames.h"
#include "game/content/audio/VoiceBuilder.h"

namespace game {

namespace {

using engine::SynthEcho;
using engine::SynthRecipe;
using engine::SynthVoice;
using W = engine::Waveform;
using V = VoiceBuilder;

// Takes the voices by value and moves them in, so a caller with a local vector can give it away
// without a copy. Leaving out the echo passes a default SynthEcho. The peaks used below run from
// 0.45 for the logo's glint to 0.8 for the heaviest blows.
SynthRecipe Recipe(std::string_view name, float peak, std::vector<SynthVoice> voices, SynthEcho echo = {}) {
    SynthRecipe r;
    r.name = std::string(name);
    r.peak = peak;
    r.voices = std::move(voices);
    r.echo = echo;
    return r;
}

// Lets tunes be written as MIDI pitches where voices want hertz: 69 is 440 Hz, and 12 more doubles
// it.
float Note(float midi) { return engine::Synth::MidiToFrequency(midi); }

// A spear stab: a bright transient, a short slash of air and a low body blow.
SynthRecipe Strike(std::string_view name, int variant) {
    // Variants 0, 1 and 2 start the body at 150, 170 and 190 Hz, while the slash starts lower each
    // time, at 3000, 2600 and 2200. Repeated stabs thus stay related without being identical.
    const float k = static_cast<float>(variant);
    // Adding the variant to the seeds gives each stab its own noise, and the bases 11, 21 and 31
    // keep the three layers apart. The blow starts 10 ms after the transient, so the attack is
    // heard first.
    return Recipe(name, 0.75f,
                  {V(W::Noise, 0, 0.05f).Hp(2500).Env(0.0005f, 0.015f).Gain(0.6f).Seed(11 + variant),
                   V(W::Noise, 0, 0.12f).Bp(3000 - 400 * k, 900, 2).Env(0.01f, 0.05f).Gain(0.5f).Seed(21 + variant),
                   V(W::Sine, 0.01f, 0.16f).Freq(150 + 20 * k, 55).Env(0.001f, 0.06f).Drive(0.3f),
                   V(W::Noise, 0.01f, 0.12f).Lp(1200, 300).Env(0.001f, 0.04f).Gain(0.6f).Seed(31 + variant)});
}

// The Minotaur's axe landing on the hero.
SynthRecipe MinotaurHit(std::string_view name, int variant) {
    // Variant 1 starts its thump at 115 Hz instead of 100 and its noise at 1700 instead of 2000,
    // enough to tell two hits apart.
    const float k = static_cast<float>(variant);
    return Recipe(name, 0.8f,
                  {V(W::Sine, 0, 0.3f).Freq(100 + 15 * k, 40).Env(0.001f, 0.12f).Drive(0.6f),
                   V(W::Noise, 0, 0.2f).Lp(2000 - 300 * k, 300).Env(0.001f, 0.06f).Gain(0.8f).Seed(41 + variant),
                   V(W::Noise, 0, 0.04f).Hp(3000).Env(0.0005f, 0.01f).Gain(0.4f).Seed(51 + variant)});
}

// A falling bellow: two detuned saws through a closing filter, with breath.
SynthRecipe MinotaurDeath(std::string_view name, int variant) {
    // The base pitch goes 150, 135, 120 Hz and the length 0.9, 1.0, 1.1 seconds, so later variants
    // sound bigger and slower.
    const float k = static_cast<float>(variant);
    const float base = 150 - 15 * k;
    const float length = 0.9f + 0.1f * k;
    // The pitch fall takes nine tenths of the length, 0.81 seconds for variant 0, and the rest
    // holds the low note. The second saw starts a fifth above the first, at 225 Hz over 150, and
    // has its own vibrato rate, so the two drift against each other.
    return Recipe(name, 0.75f,
                  {V(W::Saw, 0, length).Freq(base, 55, length * 0.9f).Vib(5 + k, 0.8f).Lp(1400, 250, 1.2f)
                       .Env(0.04f, 0.5f, 0.4f, 0.3f).Drive(0.7f),
                   V(W::Saw, 0, length).Freq(base * 1.5f, 80, length * 0.9f).Vib(4.5f, 0.6f).Lp(1000, 250)
                       .Env(0.04f, 0.5f, 0.4f, 0.3f).Gain(0.4f),
                   V(W::Noise, 0, length).Bp(600, 300).Env(0.05f, 0.4f, 0.2f, 0.3f).Gain(0.3f).Seed(61 + variant)});
}

// Short high noise bursts scattered over a span, for fire and sizzle.
void Crackles(std::vector<SynthVoice>& voices, float from, float to, int count, uint32_t seed, float gain) {
    // A small generator of its own makes the scatter repeatable: the same seed gives the same
    // bursts. It relies on uint32_t arithmetic wrapping on overflow.
    uint32_t s = seed;
    for (int i = 0; i < count; ++i) {
        s = s * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly; dividing by 2 to the
        // 24th gives a fraction from 0 to just under 1. With a span of 0.05 to 1.2, a fraction of
        // 0.5 puts the burst at 0.625 seconds.
        float t = from + (to - from) * static_cast<float>(s >> 8) / 16777216.0f;
        s = s * 1664525u + 1013904223u;
        // A second draw sets the loudness between half of gain and all of it, so the bursts are
        // uneven.
        float g = gain * (0.5f + 0.5f * static_cast<float>(s >> 8) / 16777216.0f);
        // Setting the lowest bit makes the seed odd, so it can't be zero. Bursts are appended in
        // the order drawn, not in order of time.
        voices.push_back(V(W::Noise, t, 0.015f).Hp(2500).Env(0.0005f, 0.005f).Gain(g).Seed(s | 1u));
    }
}

} // namespace

// The order of the pushes is the order of the clips in the bank. Each name may be pushed once; a
// second use makes the bank throw.
std::vector<SynthRecipe> SoundRecipes::Effects() {
    std::vector<SynthRecipe> r;

    // Hero
    r.push_back(Recipe(sounds::HERO_HOP, 0.55f,
                       {V(W::Noise, 0, 0.16f).Bp(700, 2200, 1.5f).Env(0.03f, 0.08f, 0, 0.04f).Gain(0.7f).Seed(3),
                        V(W::Sine, 0, 0.1f).Freq(260, 140).Env(0.005f, 0.05f).Gain(0.5f)}));
    // The three strikes differ in their variant number alone, so a change to Strike changes all of
    // them.
    r.push_back(Strike(sounds::HERO_STRIKE_1, 0));
    r.push_back(Strike(sounds::HERO_STRIKE_2, 1));
    r.push_back(Strike(sounds::HERO_STRIKE_3, 2));
    // 620 and 1180 Hz miss an octave by a little (it would be 1240), which makes the ring sound
    // like struck metal and not like a musical note.
    r.push_back(Recipe(sounds::HERO_BLOCK, 0.7f,
                       {V(W::Sine, 0, 0.5f).Freq(620).Fm(1.41f, 4).Env(0.0005f, 0.25f),
                        V(W::Sine, 0, 0.4f).Freq(1180).Fm(2.76f, 2).Env(0.0005f, 0.15f).Gain(0.5f),
                        V(W::Noise, 0, 0.04f).Hp(2000).Env(0.0005f, 0.01f).Gain(0.5f).Seed(5)}));
    // Air and tone both fall, as of something flying away. The recall below mirrors this with
    // rising pairs.
    r.push_back(Recipe(sounds::SPEAR_THROW, 0.6f,
                       {V(W::Noise, 0, 0.28f).Bp(2400, 700, 2.5f).Env(0.04f, 0.12f, 0, 0.08f).Seed(7),
                        V(W::Sine, 0, 0.2f).Freq(420, 260).Env(0.02f, 0.08f).Gain(0.2f)}));
    // A heavier throw: a saw dropping an octave from 110 to 55 Hz lies under the whoosh, and an
    // echo trails it.
    r.push_back(Recipe(sounds::SPEAR_DISRUPTIVE, 0.7f,
                       {V(W::Noise, 0, 0.45f).Bp(3000, 500, 3).Env(0.03f, 0.2f, 0, 0.12f).Seed(9),
                        V(W::Saw, 0, 0.45f).Freq(110, 55).Lp(700).Env(0.02f, 0.25f).Drive(0.5f).Gain(0.5f),
                        V(W::Sine, 0, 0.5f).Freq(880, 220).Fm(1.5f, 3).Env(0.005f, 0.2f).Gain(0.3f)},
                       {0.06f, 0.3f, 0.25f}));
    // The thump and the scrape are over within 0.25 seconds; the 410 Hz ring lasts 0.35, so metal
    // is the last thing heard.
    r.push_back(Recipe(sounds::SHIELD_KICK, 0.75f,
                       {V(W::Sine, 0, 0.25f).Freq(170, 55).Env(0.001f, 0.09f).Drive(0.5f),
                        V(W::Noise, 0, 0.15f).Lp(2500, 400).Env(0.001f, 0.05f).Gain(0.7f).Seed(13),
                        V(W::Sine, 0, 0.35f).Freq(410).Fm(1.73f, 3).Env(0.0005f, 0.12f).Gain(0.35f)}));
    // The spear flies home: the throw's whoosh turned round, rising into a catch.
    r.push_back(Recipe(sounds::SPEAR_RECALL, 0.6f,
                       {V(W::Noise, 0, 0.3f).Bp(600, 2600, 2.5f).Env(0.12f, 0.06f, 0, 0.06f).Seed(41),
                        V(W::Sine, 0, 0.3f).Freq(240, 520).Env(0.1f, 0.08f).Gain(0.25f),
                        V(W::Sine, 0.26f, 0.12f).Freq(900).Fm(1.41f, 2).Env(0.0005f, 0.08f).Gain(0.3f)}));
    // The beam: a bright chord that swells and shines, with a hiss of light.
    r.push_back(Recipe(sounds::JUDGMENT_BEAM, 0.65f,
                       {V(W::Sine, 0, 0.7f).Freq(660).Vib(6, 0.3f).Env(0.02f, 0.3f, 0.4f, 0.3f),
                        V(W::Sine, 0, 0.7f).Freq(990).Vib(6, 0.3f).Env(0.03f, 0.3f, 0.3f, 0.3f).Gain(0.6f),
                        V(W::Triangle, 0, 0.6f).Freq(1320, 1760).Env(0.05f, 0.3f).Gain(0.3f),
                        V(W::Noise, 0, 0.5f).Bp(5000, 3000, 2).Env(0.02f, 0.3f).Gain(0.25f).Seed(43)},
                       {0.09f, 0.35f, 0.4f}));
    // Both tones climb to five times their pitch in half a second, 300 to 1500 and 450 to 2250 Hz.
    // The equal factor keeps them about a fifth apart on the way up.
    r.push_back(Recipe(sounds::TELEPORT, 0.6f,
                       {V(W::Sine, 0, 0.7f).Freq(300, 1500, 0.5f).Vib(12, 0.5f).Fm(2, 2).Env(0.02f, 0.4f, 0, 0.2f),
                        V(W::Triangle, 0.05f, 0.6f).Freq(450, 2250, 0.5f).Env(0.02f, 0.3f).Gain(0.4f),
                        V(W::Noise, 0, 0.6f).Bp(1000, 6000, 2).Env(0.1f, 0.3f).Gain(0.3f).Seed(15)},
                       {0.09f, 0.35f, 0.4f}));

    // Monsters
    r.push_back(Recipe(sounds::MONSTER_LAND, 0.6f,
                       {V(W::Sine, 0, 0.18f).Freq(120, 45).Env(0.001f, 0.07f).Drive(0.3f),
                        V(W::Noise, 0, 0.1f).Lp(600, 200).Env(0.001f, 0.04f).Gain(0.7f).Seed(17)}));
    // Two saws about a fifth apart, 95 and 143 Hz, growl together; their vibrato rates differ, so
    // they don't move in step.
    r.push_back(Recipe(sounds::MINOTAUR_ATTACK, 0.75f,
                       {V(W::Saw, 0, 0.55f).Freq(95, 70).Vib(7, 0.6f).Lp(1100, 500, 1.5f).Env(0.06f, 0.3f, 0.3f, 0.15f)
                            .Drive(0.8f),
                        V(W::Saw, 0, 0.55f).Freq(143, 105).Vib(6, 0.5f).Lp(900).Env(0.06f, 0.3f, 0.3f, 0.15f).Gain(0.4f),
                        V(W::Noise, 0, 0.5f).Bp(700, 400).Env(0.05f, 0.25f, 0.2f, 0.15f).Gain(0.4f).Seed(19)}));
    r.push_back(MinotaurHit(sounds::MINOTAUR_HIT_1, 0));
    r.push_back(MinotaurHit(sounds::MINOTAUR_HIT_2, 1));
    r.push_back(MinotaurDeath(sounds::MINOTAUR_DEATH_1, 0));
    r.push_back(MinotaurDeath(sounds::MINOTAUR_DEATH_2, 1));
    r.push_back(MinotaurDeath(sounds::MINOTAUR_DEATH_3, 2));
    // The rising square and sine give the shot its eerie lift, and the fast vibrato on the sine
    // makes it waver.
    r.push_back(Recipe(sounds::SKELETON_ATTACK, 0.6f,
                       {V(W::Square, 0, 0.35f).Freq(300, 1100, 0.25f).Duty(0.3f).Lp(2500).Env(0.005f, 0.2f, 0, 0.08f)
                            .Gain(0.4f),
                        V(W::Noise, 0, 0.35f).Bp(1200, 3000, 2).Env(0.02f, 0.2f).Gain(0.5f).Seed(23),
                        V(W::Sine, 0, 0.3f).Freq(600, 1500).Vib(20, 1).Env(0.005f, 0.15f).Gain(0.4f)},
                       {0.07f, 0.3f, 0.3f}));
    r.push_back(Recipe(sounds::SKELETON_MISSILE_HIT, 0.75f,
                       {V(W::Noise, 0, 0.35f).Lp(4000, 400).Env(0.001f, 0.12f).Drive(0.4f).Seed(25),
                        V(W::Sine, 0, 0.25f).Freq(240, 60).Env(0.001f, 0.08f),
                        V(W::Square, 0, 0.15f).Freq(900, 200).Duty(0.25f).Lp(3000).Env(0.001f, 0.05f).Gain(0.3f)}));
    // A bowstring: two tones an octave apart both sag by about a semitone, 196 to 185 and 392 to
    // 370 Hz. The arrow's air follows 20 ms later.
    r.push_back(Recipe(sounds::DEMON_SHOOT, 0.65f,
                       {V(W::Triangle, 0, 0.3f).Freq(196, 185).Env(0.001f, 0.12f).Gain(0.7f),
                        V(W::Saw, 0, 0.25f).Freq(392, 370).Lp(2000, 600).Env(0.001f, 0.08f).Gain(0.3f),
                        V(W::Noise, 0.02f, 0.3f).Bp(2500, 900, 1.5f).Env(0.02f, 0.12f).Gain(0.6f).Seed(27)}));
    r.push_back(Recipe(sounds::DEMON_ARROW_HIT, 0.7f,
                       {V(W::Noise, 0, 0.1f).Bp(1800, 800, 2).Env(0.0005f, 0.03f).Seed(29),
                        V(W::Sine, 0, 0.12f).Freq(320, 140).Env(0.001f, 0.04f).Gain(0.8f),
                        V(W::Noise, 0, 0.25f).Hp(1500).Env(0.01f, 0.1f).Gain(0.3f).Seed(31)}));
    {
        // Kept in a named vector because Crackles appends to it; Recipe then takes it over by
        // move.
        std::vector<SynthVoice> burn = {
            V(W::Noise, 0, 1.4f).Lp(2500, 350).Env(0.05f, 0.6f, 0.2f, 0.5f).Gain(0.8f).Seed(33),
            V(W::Sine, 0, 1.2f).Freq(70, 45).Env(0.05f, 0.6f, 0, 0.4f).Gain(0.5f).Drive(0.2f),
            V(W::Saw, 0, 0.9f).Freq(220, 80).Vib(9, 1.5f).Lp(900, 200).Env(0.02f, 0.4f, 0, 0.3f).Gain(0.35f)};
        // Fourteen bursts start between 0.05 and 1.2 seconds and last 15 ms, so they end inside
        // the 1.4 second roar. Their gains lie between 0.25 and 0.5.
        Crackles(burn, 0.05f, 1.2f, 14, 35, 0.5f);
        r.push_back(Recipe(sounds::DEMON_BURN, 0.75f, std::move(burn)));
    }
    // The grunt comes first and the whoosh starts 50 ms later, as the arm follows the voice.
    r.push_back(Recipe(sounds::ORK_THROW, 0.6f,
                       {V(W::Saw, 0, 0.18f).Freq(130, 100).Lp(800).Env(0.01f, 0.08f).Drive(0.5f).Gain(0.5f),
                        V(W::Noise, 0.05f, 0.3f).Bp(500, 1600, 1.5f).Env(0.12f, 0.1f, 0, 0.06f).Gain(0.7f).Seed(37)}));
    // The crack lasts 50 ms, the boom sinks from 90 to 28 Hz, and a rumble enters at 0.1 seconds.
    // The rumble and the main noise both end at 1.2 seconds.
    r.push_back(Recipe(sounds::BOMB_BLAST, 0.8f,
                       {V(W::Sine, 0, 1.1f).Freq(90, 28, 0.6f).Env(0.001f, 0.45f).Drive(0.8f),
                        V(W::Noise, 0, 1.2f).Lp(3500, 180).Env(0.001f, 0.4f, 0, 0.3f).Drive(0.5f).Gain(0.9f).Seed(39),
                        V(W::Noise, 0, 0.05f).Hp(2000).Env(0.0005f, 0.02f).Gain(0.5f).Seed(41),
                        V(W::Noise, 0.1f, 1.1f).Lp(200).Env(0.1f, 0.5f, 0, 0.3f).Gain(0.6f).Seed(43)}));

    // Board
    {
        std::vector<SynthVoice> sizzle = {
            V(W::Noise, 0, 0.9f).Hp(3500).Env(0.01f, 0.5f, 0.15f, 0.3f).Gain(0.5f).Seed(45),
            V(W::Noise, 0, 0.8f).Bp(900, 500, 2).Env(0.02f, 0.4f).Gain(0.4f).Seed(47),
            V(W::Sine, 0, 0.15f).Freq(140, 60).Env(0.001f, 0.05f).Gain(0.5f)};
        // Each pair is a start time in seconds and a start pitch in hertz. The uneven gaps and
        // pitches keep the bubbles from sounding like a rhythm.
        const float bubbles[][2] = {{0.08f, 320}, {0.19f, 410}, {0.27f, 360}, {0.38f, 470}, {0.52f, 390}, {0.63f, 440}};
        // A bubble chirps upward by a factor of 1.8 in 50 ms, the first from 320 to 576 Hz.
        for (auto& b : bubbles)
            sizzle.push_back(V(W::Sine, b[0], 0.05f).Freq(b[1], b[1] * 1.8f).Env(0.002f, 0.02f).Gain(0.25f));
        Crackles(sizzle, 0.02f, 0.7f, 10, 49, 0.3f);
        r.push_back(Recipe(sounds::LAVA_SIZZLE, 0.65f, std::move(sizzle)));
    }

    // Rewards
    r.push_back(Recipe(sounds::GOLD_CHINK, 0.5f,
                       {V(W::Sine, 0, 0.28f).Freq(2093).Fm(3.5f, 1.5f).Env(0.0005f, 0.12f).Gain(0.7f),
                        V(W::Sine, 0.035f, 0.25f).Freq(2637).Fm(3.5f, 1.2f).Env(0.0005f, 0.1f).Gain(0.5f),
                        V(W::Noise, 0, 0.02f).Hp(5000).Env(0.0005f, 0.006f).Gain(0.3f).Seed(51)}));
    {
        // C major fanfare: a quick rising triad, then the octave held over the chord.
        std::vector<SynthVoice> v;
        // C, E and G, each 0.13 seconds after the last. A note lasts 0.16 seconds, so it overlaps
        // the next by 0.03 and the run sounds joined.
        const float run[] = {72, 76, 79};
        for (int i = 0; i < 3; ++i) {
            float t = 0.13f * static_cast<float>(i);
            v.push_back(V(W::Square, t, 0.16f).Freq(Note(run[i])).Duty(0.25f).Lp(3000).Env(0.005f, 0.1f, 0.4f, 0.04f)
                            .Gain(0.5f));
            v.push_back(V(W::Triangle, t, 0.16f).Freq(Note(run[i] + 12)).Env(0.005f, 0.1f, 0.3f, 0.04f).Gain(0.3f));
        }
        // 0.39 is three steps of 0.13, the moment the run's next note would fall. The chord, bell
        // and bass below share this start, so a new step length means changing all of them.
        v.push_back(V(W::Square, 0.39f, 1.3f).Freq(Note(84)).Duty(0.3f).Lp(3500, 1500).Vib(5, 0.15f)
                        .Env(0.01f, 0.6f, 0.5f, 0.4f).Gain(0.45f));
        for (float p : {60.0f, 64.0f, 67.0f, 72.0f})
            v.push_back(V(W::Saw, 0.39f, 1.4f).Freq(Note(p)).Lp(1800, 700).Env(0.02f, 0.8f, 0.4f, 0.5f).Gain(0.2f));
        // The bell doubles the held 84 an octave up, and the bass at 36 sits two octaves under the
        // chord's lowest note.
        v.push_back(V(W::Sine, 0.39f, 1.2f).Freq(Note(96)).Fm(3.5f, 2).Env(0.001f, 0.5f).Gain(0.2f));
        v.push_back(V(W::Sine, 0.39f, 0.6f).Freq(Note(36)).Env(0.005f, 0.3f).Gain(0.6f));
        r.push_back(Recipe(sounds::VICTORY_JINGLE, 0.7f, std::move(v), {0.18f, 0.3f, 0.25f}));
    }
    {
        std::vector<SynthVoice> v;
        // A smaller version of the fanfare: G, C, E in steps of 0.11, landing on a held G at 0.33.
        // It has no chord or bass beneath, which keeps it below the full victory.
        const float run[] = {67, 72, 76};
        for (int i = 0; i < 3; ++i) {
            float t = 0.11f * static_cast<float>(i);
            v.push_back(V(W::Square, t, 0.14f).Freq(Note(run[i])).Duty(0.25f).Lp(3000).Env(0.005f, 0.08f, 0.4f, 0.04f)
                            .Gain(0.5f));
        }
        v.push_back(V(W::Square, 0.33f, 0.7f).Freq(Note(79)).Duty(0.3f).Lp(3000, 1200).Env(0.01f, 0.35f, 0.4f, 0.25f)
                        .Gain(0.45f));
        v.push_back(V(W::Sine, 0.33f, 0.7f).Freq(Note(91)).Fm(3.5f, 1.5f).Env(0.001f, 0.3f).Gain(0.2f));
        r.push_back(Recipe(sounds::LESSER_VICTORY_JINGLE, 0.65f, std::move(v), {0.15f, 0.25f, 0.2f}));
    }
    {
        // A rising rush into an A major stab.
        std::vector<SynthVoice> v = {
            V(W::Saw, 0, 0.4f).Freq(220, 880, 0.35f).Lp(1200, 5000).Env(0.01f, 0.3f, 0.3f, 0.1f).Gain(0.35f),
            V(W::Noise, 0, 0.4f).Bp(800, 5000, 1.5f).Env(0.3f, 0.05f, 0, 0.05f).Gain(0.3f).Seed(53),
            V(W::Sine, 0.35f, 0.5f).Freq(110, 55).Env(0.002f, 0.2f).Drive(0.3f).Gain(0.7f),
            V(W::Sine, 0.35f, 0.7f).Freq(Note(93)).Fm(3.5f, 2).Env(0.001f, 0.3f).Gain(0.2f)};
        // A, C sharp, E and A enter at 0.35 seconds, just as the saw's glide reaches 880 Hz, the
        // pitch of the top note 81. The rush therefore runs straight into the chord.
        for (float p : {69.0f, 73.0f, 76.0f, 81.0f})
            v.push_back(V(W::Square, 0.35f, 0.6f).Freq(Note(p)).Duty(0.35f).Lp(2500, 900).Env(0.005f, 0.3f, 0.2f, 0.2f)
                            .Gain(0.25f));
        r.push_back(Recipe(sounds::KILL_STREAK, 0.7f, std::move(v), {0.12f, 0.3f, 0.3f}));
    }
    {
        // Sparkle: a quick arpeggio of bells over a soft root.
        std::vector<SynthVoice> v = {
            V(W::Noise, 0, 0.4f).Bp(2000, 8000, 1.5f).Env(0.05f, 0.2f).Gain(0.2f).Seed(55),
            V(W::Sine, 0, 0.5f).Freq(Note(64)).Env(0.01f, 0.3f).Gain(0.35f)};
        // E, G sharp, B and E, an E major chord over the root at 64. Steps of 0.06 against lengths
        // of 0.35 let all four ring together.
        const float bells[] = {88, 92, 95, 100};
        for (int i = 0; i < 4; ++i)
            v.push_back(V(W::Sine, 0.06f * static_cast<float>(i), 0.35f).Freq(Note(bells[i])).Fm(3.5f, 1.5f)
                            .Env(0.001f, 0.15f).Gain(0.35f));
        r.push_back(Recipe(sounds::SKILL_SELECTED, 0.6f, std::move(v), {0.1f, 0.35f, 0.3f}));
    }

    // Interface
    r.push_back(Recipe(sounds::POPUP_OPEN, 0.55f,
                       {V(W::Sine, 0, 0.16f).Freq(520, 880, 0.1f).Env(0.004f, 0.08f, 0.2f, 0.04f),
                        V(W::Triangle, 0.03f, 0.14f).Freq(780, 1320, 0.08f).Env(0.004f, 0.07f, 0.1f, 0.04f).Gain(0.5f)}));
    // The opening sound backwards in pitch: 880 to 520 where that rises from 520 to 880, with the
    // same timing. Change the two together to keep them a pair.
    r.push_back(Recipe(sounds::POPUP_CLOSE, 0.55f,
                       {V(W::Sine, 0, 0.16f).Freq(880, 520, 0.1f).Env(0.004f, 0.08f, 0.2f, 0.04f),
                        V(W::Triangle, 0.03f, 0.14f).Freq(1320, 780, 0.08f).Env(0.004f, 0.07f, 0.1f, 0.04f).Gain(0.5f)}));
    // At 30 ms it is over almost at once, so quick clicks don't blur.
    r.push_back(Recipe(sounds::BUTTON_CLICK, 0.5f,
                       {V(W::Sine, 0, 0.03f).Freq(1800, 900).Env(0.0005f, 0.012f, 0, 0.005f),
                        V(W::Noise, 0, 0.015f).Hp(3000).Env(0.0005f, 0.004f, 0, 0.003f).Gain(0.4f).Seed(57)}));
    r.push_back(Recipe(sounds::DROPDOWN, 0.55f,
                       {V(W::Noise, 0, 0.35f).Bp(1800, 500, 2).Env(0.05f, 0.2f, 0, 0.1f).Seed(59),
                        V(W::Triangle, 0, 0.3f).Freq(600, 300).Env(0.02f, 0.15f).Gain(0.3f)}));
    // A low thud with a short tick on top, kept apart from the slide above so that it can be
    // played when the panel lands.
    r.push_back(Recipe(sounds::DROPDOWN_IMPACT, 0.6f,
                       {V(W::Sine, 0, 0.2f).Freq(180, 70, 0.08f).Env(0.001f, 0.08f),
                        V(W::Noise, 0, 0.08f).Lp(1500, 400).Env(0.001f, 0.03f).Gain(0.6f).Seed(61),
                        V(W::Triangle, 0, 0.05f).Freq(900, 500).Env(0.0005f, 0.015f).Gain(0.3f)}));
    // Rises where its partner below falls: the tone goes from 300 to 600 Hz here and back from 600
    // to 300 there.
    r.push_back(Recipe(sounds::TRANSITION_OUT, 0.55f,
                       {V(W::Noise, 0, 0.45f).Bp(400, 2500, 1.2f).Env(0.2f, 0.2f, 0, 0.15f).Seed(63),
                        V(W::Sine, 0, 0.4f).Freq(300, 600).Env(0.15f, 0.2f).Gain(0.2f)}));
    r.push_back(Recipe(sounds::TRANSITION_IN, 0.55f,
                       {V(W::Noise, 0, 0.4f).Bp(2500, 400, 1.2f).Env(0.05f, 0.3f, 0, 0.1f).Seed(65),
                        V(W::Sine, 0, 0.35f).Freq(600, 300).Env(0.05f, 0.2f).Gain(0.2f)}));
    r.push_back(Recipe(sounds::FOOTSTEP_LEFT, 0.5f,
                       {V(W::Noise, 0, 0.09f).Lp(700, 250).Env(0.002f, 0.03f, 0, 0.02f).Seed(67),
                        V(W::Sine, 0, 0.07f).Freq(110, 60).Env(0.001f, 0.025f).Gain(0.8f)}));
    // The same step a little brighter, 120 to 65 Hz against 110 to 60, so that walking doesn't
    // sound like one repeated sample.
    r.push_back(Recipe(sounds::FOOTSTEP_RIGHT, 0.5f,
                       {V(W::Noise, 0, 0.09f).Lp(800, 280).Env(0.002f, 0.03f, 0, 0.02f).Seed(69),
                        V(W::Sine, 0, 0.07f).Freq(120, 65).Env(0.001f, 0.025f).Gain(0.8f)}));
    {
        // The logo lands: a deep drum and a bright open fifth that rings on, as a shield struck.
        std::vector<SynthVoice> v = {
            V(W::Sine, 0, 0.9f).Freq(90, 42, 0.5f).Env(0.002f, 0.35f, 0.1f, 0.4f).Drive(0.5f),
            V(W::Noise, 0, 0.25f).Lp(1800, 250).Env(0.001f, 0.08f).Gain(0.7f).Seed(71)};
        // A and E in two octaves with no third, so the chord is neither major nor minor. The notes
        // enter at 0.04, 0.09, 0.14 and 0.19 seconds, like a slow strum after the drum.
        const float chord[] = {57.0f, 64.0f, 69.0f, 76.0f};
        for (int i = 0; i < 4; ++i)
            v.push_back(V(W::Triangle, 0.04f + 0.05f * static_cast<float>(i), 1.6f).Freq(Note(chord[i])).Vib(5.0f, 0.15f)
                            .Env(0.01f, 0.6f, 0.35f, 0.9f).Gain(0.22f));
        r.push_back(Recipe(sounds::LOGO_STING, 0.7f, std::move(v), {0.18f, 0.3f, 0.35f}));
    }
    // The tone slides up seven semitones, a fifth, in 0.3 seconds under a faint shimmer of noise.
    r.push_back(Recipe(sounds::LOGO_GLINT, 0.45f,
                       {V(W::Sine, 0, 0.5f).Freq(Note(88), Note(95), 0.3f).Fm(4.0f, 0.8f).Env(0.005f, 0.25f, 0, 0.2f),
                        V(W::Noise, 0, 0.3f).Hp(6000).Env(0.05f, 0.15f, 0, 0.1f).Gain(0.25f).Seed(73)},
                       {0.12f, 0.3f, 0.3f}));
    // A second tone a fifth higher follows after 40 ms, which turns a plain ping into a small
    // sparkle.
    r.push_back(Recipe(sounds::RATE_STAR, 0.5f,
                       {V(W::Sine, 0, 0.3f).Freq(Note(84)).Fm(2.0f, 1.2f).Env(0.002f, 0.12f, 0, 0.12f),
                        V(W::Sine, 0.04f, 0.3f).Freq(Note(91)).Env(0.002f, 0.1f, 0, 0.12f).Gain(0.5f)}));
    // The low A at 110 Hz and a slow swell of noise make a distant, horn-like call without a sharp
    // start.
    r.push_back(Recipe(sounds::WAR_EFFORT, 0.5f,
                       {V(W::Noise, 0, 0.5f).Bp(900, 400, 1.5f).Env(0.1f, 0.25f, 0, 0.15f).Gain(0.5f).Seed(75),
                        V(W::Saw, 0, 0.45f).Freq(Note(45)).Lp(900, 300).Env(0.06f, 0.2f, 0.3f, 0.15f).Gain(0.4f)}));
    return r;
}

} // namespace game
