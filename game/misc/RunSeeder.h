#pragma once
// Keeps a run's random draws a function of the run's seed and its place in the run: the shared
// generator is seeded from the seed, the level and the turn count when a level is built and
// when the hero's action begins. The generator's state is not part of the run save, so this is
// what lets a resumed run, a replay or a run played at another frame rate go on exactly as the
// original one. The headless tools and the window game both hold one while a run is played.
#include <cstdint>

#include "engine/Event.h"

namespace game {

class RunSeeder {
public:
    explicit RunSeeder(uint64_t seed);
    ~RunSeeder();
    RunSeeder(const RunSeeder&) = delete;
    RunSeeder& operator=(const RunSeeder&) = delete;

    uint64_t Seed() const { return _seed; }
    void SetSeed(uint64_t seed) { _seed = seed; }
    // Call right before the game scene is built: seeds from the run save it resumes or starts.
    void SeedLevel() const;
    // Follows the turn again; a new session starts with no listener.
    void Listen();

    // splitmix64 over the seed and two small numbers.
    static uint64_t Mix(uint64_t seed, uint64_t a, uint64_t b);

private:
    void OnStateChanged() const;

    uint64_t _seed;
    engine::EventToken _token = 0;
};

} // namespace game
