/*
 * Collects the settings of one engine::SynthVoice through chained calls: the constructor fixes
 * wave, start and duration, each setter stores its values and returns the same builder, and the
 * conversion at the end hands out the voice. The setters write separate fields, so their order is
 * free; calling the same one again replaces what it stored before.
 */
#pragma once
// Shorthand for writing voices in recipes: V(Waveform::Noise, 0, 0.2).Bp(800, 2000).Env(...).
#include <cstdint>

#include "engine/audio/SynthRecipe.h"

namespace game {

class VoiceBuilder {
public:
    VoiceBuilder(engine::Waveform wave, float start, float duration) {
        _v.wave = wave;
        _v.start = start;
        _v.duration = duration;
    }
    VoiceBuilder& Freq(float from, float to = 0.0f, float sweepTime = 0.0f) {
        _v.frequency = from;
        _v.frequencyEnd = to;
        _v.sweepTime = sweepTime;
        return *this;
    }
    // With the two defaults the sound dies away by its decay: Env(0.01, 0.2) stores {0.01, 0.2, 0,
    // 0.01}.
    VoiceBuilder& Env(float attack, float decay, float sustain = 0.0f, float release = 0.01f) {
        _v.envelope = {attack, decay, sustain, release};
        return *this;
    }
    VoiceBuilder& Lp(float cutoff, float cutoffEnd = 0.0f, float q = 0.7f) { return Filter(engine::FilterType::LowPass, cutoff, cutoffEnd, q); }
    VoiceBuilder& Hp(float cutoff, float cutoffEnd = 0.0f, float q = 0.7f) { return Filter(engine::FilterType::HighPass, cutoff, cutoffEnd, q); }
    VoiceBuilder& Bp(float cutoff, float cutoffEnd = 0.0f, float q = 1.0f) { return Filter(engine::FilterType::BandPass, cutoff, cutoffEnd, q); }
    VoiceBuilder& Fm(float ratio, float index) {
        _v.fmRatio = ratio;
        _v.fmIndex = index;
        return *this;
    }
    VoiceBuilder& Vib(float rate, float semitones) {
        _v.vibratoRate = rate;
        _v.vibratoDepth = semitones;
        return *this;
    }
    VoiceBuilder& Duty(float duty) {
        _v.duty = duty;
        return *this;
    }
    VoiceBuilder& Drive(float drive) {
        _v.drive = drive;
        return *this;
    }
    VoiceBuilder& Gain(float gain) {
        _v.gain = gain;
        return *this;
    }
    VoiceBuilder& Seed(uint32_t seed) {
        _v.seed = seed;
        return *this;
    }
    // Implicit, so that a finished chain can stand wherever a SynthVoice is expected; it returns a
    // copy and leaves the builder usable.
    operator engine::SynthVoice() const { return _v; }

private:
    // A voice has one filter slot shared by Lp, Hp and Bp: Lp(800).Hp(200) keeps only the
    // high-pass at 200.
    VoiceBuilder& Filter(engine::FilterType type, float cutoff, float cutoffEnd, float q) {
        _v.filter = {type, cutoff, cutoffEnd, q};
        return *this;
    }
    engine::SynthVoice _v;
};

} // namespace game
