// Greedy-bot runs of the endless run, headless at the default frame step, in one process: how
// many hero turn cycles a core plays per second (the whole game: input, turn, monsters, clips,
// tweens, saves), the figure that bounds balance work over thousands of runs.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/Log.h"
#include "tools/ScratchFolder.h"
#include "tools/SimRun.h"
#include "tools/SimTool.h"

namespace {

tools::SimResult PlayGreedy(int run) {
    tools::SimOptions options;
    options.policy = tools::SimPolicy::Greedy;
    options.seed = 2026;
    // Where the sim keeps its saves: the game's save code runs at every hero turn, on a memory
    // file system when there is one.
    tools::ScratchFolder folder("valkyn-bench-sim", tools::ScratchFolder::Place::Memory);
    tools::SimRun sim(tools::SimRunSettings(options, run), folder.path());
    return sim.Play();
}

void BM_SimGreedy(benchmark::State& state) {
    engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
    // The first scene of a process builds its templates and sounds once.
    PlayGreedy(-1);
    int run = 0;
    int64_t cycles = 0;
    double simSeconds = 0.0;
    int64_t levels = 0;
    for (auto _ : state) {
        const tools::SimResult r = PlayGreedy(run++);
        cycles += r.turnCycles;
        simSeconds += r.simSeconds;
        levels += r.level;
    }
    state.counters["turnCyclesPerSecond"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
    state.counters["simSecondsPerSecond"] = benchmark::Counter(simSeconds, benchmark::Counter::kIsRate);
    state.counters["meanLevel"] = static_cast<double>(levels) / static_cast<double>(run);
    engine::Log::SetSink(nullptr);
}

} // namespace

BENCHMARK(BM_SimGreedy)->Unit(benchmark::kMillisecond)->MinTime(3.0);
