/*
 * Renders sound recipes and songs into mono float samples. RenderVoice turns one voice into a
 * VoicePlan and runs it through a sample loop chosen by waveform and filter. The recipe and song
 * renderers mix those buffers into a clip, then apply echo, DC removal and normalisation in that
 * order, since each step changes the peak that the last one scales. Songs take the circular form
 * of mixing, echo and DC removal so the end runs into the start. The deferred variants check their
 * input and count samples at once, and keep a copy of the recipe or song for the later render.
 */
#include "engine/audio/Synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

namespace engine {

namespace {

constexpr float TWO_PI = 6.28318530717958647692f;
constexpr int SINE_TABLE_BITS = 12;
constexpr int SINE_TABLE_SIZE = 1 << SINE_TABLE_BITS;
// Filter coefficients follow a cutoff sweep in blocks of this many samples.
constexpr int FILTER_BLOCK = 32;

// The table covers one full turn in 4096 steps plus a closing entry, so interpolation from the
// last step can still read its right-hand neighbour. It is built on the first call.
const std::array<float, SINE_TABLE_SIZE + 1>& SineTable() {
    static const std::array<float, SINE_TABLE_SIZE + 1> table = [] {
        std::array<float, SINE_TABLE_SIZE + 1> t{};
        for (int i = 0; i <= SINE_TABLE_SIZE; ++i)
            t[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * i / SINE_TABLE_SIZE));
        return t;
    }();
    return table;
}

// Drops the whole turns of a phase. A cast instead of std::floor, which is a library call on
// the baseline x86-64 target and dominated the render time.
inline float Wrap(float phase) {
    // The cast truncates towards zero, so 2.75 becomes 0.75 while -0.25 stays -0.25 and is lifted
    // to 0.75 below. The whole turns must fit in an int.
    phase -= static_cast<float>(static_cast<int>(phase));
    return phase < 0.0f ? phase + 1.0f : phase;
}

// Sine of a phase given in turns (any real value of modest size).
inline float SineTurns(float phase) {
    const auto& table = SineTable();
    phase = Wrap(phase);
    float pos = phase * SINE_TABLE_SIZE;
    int i = static_cast<int>(pos);
    // For a tiny negative phase, Wrap's addition rounds to exactly 1.0, which gives position 4096.
    // Holding the index at 4095 makes the fraction 1 and yields the closing entry instead of
    // reading past the table.
    if (i >= SINE_TABLE_SIZE) i = SINE_TABLE_SIZE - 1;
    float frac = pos - static_cast<float>(i);
    return table[i] + (table[i + 1] - table[i]) * frac;
}

// Smooths the step of a saw or square at the wrap, which would otherwise alias harshly.
inline float PolyBlep(float t, float dt) {
    // Here t is the phase in [0, 1) and dt the phase step per sample. Just after the wrap the
    // correction runs from -1 at t = 0 up to 0 at t = dt.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    // Just before the wrap it climbs from 0 to 1. A saw subtracts this, so its jump from 1 to -1
    // passes through 0 on both sides.
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

// A rational tanh: soft saturation without a library call per sample.
inline float Saturate(float x) {
    // At 3 the formula gives 3 * 36 / 108 = 1, so the clamp makes the curve reach exactly 1 and
    // stay there. Beyond 3 the unclamped ratio would keep growing.
    x = std::clamp(x, -3.0f, 3.0f);
    float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

struct Xorshift {
    uint32_t state;
    // Zero is a fixed point of the shifts and would give a constant output, so a zero seed is
    // replaced.
    explicit Xorshift(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) * (2.0f / 4294967295.0f) - 1.0f;
    }
};

// Topology-preserving state-variable filter: stable under fast cutoff sweeps.
struct StateVariableFilter {
    float g = 0, k = 1, a1 = 0, a2 = 0, a3 = 0;
    // The two integrator states carry the signal history. Set leaves them alone, so the cutoff can
    // move in the middle of a voice without a restart click.
    float ic1 = 0, ic2 = 0;

    void Set(float cutoff, float q, float sampleRate) {
        // The tangent grows without bound as the cutoff nears half the sample rate. At 44100 Hz
        // the upper limit is 19845 Hz.
        cutoff = std::clamp(cutoff, 10.0f, 0.45f * sampleRate);
        g = std::tan(3.14159265f * cutoff / sampleRate);
        // The floor on q keeps the damping finite when the resonance is zero or negative.
        k = 1.0f / std::max(q, 0.05f);
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    float Process(float x, FilterType type) {
        // One trapezoidal step solved directly: v1 is the band-pass output and v2 the low-pass
        // output. The high-pass is what remains of the input once both are taken out.
        float v3 = x - ic2;
        float v1 = a1 * ic1 + a2 * v3;
        float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        switch (type) {
        case FilterType::LowPass: return v2;
        case FilterType::BandPass: return v1;
        case FilterType::HighPass: return x - k * v1 - v2;
        case FilterType::None: break;
        }
        return x;
    }
};

// Rejects values the render cannot use, naming the voice through `where`. Noise skips the
// frequency check because its loop never reads a frequency.
void Validate(const SynthVoice& v, const std::string& where) {
    auto fail = [&](const std::string& what) { throw std::invalid_argument("Synth: " + where + ": " + what); };
    // Writing the test as a negated comparison also rejects NaN, which fails every ordered
    // comparison.
    if (!(v.duration > 0.0f) || v.duration > Synth::MAX_SECONDS) fail("voice duration must be in (0, 300] s");
    if (!(v.start >= 0.0f) || v.start > Synth::MAX_SECONDS) fail("voice start must be in [0, 300] s");
    if (v.wave != Waveform::Noise && !(v.frequency > 0.0f)) fail("voice frequency must be positive");
    if (v.frequencyEnd < 0.0f) fail("sweep end frequency must not be negative");
    if (v.envelope.attack < 0.0f || v.envelope.decay < 0.0f || v.envelope.release < 0.0f)
        fail("envelope times must not be negative");
    if (v.filter.type != FilterType::None && !(v.filter.cutoff > 0.0f)) fail("filter cutoff must be positive");
    if (v.filter.cutoffEnd < 0.0f) fail("filter sweep end must not be negative");
}

// Rounds to the nearest sample: 0.002 s at 44100 Hz is 88.2, so 88. Seconds must not be negative,
// because the result is unsigned.
size_t SamplesFor(double seconds, int sampleRate) {
    return static_cast<size_t>(std::llround(seconds * sampleRate));
}

float EchoTail(const SynthEcho& echo) {
    if (echo.delay <= 0.0f || echo.mix <= 0.0f) return 0.0f;
    // Without feedback there is a single repeat, one delay after the sound.
    if (echo.feedback <= 0.0f) return echo.delay;
    // Until the repeats have fallen by 60 dB, but never more than two seconds.
    float repeats = std::log(0.001f) / std::log(std::min(echo.feedback, 0.9f));
    // The extra repeat is the first one, which feedback has not yet reduced. With a delay of 0.1 s
    // and feedback 0.5, about 9.97 repeats reach -60 dB and the tail is about 1.1 s.
    return std::min(echo.delay * (repeats + 1.0f), 2.0f);
}

// Feedback has to stay below 1 for the repeats to die away, and ApplyEcho divides by its
// logarithm.
void CheckEcho(const SynthEcho& echo, const std::string& name) {
    if (echo.delay < 0.0f || echo.feedback < 0.0f || echo.feedback > 0.9f || echo.mix < 0.0f)
        throw std::invalid_argument("Synth: " + name + ": echo needs delay >= 0 and feedback in [0, 0.9]");
}

// Echo over a buffer, in place; with `circular` the repeats of the end continue at the start.
// The feedback line only needs its last `delay` samples, kept in a ring.
void ApplyEcho(std::vector<float>& samples, const SynthEcho& echo, int sampleRate, bool circular) {
    if (echo.delay <= 0.0f || echo.mix <= 0.0f || samples.empty()) return;
    const size_t n = samples.size();
    const size_t d = std::max<size_t>(1, SamplesFor(echo.delay, sampleRate));
    if (d >= n) return;
    const float fb = echo.feedback;
    std::vector<float> ring(d, 0.0f);  // ring[i % d] holds the line d samples back
    size_t at = 0;
    if (circular) {
        // Run the line over the end of the loop first, so its repeats are in the ring at the
        // start. Each delay shrinks them by the feedback; stop counting once below 1e-6.
        const size_t repeats = fb > 0.0f ? static_cast<size_t>(std::ceil(std::log(1e-6f) / std::log(fb))) + 1 : 1;
        // Feedback 0.5 needs 20 delays to fall below 1e-6, plus one, so 21 delays are run, or the
        // whole buffer if that is shorter.
        const size_t span = std::min(n, repeats * d);
        // This pass only reads the samples. It must come before the output pass, which overwrites
        // them with the echoed signal.
        for (size_t i = n - span; i < n; ++i) {
            float& back = ring[at];
            back = samples[i] + fb * back;
            if (++at == d) at = 0;
        }
        // The warm-up ended at n, so the ring is aligned with sample 0 when span is a whole
        // number of delays; realign otherwise.
        std::rotate(ring.begin(), ring.begin() + static_cast<long>(at), ring.end());
        at = 0;
    }
    for (size_t i = 0; i < n; ++i) {
        float& back = ring[at];
        // The dry sample is saved first because the buffer is rewritten in place. The ring is fed
        // from the dry value and its own feedback, so `mix` affects the loudness of the repeats
        // but not how fast they decay.
        const float x = samples[i];
        samples[i] = x + echo.mix * back;
        back = x + fb * back;
        if (++at == d) at = 0;
    }
}

// Removes any DC offset with a gentle high-pass (y = x - x1 + r * y1).
void BlockDc(std::vector<float>& samples, int sampleRate, bool circular) {
    if (samples.empty()) return;
    // Places the corner near 5 Hz, below the audible range; at 44100 Hz r is about 0.99929.
    const float r = 1.0f - (TWO_PI * 5.0f / static_cast<float>(sampleRate));
    float x1 = 0.0f, y1 = 0.0f;
    if (circular) {
        // Warm the filter on the end of the loop so its state at the start is the state at the
        // end; its memory fades by r per sample, so a few seconds settle it to float precision.
        const size_t warm = std::min(samples.size(), static_cast<size_t>(4 * sampleRate));
        // Only the filter state is advanced here. The samples stay as they are, so the pass below
        // still starts from unfiltered input.
        for (size_t i = samples.size() - warm; i < samples.size(); ++i) {
            y1 = samples[i] - x1 + r * y1;
            x1 = samples[i];
        }
    }
    for (float& x : samples) {
        float y = x - x1 + r * y1;
        // The input has to be stored before x, a reference into the buffer, is replaced by the
        // output.
        x1 = x;
        y1 = y;
        x = y;
    }
}

// Scales the loudest sample to `peak`, raising quiet mixes as well as lowering loud ones: a
// largest value of 1.4 with peak 0.7 halves everything. Near silence throws, as the division would
// otherwise blow up rounding noise.
void Normalise(std::vector<float>& samples, float peak, const std::string& name) {
    float largest = 0.0f;
    for (float x : samples) largest = std::max(largest, std::fabs(x));
    if (!(largest > 1e-6f)) throw std::invalid_argument("Synth: " + name + ": the recipe renders silence");
    const float scale = peak / largest;
    for (float& x : samples) x *= scale;
}

// Adds a voice to the mix. In a one-shot clip whatever passes the end is dropped; in a circular
// one it continues from the start, as many times round as the voice needs.
void MixInto(std::vector<float>& out, size_t offset, const std::vector<float>& voice, float gain, bool circular) {
    const size_t n = out.size();
    if (n == 0) return;
    if (!circular) {
        // This return also keeps the unsigned subtraction below from wrapping.
        if (offset >= n) return;
        size_t count = std::min(voice.size(), n - offset);
        for (size_t i = 0; i < count; ++i) out[offset + i] += gain * voice[i];
        return;
    }
    offset %= n;
    size_t done = 0;
    while (done < voice.size()) {
        // With a loop of 100 samples, an offset of 90 and a voice of 130, the runs are 10, 100 and
        // 20 samples.
        size_t count = std::min(voice.size() - done, n - offset);
        // The restrict qualifiers promise the compiler that the two buffers do not overlap, so
        // `voice` must never be the output itself.
        float* __restrict dst = out.data() + offset;
        const float* __restrict src = voice.data() + done;
        for (size_t i = 0; i < count; ++i) dst[i] += gain * src[i];
        done += count;
        offset = 0;
    }
}

} // namespace

// MIDI note 69 is the A at 440 Hz and twelve semitones double the frequency, so 81 gives 880 Hz.
// Fractional pitches work too.
float Synth::MidiToFrequency(float pitch) { return 440.0f * std::exp2((pitch - 69.0f) / 12.0f); }

namespace {

// Everything a voice's sample loop needs, worked out once before it.
struct VoicePlan {
    size_t n = 0;
    float freq = 0.0f;
    // Zero holds the pitch for the whole voice.
    size_t sweepSamples = 0;
    float sweepStep = 1.0f;
    size_t attack = 0;
    size_t release = 0;
    float sustain = 0.0f;
    // Factor applied to the decaying part on each sample; 0 drops to the sustain level one sample
    // after the attack.
    float decayStep = 0.0f;
    float cutoff = 0.0f;
    // Factor per FILTER_BLOCK samples, not per sample; exactly 1 means the coefficients are set
    // only once.
    float cutoffStep = 1.0f;
    float resonance = 0.7f;
    float duty = 0.5f;
    float vibratoStep = 0.0f;
    // Holds the vibrato depth as a natural logarithm of the pitch ratio (semitones / 12 * ln 2),
    // ready for the exponential in the loop.
    float vibratoOctaves = 0.0f;
    bool fm = false;
    float fmRatio = 0.0f;
    float fmDepthTurns = 0.0f;
    float driveGain = 1.0f;
    float gain = 1.0f;
    uint32_t seed = 1;
    float sampleRate = 44100.0f;
};

// The sample loop, compiled once per waveform and filter so that neither is decided per sample.
template <Waveform WAVE, FilterType FILTER>
void RenderVoiceLoop(const VoicePlan& p, float* out) {
    const size_t n = p.n;
    const float invRate = 1.0f / p.sampleRate;
    float freq = p.freq;
    float decayLevel = 1.0f;
    float cutoff = p.cutoff;
    StateVariableFilter filter;
    if constexpr (FILTER != FilterType::None) filter.Set(cutoff, p.resonance, p.sampleRate);
    Xorshift noise(p.seed);
    float phase = 0.0f, vibratoPhase = 0.0f, modPhase = 0.0f, vibrato = 1.0f;
    // Needs release <= n, which RenderVoice ensures, or the subtraction would wrap. With no
    // release this equals n and the fade below is never entered.
    const size_t releaseStart = n - p.release;
    const float invAttack = p.attack > 0 ? 1.0f / static_cast<float>(p.attack) : 0.0f;
    const float invRelease = p.release > 0 ? 1.0f / static_cast<float>(p.release) : 0.0f;

    for (size_t i = 0; i < n; ++i) {
        float level;
        if (i < p.attack) {
            level = static_cast<float>(i) * invAttack;
        } else {
            // The decaying part fades from 1 towards 0, so with sustain 0.25 and a decayLevel of
            // 0.5 the level is 0.625.
            level = p.sustain + (1.0f - p.sustain) * decayLevel;
            decayLevel *= p.decayStep;
        }
        // Multiplying, rather than replacing the level, lets a release that overlaps the attack or
        // decay fade from wherever the level is.
        if (i >= releaseStart) level *= static_cast<float>(n - i) * invRelease;

        float s;
        if constexpr (WAVE == Waveform::Noise) {
            s = noise.Next();
        } else {
            // Vibrato is slow: its pitch factor is worked out once per block of samples.
            if (p.vibratoOctaves != 0.0f && i % FILTER_BLOCK == 0) {
                float x = p.vibratoOctaves * SineTurns(vibratoPhase);
                // The second-order series for e^x, close enough at vibrato depths: one semitone
                // gives x = 0.05776 and a factor of 1.05943, against an exact 1.05946.
                vibrato = 1.0f + x + 0.5f * x * x;
                vibratoPhase = Wrap(vibratoPhase + p.vibratoStep * FILTER_BLOCK);
            }
            // The cap at half a turn keeps the phase below 1.5 before wrapping, so one subtraction
            // is enough, and keeps the two PolyBlep zones from overlapping.
            const float dt = std::min(freq * vibrato * invRate, 0.5f);
            if constexpr (WAVE == Waveform::Sine) {
                if (p.fm) {
                    // The modulator shifts the carrier's phase, scaled by the envelope level, so
                    // the tone gets purer as it gets quieter.
                    s = SineTurns(phase + p.fmDepthTurns * level * SineTurns(modPhase));
                    // Derived from dt, so the modulator follows sweeps and vibrato. A high ratio
                    // can advance it by more than a turn, which needs Wrap rather than one
                    // subtraction.
                    modPhase = Wrap(modPhase + dt * p.fmRatio);
                } else {
                    s = SineTurns(phase);
                }
            } else if constexpr (WAVE == Waveform::Triangle) {
                // Rises from -1 at phase 0 to 1 at phase 0.5 and falls back. It has no jump, so it
                // needs no PolyBlep.
                s = 1.0f - 4.0f * std::fabs(phase - 0.5f);
            } else if constexpr (WAVE == Waveform::Saw) {
                s = 2.0f * phase - 1.0f - PolyBlep(phase, dt);
            } else {
                // A square has two jumps: up at phase 0 and down at the duty point. Each gets its
                // own correction, with opposite signs.
                s = phase < p.duty ? 1.0f : -1.0f;
                s += PolyBlep(phase, dt);
                // Phase measured from the falling edge. With duty 0.25, phase 0.25 maps to 0 and
                // phase 0.1 to 0.85.
                float shifted = phase + 1.0f - p.duty;
                if (shifted >= 1.0f) shifted -= 1.0f;
                s -= PolyBlep(shifted, dt);
                // Centre an uneven duty cycle.
                s -= 2.0f * p.duty - 1.0f;
            }
            phase += dt;
            if (phase >= 1.0f) phase -= 1.0f;
            // Past sweepSamples the reached pitch is held; a sweep longer than the voice is simply
            // cut short.
            if (i < p.sweepSamples) freq *= p.sweepStep;
        }

        if constexpr (FILTER != FilterType::None) {
            // Block 0 is skipped because the coefficients were already set for the starting
            // cutoff.
            if (p.cutoffStep != 1.0f && i % FILTER_BLOCK == 0 && i > 0) {
                cutoff *= p.cutoffStep;
                filter.Set(cutoff, p.resonance, p.sampleRate);
            }
            s = filter.Process(s, FILTER);
        }
        // Saturating before the envelope is applied keeps the amount of distortion steady through
        // the voice and leaves the release a straight fade.
        if (p.driveGain > 1.0f) s = Saturate(p.driveGain * s);
        out[i] = p.gain * level * s;
    }
}

// Turns the run-time filter type into a template argument. A new filter type needs a case here as
// well as in StateVariableFilter::Process, or its voices stay at zero.
template <Waveform WAVE>
void RenderVoiceFiltered(const VoicePlan& p, FilterType filter, float* out) {
    switch (filter) {
    case FilterType::None: return RenderVoiceLoop<WAVE, FilterType::None>(p, out);
    case FilterType::LowPass: return RenderVoiceLoop<WAVE, FilterType::LowPass>(p, out);
    case FilterType::HighPass: return RenderVoiceLoop<WAVE, FilterType::HighPass>(p, out);
    case FilterType::BandPass: return RenderVoiceLoop<WAVE, FilterType::BandPass>(p, out);
    }
}

} // namespace

// Renders from the voice's first sample; `start` is checked but not applied, since placing the
// voice is left to MixInto.
std::vector<float> Synth::RenderVoice(const SynthVoice& v, int sampleRate) {
    if (sampleRate <= 0) throw std::invalid_argument("Synth: sample rate must be positive");
    Validate(v, "voice");
    VoicePlan p;
    p.sampleRate = static_cast<float>(sampleRate);
    // At least one sample, so the divisions by n below are defined.
    p.n = std::max<size_t>(1, SamplesFor(v.duration, sampleRate));

    // Pitch: an exponential sweep by a constant factor per sample, then held.
    p.freq = v.frequency;
    if (v.frequencyEnd > 0.0f && v.wave != Waveform::Noise) {
        p.sweepSamples = std::max<size_t>(1, SamplesFor(v.sweepTime > 0.0f ? v.sweepTime : v.duration, sampleRate));
        // The nth root of the whole ratio. From 400 to 100 Hz over 4410 samples the factor is
        // about 0.999686, and halfway through the pitch is 200 Hz.
        p.sweepStep = static_cast<float>(std::pow(static_cast<double>(v.frequencyEnd) / v.frequency, 1.0 / p.sweepSamples));
    }

    p.attack = SamplesFor(v.envelope.attack, sampleRate);
    // An attack may outlast the voice, which then never reaches full level, but the release must
    // fit inside it.
    p.release = std::min(p.n, SamplesFor(v.envelope.release, sampleRate));
    p.sustain = std::clamp(v.envelope.sustain, 0.0f, 1.0f);
    // After `decay` seconds e^-5, about 0.7 %, of the distance to the sustain level is left.
    p.decayStep = v.envelope.decay > 0.0f
                      ? static_cast<float>(std::exp(-5.0 / (static_cast<double>(v.envelope.decay) * sampleRate)))
                      : 0.0f;

    p.cutoff = v.filter.cutoff;
    p.resonance = v.filter.resonance;
    // Spreads the sweep over n / 32 blocks. With 3200 samples and a ratio of 0.01, each of the 100
    // blocks has a factor of about 0.955.
    if (v.filter.type != FilterType::None && v.filter.cutoffEnd > 0.0f)
        p.cutoffStep = static_cast<float>(std::pow(static_cast<double>(v.filter.cutoffEnd) / v.filter.cutoff,
                                                   static_cast<double>(FILTER_BLOCK) / static_cast<double>(p.n)));

    // A duty of 0 or 1 would leave a constant level with no wave in it.
    p.duty = std::clamp(v.duty, 0.05f, 0.95f);
    p.vibratoStep = v.vibratoRate / p.sampleRate;
    p.vibratoOctaves = v.vibratoDepth / 12.0f * 0.693147f;
    p.fm = v.fmRatio > 0.0f && v.fmIndex > 0.0f;
    p.fmRatio = v.fmRatio;
    // The index is in radians while SineTurns takes turns, so an index of 2 becomes about 0.318.
    p.fmDepthTurns = v.fmIndex / TWO_PI;
    p.driveGain = 1.0f + 4.0f * std::max(v.drive, 0.0f);
    p.gain = v.gain;
    p.seed = v.seed;

    std::vector<float> out(p.n);
    switch (v.wave) {
    case Waveform::Sine: RenderVoiceFiltered<Waveform::Sine>(p, v.filter.type, out.data()); break;
    case Waveform::Triangle: RenderVoiceFiltered<Waveform::Triangle>(p, v.filter.type, out.data()); break;
    case Waveform::Saw: RenderVoiceFiltered<Waveform::Saw>(p, v.filter.type, out.data()); break;
    case Waveform::Square: RenderVoiceFiltered<Waveform::Square>(p, v.filter.type, out.data()); break;
    case Waveform::Noise: RenderVoiceFiltered<Waveform::Noise>(p, v.filter.type, out.data()); break;
    }
    return out;
}

namespace {

// Checks the recipe and gives the number of samples its clip has.
size_t RecipeSamples(const SynthRecipe& recipe, int sampleRate) {
    if (sampleRate <= 0) throw std::invalid_argument("Synth: sample rate must be positive");
    if (recipe.voices.empty()) throw std::invalid_argument("Synth: " + recipe.name + ": a recipe needs a voice");
    if (recipe.length < 0.0f || recipe.length > Synth::MAX_SECONDS)
        throw std::invalid_argument("Synth: " + recipe.name + ": length must be in [0, 300] s");
    if (!(recipe.peak > 0.0f) || recipe.peak > 1.0f)
        throw std::invalid_argument("Synth: " + recipe.name + ": peak must be in (0, 1]");
    CheckEcho(recipe.echo, recipe.name);

    float end = 0.0f;
    for (size_t i = 0; i < recipe.voices.size(); ++i) {
        Validate(recipe.voices[i], recipe.name + " voice " + std::to_string(i));
        end = std::max(end, recipe.voices[i].start + recipe.voices[i].duration);
    }
    // An explicit length wins even when voices or echo run past it. Otherwise the clip lasts to
    // the end of the latest voice plus the echo's tail.
    const float length =
        recipe.length > 0.0f ? recipe.length : std::min(end + EchoTail(recipe.echo), Synth::MAX_SECONDS);
    return std::max<size_t>(1, SamplesFor(length, sampleRate));
}

std::vector<float> RenderRecipe(const SynthRecipe& recipe, int sampleRate) {
    // RecipeSamples checks the whole recipe, so a bad last voice throws before any voice is
    // rendered.
    std::vector<float> samples(RecipeSamples(recipe, sampleRate), 0.0f);
    for (const SynthVoice& v : recipe.voices)
        MixInto(samples, SamplesFor(v.start, sampleRate), Synth::RenderVoice(v, sampleRate), 1.0f, false);

    ApplyEcho(samples, recipe.echo, sampleRate, false);
    BlockDc(samples, sampleRate, false);
    // A short fade so a clip cut by its length (or by the DC filter's tail) ends in silence.
    const size_t fade = std::min(samples.size(), SamplesFor(0.004, sampleRate));
    // Scales the last sample by 0 and the ones before it by rising fractions. It follows the echo
    // and DC filter, which could otherwise leave a non-zero end, and precedes the scaling to the
    // peak.
    for (size_t i = 0; i < fade; ++i) samples[samples.size() - 1 - i] *= static_cast<float>(i) / fade;
    Normalise(samples, recipe.peak, recipe.name);
    return samples;
}

// Checks the song, every note included, and gives the number of samples of its loop.
size_t SongSamples(const SynthSong& song, int sampleRate) {
    if (sampleRate <= 0) throw std::invalid_argument("Synth: sample rate must be positive");
    if (!(song.tempo > 0.0f) || !(song.beats > 0.0f))
        throw std::invalid_argument("Synth: " + song.name + ": tempo and beats must be positive");
    // 64 beats at a tempo of 120 last 32 s.
    const float length = song.beats * (60.0f / song.tempo);
    if (length > Synth::MAX_SECONDS)
        throw std::invalid_argument("Synth: " + song.name + ": the loop is longer than 300 s");
    if (!(song.peak > 0.0f) || song.peak > 1.0f)
        throw std::invalid_argument("Synth: " + song.name + ": peak must be in (0, 1]");
    if (song.notes.empty()) throw std::invalid_argument("Synth: " + song.name + ": a song needs notes");
    CheckEcho(song.echo, song.name);
    for (size_t i = 0; i < song.instruments.size(); ++i)
        Validate(song.instruments[i], song.name + " instrument " + std::to_string(i));
    for (const SynthNote& note : song.notes) {
        if (note.instrument < 0 || static_cast<size_t>(note.instrument) >= song.instruments.size())
            throw std::invalid_argument("Synth: " + song.name + ": a note names a missing instrument");
        // Only the start of a note has to lie inside the loop; its end may pass it, and MixInto
        // wraps the rest.
        if (!(note.beats > 0.0f) || note.beat < 0.0f || note.beat >= song.beats)
            throw std::invalid_argument("Synth: " + song.name + ": a note lies outside the loop");
    }
    return SamplesFor(length, sampleRate);
}

std::vector<float> RenderSongSamples(const SynthSong& song, int sampleRate) {
    std::vector<float> samples(SongSamples(song, sampleRate), 0.0f);
    const float secondsPerBeat = 60.0f / song.tempo;
    const size_t loopSamples = samples.size();

    // Songs repeat the same notes many times: each (instrument, pitch, length) renders once.
    std::map<std::tuple<int, float, size_t>, std::vector<float>> rendered;
    for (const SynthNote& note : song.notes) {
        const SynthVoice& instrument = song.instruments[note.instrument];
        const size_t noteSamples = SamplesFor(note.beats * secondsPerBeat + instrument.envelope.release, sampleRate);
        // Velocity is not part of the key because it is applied while mixing, so loud and soft
        // notes share one buffer.
        auto key = std::make_tuple(note.instrument, note.pitch, noteSamples);
        auto it = rendered.find(key);
        if (it == rendered.end()) {
            SynthVoice v = instrument;
            v.start = 0.0f;
            // Taken back from the sample count, so notes that share a key get the same render
            // whichever comes first.
            v.duration = static_cast<float>(noteSamples) / static_cast<float>(sampleRate);
            if (v.wave != Waveform::Noise) {
                float f = Synth::MidiToFrequency(note.pitch);
                // Keeps the sweep's ratio: an instrument going from 200 to 100 Hz, played at 440
                // Hz, ends at 220 Hz.
                if (v.frequencyEnd > 0.0f) v.frequencyEnd = f * (instrument.frequencyEnd / instrument.frequency);
                v.frequency = f;
            }
            it = rendered.emplace(key, Synth::RenderVoice(v, sampleRate)).first;
        }
        // A start just before the end can round up to the loop's length; the modulo brings it back
        // to sample 0.
        MixInto(samples, SamplesFor(note.beat * secondsPerBeat, sampleRate) % loopSamples, it->second, note.velocity,
                true);
    }

    // There is no closing fade as in RenderRecipe, since it would put a gap at the seam.
    ApplyEcho(samples, song.echo, sampleRate, true);
    BlockDc(samples, sampleRate, true);
    Normalise(samples, song.peak, song.name);
    return samples;
}

} // namespace

AudioClip Synth::Render(const SynthRecipe& recipe, int sampleRate) {
    return AudioClip(recipe.name, sampleRate, 1, RenderRecipe(recipe, sampleRate));
}

AudioClip Synth::RenderSong(const SynthSong& song, int sampleRate) {
    return AudioClip(song.name, sampleRate, 1, RenderSongSamples(song, sampleRate));
}

AudioClip Synth::Defer(const SynthRecipe& recipe, int sampleRate) {
    // The count announced here matches the later render because both come from RecipeSamples with
    // the same values. Silence shows up only once the samples exist, so Normalise reports it at
    // that point.
    const size_t count = RecipeSamples(recipe, sampleRate);
    return AudioClip::Deferred(recipe.name, sampleRate, 1, count,
                               [recipe, sampleRate] { return RenderRecipe(recipe, sampleRate); });
}

AudioClip Synth::DeferSong(const SynthSong& song, int sampleRate) {
    const size_t count = SongSamples(song, sampleRate);
    // The lambda holds its own copy of the song, so the caller's may change or go away before the
    // render.
    return AudioClip::Deferred(song.name, sampleRate, 1, count,
                               [song, sampleRate] { return RenderSongSamples(song, sampleRate); });
}

} // namespace engine
