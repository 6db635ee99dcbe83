#pragma once
// Owns and steps every tween, once per frame after the animators, in the order they were made.
//
// Timing: a tween made during frame N first runs in frame N + 1 (like a routine's wait, it
// counts from the time the frame it was made in had reached). It reads its start value on its
// first run after its delay, reaches exactly its end value on the frame whose accumulated time
// reaches delay + duration (0.3 s at 60 frames a second: the 18th frame), then calls OnComplete
// once and ends. Scaled time unless SetUpdate(true).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Random.h"
#include "engine/Tween.h"
#include "engine/TweenEntry.h"

namespace engine {

class Transform;

class TweenManager {
public:
    TweenManager();
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    static TweenManager& Current();
    static bool Exists();

    Tween Add(std::unique_ptr<TweenEntry> entry);
    void Step();

    // Kills every tween of the target; returns how many there were.
    int Kill(Object* target, bool complete = false);
    int Kill(Transform& target, bool complete = false);
    // Kills every tween without completing it (scene teardown, engine shutdown).
    void KillAll();
    size_t ActiveCount() const;

    // The shakes' random source, seedable so that runs repeat.
    Random& random() { return _random; }
    void Seed(uint64_t seed) { _random.Seed(seed); }

    TweenEntry* Find(uint64_t id) const;
    void Kill(TweenEntry& entry, bool complete);

private:
    void Run(TweenEntry& e);
    void Finish(TweenEntry& e);
    void CompactIfIdle();

    std::vector<std::unique_ptr<TweenEntry>> _entries; // ordered by id
    Random _random;
    int _busy = 0; // stepping: ended entries are only marked, not erased
    bool _hasEnded = false;
};

} // namespace engine
