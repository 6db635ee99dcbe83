#pragma once
// Renders clips on a thread of its own, one after the other in the order given, so that their
// first play finds them ready. A clip that a play asks for first is rendered by that play (the
// clip renders once either way). Destroying the renderer stops it after the clip under way.
#include <atomic>
#include <thread>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

class ClipRenderer {
public:
    explicit ClipRenderer(std::vector<AudioClipPtr> clips);
    ~ClipRenderer();
    ClipRenderer(const ClipRenderer&) = delete;
    ClipRenderer& operator=(const ClipRenderer&) = delete;

    // Every clip was tried (one whose render failed stays unrendered).
    bool Done() const { return _done.load(std::memory_order_acquire); }

private:
    void Run();

    std::vector<AudioClipPtr> _clips;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _done{false};
    std::thread _thread;
};

} // namespace engine
