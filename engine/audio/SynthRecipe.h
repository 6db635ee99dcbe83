#pragma once
// Sounds described as short recipes: voices (an oscillator or noise, shaped by an envelope, a
// filter and a pitch sweep) layered in time. Synth renders them to PCM; the game writes the
// recipes. Songs are the same voices used as instruments and played by a list of notes.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

enum class Waveform { Sine, Triangle, Saw, Square, Noise };

enum class FilterType { None, LowPass, HighPass, BandPass };

// Attack to full level, exponential decay towards the sustain level, and a linear release
// over the last `release` seconds of the voice, so every voice ends at silence.
struct SynthEnvelope {
    float attack = 0.002f;
    float decay = 0.1f;
    float sustain = 0.0f;
    float release = 0.01f;
};

struct SynthFilter {
    FilterType type = FilterType::None;
    float cutoff = 1000.0f;   // Hz at the voice's start
    float cutoffEnd = 0.0f;   // Hz at its end; 0 keeps the cutoff (the sweep is exponential)
    float resonance = 0.7f;   // Q; 0.7 is flat, higher rings at the cutoff
};

struct SynthVoice {
    Waveform wave = Waveform::Sine;
    float start = 0.0f;         // seconds from the clip's start
    float duration = 0.2f;      // seconds, release included
    float frequency = 440.0f;   // Hz at the start
    float frequencyEnd = 0.0f;  // Hz reached after sweepTime; 0 keeps the pitch (exponential sweep)
    float sweepTime = 0.0f;     // seconds the sweep takes; 0 means the whole voice
    float duty = 0.5f;          // Square: fraction of the period spent high
    float vibratoRate = 0.0f;   // Hz
    float vibratoDepth = 0.0f;  // semitones
    float fmRatio = 0.0f;       // Sine only: modulator frequency / carrier frequency; 0 is off
    float fmIndex = 0.0f;       // modulation depth at full envelope; it fades with the envelope
    float drive = 0.0f;         // soft saturation; 0 is clean
    float gain = 1.0f;
    uint32_t seed = 1;          // Noise: the generator's seed, so renders repeat exactly
    SynthEnvelope envelope;
    SynthFilter filter;
};

// A feedback delay over the whole mix.
struct SynthEcho {
    float delay = 0.0f;     // seconds; 0 is off
    float feedback = 0.0f;  // 0..0.9
    float mix = 0.0f;       // level of the delayed signal
};

struct SynthRecipe {
    std::string name;
    float length = 0.0f;  // seconds; 0 ends with the last voice (and its echo)
    float peak = 0.7f;    // the rendered clip is scaled so its largest sample has this size
    std::vector<SynthVoice> voices;
    SynthEcho echo;
};

// One note of a song: instrument index, start and length in beats, pitch as a MIDI number.
struct SynthNote {
    int instrument = 0;
    float beat = 0.0f;
    float beats = 1.0f;
    float pitch = 60.0f;
    float velocity = 1.0f;
};

// A loop of `beats` beats. An instrument is a voice whose frequency is replaced by the note's
// pitch (a sweep keeps its ratio) and whose duration is the note's length plus its release.
// Notes that ring past the end of the loop continue at its start, so the loop has no seam.
struct SynthSong {
    std::string name;
    float tempo = 120.0f;  // beats per minute
    float beats = 64.0f;
    float peak = 0.7f;
    std::vector<SynthVoice> instruments;
    std::vector<SynthNote> notes;
    SynthEcho echo;
};

} // namespace engine
