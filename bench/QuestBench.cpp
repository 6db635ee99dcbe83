// Generating the quest catalogue at launch: 3,000 quests is some eight years of daily quests.
// Goal: under 3 ms on a quiet core.
#include <benchmark/benchmark.h>

#include "game/misc/Session.h"
#include "game/progression/QuestHelper.h"

namespace {

void BM_GenerateQuests3000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        game::Session::Begin(); // a fresh game: the seed again, no catalogue
        state.ResumeTiming();
        game::QuestHelper::Init(3001);
        benchmark::DoNotOptimize(game::QuestHelper::Quests.data());
    }
    state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_GenerateQuests3000)->Unit(benchmark::kMillisecond);

} // namespace
