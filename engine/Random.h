#pragma once
// An explicit, seedable random generator: every random source of the game is one of these.
// The engine (mt19937_64) is fully defined by the standard, but the standard library's
// distributions are not: each library maps the raw numbers its own way. The mappings below are
// ours, so one seed gives one game on every platform and every replay stays portable.
#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(uint64_t seed = 0x5eed) : _engine(seed) {}

    void Seed(uint64_t seed) { _engine.seed(seed); }
    // A float in [0, 1): the top 24 bits, which a float holds exactly.
    float Value() { return static_cast<float>(_engine() >> 40) * 0x1.0p-24f; }
    // A float in [min, max].
    float Range(float min, float max) { return min + (max - min) * Value(); }
    // An integer in [min, max), uniform: raw numbers below 2^64 mod span are drawn again, so
    // every result has the same count of raw numbers.
    int Range(int min, int max) {
        if (max <= min) return min;
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
        const uint64_t threshold = (0 - span) % span;
        uint64_t r = _engine();
        while (r < threshold) r = _engine();
        return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(r % span));
    }
    uint64_t Next() { return _engine(); }

private:
    std::mt19937_64 _engine;
};

} // namespace engine
