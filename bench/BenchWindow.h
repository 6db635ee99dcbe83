#pragma once
// A window for the hardware-renderer benchmarks, or nullptr with the benchmark marked skipped
// when there is no display or the window cannot open.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <exception>
#include <memory>

#include "engine/render/Window.h"

namespace valkyn::bench {

inline std::unique_ptr<engine::Window> OpenBenchWindow(benchmark::State& state, int width, int height, bool hidden) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no display (run under xvfb-run or a desktop)");
        return nullptr;
    }
    engine::WindowOptions wo;
    wo.width = width;
    wo.height = height;
    wo.hidden = hidden;
    wo.vsync = false;
    try {
        return std::make_unique<engine::Window>(wo);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

} // namespace valkyn::bench
