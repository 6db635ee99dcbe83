// What rendering the game's sounds costs (every effect and both music loops): `valkyn sounds
// --out` pays all of it; the window renders the effects in the background and each loop when it
// is first played.
#include <benchmark/benchmark.h>

#include "engine/audio/Synth.h"
#include "game/content/audio/MusicRecipes.h"
#include "game/content/audio/SoundBank.h"
#include "game/content/audio/SoundRecipes.h"

namespace {

void BM_RenderAllSounds(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(game::SoundBank::RenderAll());
}
BENCHMARK(BM_RenderAllSounds)->Unit(benchmark::kMillisecond);

void BM_RenderEffects(benchmark::State& state) {
    const auto recipes = game::SoundRecipes::Effects();
    for (auto _ : state)
        for (const auto& recipe : recipes) benchmark::DoNotOptimize(engine::Synth::Render(recipe));
}
BENCHMARK(BM_RenderEffects)->Unit(benchmark::kMillisecond);

void BM_RenderMenuTheme(benchmark::State& state) {
    const auto song = game::MusicRecipes::MenuTheme();
    for (auto _ : state) benchmark::DoNotOptimize(engine::Synth::RenderSong(song));
}
BENCHMARK(BM_RenderMenuTheme)->Unit(benchmark::kMillisecond);

void BM_RenderGameTheme(benchmark::State& state) {
    const auto song = game::MusicRecipes::GameTheme();
    for (auto _ : state) benchmark::DoNotOptimize(engine::Synth::RenderSong(song));
}
BENCHMARK(BM_RenderGameTheme)->Unit(benchmark::kMillisecond);

} // namespace
