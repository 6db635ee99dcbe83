#pragma once
// An explicit, seedable random generator: every random source of the game is one of these.
#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(uint64_t seed = 0x5eed) : _engine(seed) {}

    void Seed(uint64_t seed) { _engine.seed(seed); }
    // A float in [0, 1).
    float Value() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(_engine); }
    // A float in [min, max].
    float Range(float min, float max) { return min + (max - min) * Value(); }
    // An integer in [min, max).
    int Range(int min, int max) {
        if (max <= min) return min;
        return std::uniform_int_distribution<int>(min, max - 1)(_engine);
    }
    uint64_t Next() { return _engine(); }

private:
    std::mt19937_64 _engine;
};

} // namespace engine
