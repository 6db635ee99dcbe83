#include "engine/audio/ClipRenderer.h"

#include <exception>

namespace engine {

ClipRenderer::ClipRenderer(std::vector<AudioClipPtr> clips) : _clips(std::move(clips)) {
    _thread = std::thread([this] { Run(); });
}

ClipRenderer::~ClipRenderer() {
    _stop = true;
    _thread.join();
}

void ClipRenderer::Run() {
    for (const AudioClipPtr& clip : _clips) {
        if (_stop) break;
        try {
            clip->samples();
        } catch (const std::exception&) {
            // Left unrendered: its play tries again and reports why, on the main thread.
        }
    }
    _done.store(true, std::memory_order_release);
}

} // namespace engine
