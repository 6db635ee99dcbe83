// The fixed-form subtractive generator: known draws, seeding, ranges, and the ordering rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "game/misc/KnuthRandom.h"

using game::KnuthRandom;

TEST(KnuthRandomTest, SeedZeroGivesTheKnownFirstDraw) {
    // The first draw of this generator form for seed 0 is a widely published figure.
    KnuthRandom rand(0);
    EXPECT_EQ(rand.Next(), 1559595546);
}

TEST(KnuthRandomTest, SameSeedSameSequenceAndReseedingRestarts) {
    KnuthRandom a(6666);
    KnuthRandom b(6666);
    std::vector<int32_t> first;
    for (int i = 0; i < 200; ++i) { // several times round the 55-entry table
        first.push_back(a.Next());
        EXPECT_EQ(first.back(), b.Next());
    }
    a.Seed(6666);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(a.Next(), first[static_cast<size_t>(i)]);
    KnuthRandom other(6667);
    int same = 0;
    for (int i = 0; i < 200; ++i)
        same += other.Next() == first[static_cast<size_t>(i)];
    EXPECT_LT(same, 3);
}

TEST(KnuthRandomTest, SeedSignIsIgnoredAndExtremeSeedsAreSafe) {
    struct Case {
        int32_t seed;
        int32_t twin;
    };
    // INT32_MIN has no magnitude in 32 bits and counts as INT32_MAX; large seeds wrap while seeding.
    for (Case c : {Case{42, -42}, Case{INT32_MIN, INT32_MAX}, Case{INT32_MAX, -INT32_MAX}}) {
        KnuthRandom a(c.seed);
        KnuthRandom b(c.twin);
        for (int i = 0; i < 100; ++i) {
            int32_t draw = a.Next();
            ASSERT_EQ(draw, b.Next()) << "seed " << c.seed;
            ASSERT_GE(draw, 0);
            ASSERT_LT(draw, KnuthRandom::MBIG);
        }
    }
}

TEST(KnuthRandomTest, RangesScaleTheSampleAndTruncate) {
    KnuthRandom rand(123);
    KnuthRandom twin(123);
    for (int i = 0; i < 2000; ++i) {
        double sample = twin.Sample();
        int32_t v = rand.Next(5);
        ASSERT_EQ(v, static_cast<int32_t>(sample * 5));
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 5);
        sample = twin.Sample();
        int32_t r = rand.Next(7, 12);
        ASSERT_EQ(r, 7 + static_cast<int32_t>(sample * 5));
        ASSERT_GE(r, 7);
        ASSERT_LT(r, 12);
    }
    // Empty ranges give their lower end and still use a draw.
    EXPECT_EQ(rand.Next(0), 0);
    EXPECT_EQ(rand.Next(9, 9), 9);
    twin.Next();
    twin.Next();
    EXPECT_EQ(rand.Next(), twin.Next());
    // A range wider than 32 bits does not overflow.
    int32_t wide = rand.Next(INT32_MIN, INT32_MAX);
    EXPECT_GE(wide, INT32_MIN);
}

TEST(KnuthRandomTest, ARunOfDrawsIsTheDrawsOneByOne) {
    KnuthRandom rand(77);
    KnuthRandom twin(77);
    // Lengths that cross the table's wrap and its run limit at every offset.
    for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 20u, 21u, 22u, 55u, 56u, 130u}) {
        std::vector<int32_t> run(n + 1, -1);
        rand.NextRun(5, run.data(), n);
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_EQ(run[k], twin.Next(5)) << "length " << n << ", draw " << k;
        EXPECT_EQ(run[n], -1) << "length " << n;
        ASSERT_EQ(rand.Next(), twin.Next()) << "after a run of " << n;
    }
    std::vector<int32_t> one(1);
    EXPECT_THROW(rand.NextRun(-1, one.data(), 1), std::invalid_argument);
}

TEST(KnuthRandomTest, InvalidRangesAreRefused) {
    KnuthRandom rand(1);
    EXPECT_THROW(rand.Next(-1), std::invalid_argument);
    EXPECT_THROW(rand.Next(5, 4), std::invalid_argument);
}

namespace {

// The first count of the list's stable sort by one draw per element, worked out the plain way
// with a twin generator; also checks that the ordering used exactly one draw per element.
void ExpectStableOrder(int32_t seed, std::size_t size, std::size_t count, bool expectEqualDraws = false) {
    std::vector<int> list(size);
    std::iota(list.begin(), list.end(), 100);
    KnuthRandom rand(seed);
    KnuthRandom twin(seed);
    std::vector<int32_t> keys;
    for (std::size_t i = 0; i < size; ++i)
        keys.push_back(twin.Next());
    std::vector<std::size_t> order(size);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<int> expected;
    for (std::size_t i = 0; i < std::min(count, size); ++i)
        expected.push_back(list[order[i]]);
    if (expectEqualDraws) {
        std::vector<int32_t> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_NE(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "seed " << seed;
    }

    ASSERT_EQ(rand.TakeInRandomOrder(list, count), expected)
        << "seed " << seed << " size " << size << " count " << count;
    ASSERT_EQ(rand.Next(), twin.Next()) << "seed " << seed << " size " << size << " count " << count;
}

} // namespace

TEST(KnuthRandomTest, RandomOrderIsTheStableSortByOneDrawPerElement) {
    for (std::size_t count : {0, 1, 4, 16, 17, 47, 48, 95, 200})
        ExpectStableOrder(77, 95, count);
    // Many seeds and the quest generator's shapes, so the rare ways through (few small draws,
    // many small draws) are taken too.
    for (int32_t seed = 1; seed <= 400; ++seed) {
        for (std::size_t size : {36, 60, 95}) {
            for (std::size_t count : {1, 2, 3, 5, 12})
                ExpectStableOrder(seed, size, count);
        }
    }
    ExpectStableOrder(5, 1000, 60);
    ExpectStableOrder(5, 1000, 400);
}

TEST(KnuthRandomTest, EqualDrawsKeepListOrder) {
    // The first 95 draws of this seed hold one value twice, low enough to be among the first 20.
    ExpectStableOrder(3157479, 95, 20, true);
    ExpectStableOrder(3157479, 95, 95, true);
}

TEST(KnuthRandomTest, EmptyListTakesNothingAndDrawsNothing) {
    KnuthRandom rand(5);
    KnuthRandom twin(5);
    EXPECT_TRUE(rand.TakeInRandomOrder(std::vector<int>{}, 3).empty());
    EXPECT_EQ(rand.Next(), twin.Next());
}
