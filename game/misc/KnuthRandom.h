#pragma once
// Knuth's subtractive random generator in one fixed form (the one .NET's System.Random uses
// for a given seed). Whatever is generated from a fixed seed with it (the quest catalogue, the
// level layouts) comes out the same on every device and every build, which std:: engines and
// distributions do not promise.
//
// Draws:      Next()          one raw draw in [0, MBIG)
//             Sample()        draw / MBIG, in [0, 1)
//             Next(max)       trunc(Sample() * max), in [0, max)
//             Next(min, max)  min + trunc(Sample() * (max - min)), in [min, max)
//             NextRun(max, out, n)  n draws of Next(max) in a row
// Ordering:   TakeInRandomOrder(list, count) draws one Next() per element in list order, sorts
//             the list by these keys (ascending, equal keys keep list order) and returns the
//             first count elements of the sorted list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace game {

class KnuthRandom {
public:
    static constexpr int32_t MBIG = 2147483647;
    static constexpr int32_t MSEED = 161803398;

    explicit KnuthRandom(int32_t seed);

    void Seed(int32_t seed);

    int32_t Next();
    double Sample();
    // Throws std::invalid_argument when max is negative.
    int32_t Next(int32_t max);
    // Throws std::invalid_argument when min is greater than max.
    int32_t Next(int32_t min, int32_t max);

    // n draws of Next(max) in a row into out, the same values n calls give, made in runs.
    // Throws std::invalid_argument when max is negative.
    void NextRun(int32_t max, int32_t* out, std::size_t n);

    template <class T> std::vector<T> TakeInRandomOrder(const std::vector<T>& list, std::size_t count);
    // The same into a list of the caller's (not the list itself), replacing its content; its
    // room is reused.
    template <class T>
    void TakeInRandomOrder(const std::vector<T>& list, std::size_t count, std::vector<T>& taken);

private:
    [[noreturn]] static void RefuseMax(int32_t max);
    [[noreturn]] static void RefuseRange(int32_t min, int32_t max);
    // A draw from the difference of two table entries: MBIG becomes MBIG - 1, negatives gain MBIG.
    static int32_t Settle(int32_t difference);
    // n draws in a row from two stretches of the table that do not overlap (see OrderFirst).
    static void DrawRun(int32_t* __restrict a, const int32_t* __restrict b, int32_t* __restrict out,
                        std::size_t n);
    // n raw draws in a row into out, as n calls of Next() make them.
    void DrawMany(int32_t* out, std::size_t n);
    // Draws size keys and leaves in _first the list positions of the first count in order.
    void OrderFirst(std::size_t size, std::size_t count);
    // Orders the draws under bound, when at least count of them are; false when fewer are.
    bool RankUnder(int32_t bound, std::size_t size, std::size_t count);

    // The width the ranking's inner loop is laid out for (eight 16-bit keys make one SSE2 register).
    static constexpr uint32_t RANK_LANES = 8;
    // The draws the filter under the bound compares at a time.
    static constexpr uint32_t FILTER_LANES = 4;
    // The distance of the two table indices: runs of draws no longer than it read no entry they write.
    static constexpr std::size_t DISJOINT_RUN = 21;

    int32_t _table[56];
    int _inext;
    int _inextp;
    // Scratch room of the orderings, kept to spare allocations: the draws, the list positions of
    // those under a bound, and the result.
    std::vector<int32_t> _draws;
    std::vector<uint32_t> _belowPositions;
    std::vector<uint32_t> _first;
};

inline int32_t KnuthRandom::Settle(int32_t difference) {
    // Without branches on the value (half the differences are negative): the catalogue makes
    // about a million draws at launch.
    difference -= static_cast<int32_t>(difference == MBIG);
    return difference + ((difference >> 31) & MBIG);
}

inline int32_t KnuthRandom::Next() {
    _inext = _inext == 55 ? 1 : _inext + 1;
    _inextp = _inextp == 55 ? 1 : _inextp + 1;
    // Both entries lie in [0, MBIG], so the difference cannot overflow.
    const int32_t r = Settle(_table[_inext] - _table[_inextp]);
    _table[_inext] = r;
    return r;
}

inline double KnuthRandom::Sample() {
    return Next() * (1.0 / MBIG);
}

inline int32_t KnuthRandom::Next(int32_t max) {
    if (max < 0) RefuseMax(max);
    return static_cast<int32_t>(Sample() * max);
}

inline int32_t KnuthRandom::Next(int32_t min, int32_t max) {
    if (min > max) RefuseRange(min, max);
    const int64_t range = static_cast<int64_t>(max) - min;
    return static_cast<int32_t>(min + static_cast<int64_t>(Sample() * static_cast<double>(range)));
}

template <class T>
std::vector<T> KnuthRandom::TakeInRandomOrder(const std::vector<T>& list, std::size_t count) {
    std::vector<T> taken;
    TakeInRandomOrder(list, count, taken);
    return taken;
}

template <class T>
void KnuthRandom::TakeInRandomOrder(const std::vector<T>& list, std::size_t count, std::vector<T>& taken) {
    OrderFirst(list.size(), std::min(count, list.size()));
    taken.clear();
    taken.reserve(_first.size());
    for (uint32_t position : _first)
        taken.push_back(list[position]);
}

} // namespace game
