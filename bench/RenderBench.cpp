// Drawing the demo scene with 300 sprites and 50 interface elements: the software renderer into
// memory (no display needed), and the window's accelerated renderer when a display exists.
// The interface hit test over the same scene.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>

#include "bench/BenchWindow.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/render/DemoScene.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/Viewport.h"
#include "engine/render/Window.h"
#include "engine/ui/EventSystem.h"

using namespace engine;

namespace {

// The demo has 22 sprites and 16 interface elements of its own.
constexpr DemoOptions BENCH_SCENE{278, 34};
constexpr int WIDTH = 540, HEIGHT = 960;

struct Scene {
    explicit Scene(SDL_Renderer* sdl) : renderer(sdl) {
        Log::SetEnabled(false);
        art.SetRenderer(sdl);
        renderer.SetArt(&art);
        renderer.SetViewport(Viewport::Fit(WIDTH, HEIGHT));
        DemoScene::Register(art, BENCH_SCENE, "bench");
        SceneManager::Load("bench");
        for (int i = 0; i < 3; ++i) engine.Frame();
        renderer.Draw(); // warms the text and art caches
    }
    ~Scene() { Log::SetEnabled(true); }
    Engine engine;
    SpriteSource art;
    Renderer renderer;
};

void Report(benchmark::State& state, const Renderer& r) {
    state.counters["sprites"] = r.stats().sprites;
    state.counters["images"] = r.stats().images;
    state.counters["texts"] = r.stats().texts;
}

void BM_DrawDemoSoftware(benchmark::State& state) {
    OffscreenTarget target(WIDTH, HEIGHT);
    Scene scene(target.renderer());
    for (auto _ : state) {
        scene.renderer.Draw();
        SDL_RenderFlush(target.renderer());
    }
    Report(state, scene.renderer);
}
BENCHMARK(BM_DrawDemoSoftware)->Unit(benchmark::kMillisecond);

void BM_DrawDemoHardware(benchmark::State& state) {
    std::unique_ptr<Window> window = valkyn::bench::OpenBenchWindow(state, WIDTH, HEIGHT, true);
    if (!window) return;
    {
        Scene scene(window->renderer());
        for (auto _ : state) {
            scene.renderer.Draw();
            SDL_RenderFlush(window->renderer());
        }
        Report(state, scene.renderer);
        state.SetLabel(window->RendererName());
    }
    window.reset();
    SDL_Quit();
}
BENCHMARK(BM_DrawDemoHardware)->Unit(benchmark::kMillisecond);

// The same frame without the driver's own work: building and batching the draw calls, which is
// the game's CPU cost when a GPU rasterises (on a machine without one, Mesa's llvmpipe does the
// rasterising on the CPU inside the flush, which the benchmark above includes).
void BM_BuildDemoFrameHardware(benchmark::State& state) {
    std::unique_ptr<Window> window = valkyn::bench::OpenBenchWindow(state, WIDTH, HEIGHT, true);
    if (!window) return;
    {
        Scene scene(window->renderer());
        for (auto _ : state) {
            scene.renderer.Draw();
            state.PauseTiming();
            SDL_RenderFlush(window->renderer());
            state.ResumeTiming();
        }
        state.SetLabel(window->RendererName());
    }
    window.reset();
    SDL_Quit();
}
BENCHMARK(BM_BuildDemoFrameHardware)->Unit(benchmark::kMillisecond);

// A frame's "is the pointer over the interface" question, half over elements and half not.
void BM_PointerOverUi(benchmark::State& state) {
    OffscreenTarget target(WIDTH, HEIGHT);
    Scene scene(target.renderer());
    int i = 0;
    for (auto _ : state) {
        Vec2 p{static_cast<float>((i * 37) % WIDTH), static_cast<float>((i * 91) % HEIGHT)};
        benchmark::DoNotOptimize(EventSystem::IsPointerOverUI(p));
        ++i;
    }
}
BENCHMARK(BM_PointerOverUi)->Unit(benchmark::kMicrosecond);

} // namespace
