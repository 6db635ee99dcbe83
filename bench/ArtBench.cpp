// Start-up cost of the game's art: reading the manifest and rasterising every picture and
// sheet with librsvg into textures, at the scale a portrait phone 1080 pixels wide needs
// (the board's ten world units across the screen: 1.1 screen pixels per authored pixel), and at
// twice that for a large window.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/Log.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/Window.h"
#include "game/content/ArtCatalog.h"

namespace {

// The build passes sources by absolute path, so the art is found beside this file's folder.
const std::filesystem::path ART = VALKYN_ART_DIR;

void BM_RasterizeAllArt(benchmark::State& state) {
    engine::Log::SetEnabled(false);
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    engine::OffscreenTarget target(64, 64);
    size_t pictures = 0;
    for (auto _ : state) {
        engine::SpriteSource art(ART);
        art.SetRenderer(target.renderer());
        art.SetScale(scale);
        game::ArtCatalog catalog = game::ArtCatalog::Read(ART);
        catalog.LoadAll(art);
        pictures = catalog.Entries().size();
        benchmark::DoNotOptimize(art);
    }
    state.counters["pictures"] = static_cast<double>(pictures);
    engine::Log::SetEnabled(true);
}
BENCHMARK(BM_RasterizeAllArt)->Arg(110)->Arg(220)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
