/*
 * Checks clips whose samples are made on first request. Length comes from the numbers given up
 * front, while samples() runs the render function, shares one result among threads and keeps it
 * only if it is complete.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace {

using engine::AudioClip;

TEST(AudioClip, ADeferredClipKnowsItsLengthAndRendersOnceForEveryAsker) {
    std::atomic<int> renders = 0;
    const AudioClip clip = AudioClip::Deferred("tone", 1000, 2, 500, [&renders] {
        ++renders;
        // Long enough for every asker to arrive while the render is under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::vector<float>(500, 0.25f);
    });
    EXPECT_EQ(clip.name, "tone");
    // 500 samples over 2 channels are 250 frames, and at 1000 per second that is 0.25 s, known
    // before any render.
    EXPECT_FLOAT_EQ(clip.length(), 0.25f);
    EXPECT_FALSE(clip.IsRendered());
    EXPECT_EQ(renders, 0);

    std::vector<const float*> seen(4, nullptr);
    std::vector<std::thread> askers;
    // Each thread writes only its own element, so the vector needs no lock; join comes before the
    // reads.
    for (size_t i = 0; i < seen.size(); ++i)
        askers.emplace_back([&clip, &seen, i] { seen[i] = clip.samples().data(); });
    for (std::thread& t : askers)
        t.join();
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(clip.IsRendered());
    for (const float* data : seen)
        EXPECT_EQ(data, seen[0]);
    EXPECT_EQ(clip.samples().size(), 500u);
    EXPECT_EQ(renders, 1);
}

TEST(AudioClip, ARenderThatFailsLeavesTheClipUnrenderedForTheNextAsker) {
    struct Case {
        const char* what;
        std::vector<float> first; // what the first render gives; empty: it throws
    };
    // The short render gives 99 of the 100 promised samples and must be refused just like a throw.
    // The second call succeeds, which shows that the failure was not remembered.
    const Case cases[] = {{"too few samples", std::vector<float>(99, 0.1f)}, {"a throw", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        const AudioClip clip = AudioClip::Deferred("x", 1000, 1, 100, [&calls, &c] {
            if (++calls > 1) return std::vector<float>(100, 0.1f);
            if (c.first.empty()) throw std::runtime_error("no recipe");
            return c.first;
        });
        EXPECT_ANY_THROW(clip.samples());
        EXPECT_FALSE(clip.IsRendered());
        EXPECT_EQ(clip.samples().size(), 100u);
        EXPECT_TRUE(clip.IsRendered());
    }
}

} // namespace
