#include "game/misc/KnuthRandom.h"

#include <array>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace game {

namespace {

// The table arithmetic wraps at 32 bits (seeds far from MSEED go below INT32_MIN while seeding);
// done in unsigned arithmetic so the wrap is defined.
int32_t WrappingSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Grows a scratch list to at least n entries and never shrinks it: the orderings alternate
// between lists of different lengths, and growing again would clear the new entries each time.
template <class T> T* Room(std::vector<T>& scratch, std::size_t n) {
    if (scratch.size() < n) scratch.resize(n);
    return scratch.data();
}

#if defined(__SSE2__)
// For each mask of four comparisons, the lanes whose bit is set, in order, and how many.
struct alignas(16) Compress {
    std::array<uint32_t, 4> lanes;
    uint32_t count;
};

constexpr std::array<Compress, 16> COMPRESS = [] {
    std::array<Compress, 16> rows{};
    for (uint32_t mask = 0; mask < 16; ++mask) {
        for (uint32_t lane = 0; lane < 4; ++lane) {
            if ((mask >> lane) & 1) rows[mask].lanes[rows[mask].count++] = lane;
        }
    }
    return rows;
}();
#endif

} // namespace

KnuthRandom::KnuthRandom(int32_t seed) {
    Seed(seed);
}

void KnuthRandom::Seed(int32_t seed) {
    // |INT32_MIN| does not fit; it counts as INT32_MAX.
    const int32_t magnitude = seed == INT32_MIN ? INT32_MAX : (seed < 0 ? -seed : seed);
    int32_t mj = MSEED - magnitude;
    _table[0] = 0;
    _table[55] = mj;
    int32_t mk = 1;
    for (int i = 1; i < 55; ++i) {
        const int ii = (21 * i) % 55;
        _table[ii] = mk;
        mk = WrappingSub(mj, mk);
        if (mk < 0) mk += MBIG;
        mj = _table[ii];
    }
    for (int pass = 1; pass < 5; ++pass) {
        for (int i = 1; i < 56; ++i) {
            _table[i] = WrappingSub(_table[i], _table[1 + (i + 30) % 55]);
            if (_table[i] < 0) _table[i] += MBIG;
        }
    }
    _inext = 0;
    _inextp = 21;
}

void KnuthRandom::RefuseMax(int32_t max) {
    throw std::invalid_argument("KnuthRandom::Next: max must not be negative, got " + std::to_string(max));
}

void KnuthRandom::RefuseRange(int32_t min, int32_t max) {
    throw std::invalid_argument("KnuthRandom::Next: min " + std::to_string(min) + " is greater than max " +
                                std::to_string(max));
}

void KnuthRandom::DrawRun(int32_t* __restrict a, const int32_t* __restrict b, int32_t* __restrict out,
                          std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        const int32_t r = Settle(a[k] - b[k]);
        a[k] = r;
        out[k] = r;
    }
}

void KnuthRandom::DrawMany(int32_t* out, std::size_t n) {
    // Walked in runs in which neither index wraps, so the loop is plain arithmetic on two
    // stretches of the table (which the compiler turns into vector code). The indices stay 21
    // apart (mod 55), so runs of at most 21 draws never read an entry they write: the stretches
    // do not overlap, and the compiler need not fall back to one draw at a time for fear that they do.
    int inext = _inext;
    int inextp = _inextp;
    for (std::size_t i = 0; i < n;) {
        if (inext == 55) inext = 0;
        if (inextp == 55) inextp = 0;
        const std::size_t run =
            std::min({n - i, static_cast<std::size_t>(55 - std::max(inext, inextp)), DISJOINT_RUN});
        DrawRun(_table + inext + 1, _table + inextp + 1, out + i, run);
        inext += static_cast<int>(run);
        inextp += static_cast<int>(run);
        i += run;
    }
    _inext = inext;
    _inextp = inextp;
}

void KnuthRandom::NextRun(int32_t max, int32_t* out, std::size_t n) {
    if (max < 0) RefuseMax(max);
    DrawMany(out, n);
    // The same arithmetic as Next(max), so the same values.
    for (std::size_t k = 0; k < n; ++k)
        out[k] = static_cast<int32_t>(out[k] * (1.0 / MBIG) * max);
}

void KnuthRandom::OrderFirst(std::size_t size, std::size_t count) {
    int32_t* draws = Room(_draws, size);
    // All the draws first, in list order, exactly as Next() makes them.
    DrawMany(draws, size);

    // The draws are uniform, so the first count of the order almost always lie under a bound
    // that about count + 2 sqrt(count) + 2 draws stay under, and nearly always under twice that.
    // Only the draws under the bound are ranked; the whole list is sorted only when both bounds
    // hold fewer than count. Every way gives the same order.
    const double expected = static_cast<double>(count) + 2.0 * std::sqrt(static_cast<double>(count)) + 2.0;
    for (double share : {expected, 2.0 * expected}) {
        if (2.0 * share >= static_cast<double>(size)) break;
        if (RankUnder(static_cast<int32_t>(share / static_cast<double>(size) * MBIG), size, count)) return;
    }
    // (draw, position) packed so that plain comparison is the stable order.
    std::vector<uint64_t> keys(size);
    for (std::size_t i = 0; i < size; ++i)
        keys[i] = (static_cast<uint64_t>(draws[i]) << 32) | i;
    std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(count), keys.end());
    _first.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        _first[i] = static_cast<uint32_t>(keys[i]);
}

bool KnuthRandom::RankUnder(int32_t bound, std::size_t size, std::size_t count) {
    // Room for the filter's group of four positions written past the last held draw. Only the
    // positions are kept: the few draws under the bound are read back through them.
    uint32_t* positions = Room(_belowPositions, size + FILTER_LANES);
    const int32_t* draws = _draws.data();
    uint32_t held = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four draws at a time: their four comparisons make a mask, and the mask's row of the table
    // lists the positions under the bound, stored as one group, so only positions are written
    // and no branch depends on the random draws.
    const __m128i limit = _mm_set1_epi32(bound);
    __m128i base = _mm_setzero_si128();
    for (; i + FILTER_LANES <= size; i += FILTER_LANES) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(draws + i));
        const auto mask = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(four, limit))));
        const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(COMPRESS[mask].lanes.data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(positions + held), _mm_add_epi32(base, lanes));
        held += COMPRESS[mask].count;
        base = _mm_add_epi32(base, _mm_set1_epi32(FILTER_LANES));
    }
#endif
    for (; i < size; ++i) {
        positions[held] = static_cast<uint32_t>(i);
        held += static_cast<uint32_t>(draws[i] < bound);
    }
    if (held < count) return false;
    _first.resize(count + 1);
    if (held < 64 && bound > 0) {
        // A draw's place is the number of draws below it, counted without branches on the random
        // draws: each draw in turn is compared with all of them at once, so the counts gather in
        // lanes (vector code) with no sums across them. The draws are compared as 15-bit keys
        // (their top bits under the bound: a plain shift), which packs twice as many into a lane
        // group; the keys keep the draws' order, though close draws can get the same key. Places
        // from count on all land in one spare slot. Equal keys would share a place, which the set
        // of places taken shows; they are left to the exact sort below.
        const uint32_t lanes = (held + RANK_LANES - 1) / RANK_LANES * RANK_LANES;
        const int shift = std::max(static_cast<int>(std::bit_width(static_cast<uint32_t>(bound - 1))) - 15, 0);
        int16_t keys[64 + RANK_LANES];
        int16_t places[64 + RANK_LANES];
        for (uint32_t i = 0; i < held; ++i)
            keys[i] = static_cast<int16_t>(draws[positions[i]] >> shift);
        for (uint32_t i = held; i < lanes; ++i)
            keys[i] = 0;
        for (uint32_t i = 0; i < lanes; ++i)
            places[i] = 0;
        for (uint32_t j = 0; j < held; ++j) {
            const int16_t key = keys[j];
            for (uint32_t i = 0; i < lanes; ++i)
                places[i] = static_cast<int16_t>(places[i] + (key < keys[i]));
        }
        uint64_t placesTaken = 0;
        for (uint32_t i = 0; i < held; ++i) {
            const auto place = static_cast<uint32_t>(places[i]);
            placesTaken |= uint64_t{1} << place;
            _first[std::min(static_cast<std::size_t>(place), count)] = positions[i];
        }
        if (placesTaken == (uint64_t{1} << held) - 1) {
            _first.resize(count);
            return true;
        }
    }
    // (draw, position) packed so that plain comparison is the stable order.
    std::vector<uint64_t> keys(held);
    for (uint32_t i = 0; i < held; ++i)
        keys[i] = (static_cast<uint64_t>(draws[positions[i]]) << 32) | positions[i];
    std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(count), keys.end());
    for (std::size_t i = 0; i < count; ++i)
        _first[i] = static_cast<uint32_t>(keys[i]);
    _first.resize(count);
    return true;
}

} // namespace game
