// The save files: encoding and decoding the run in progress and a quest run (the reference
// formatter takes about 150 us for each on this machine; goal: under 5 us each), and the whole
// atomic save of a run record with and without waiting for the disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "engine/device/Device.h"
#include "game/models/SaveFormat.h"
#include "game/models/SaveSystem.h"
#include "tests/models/SampleSaves.h"

namespace {

void Encode(benchmark::State& state, const game::PlayerSave& record) {
    std::string out;
    for (auto _ : state) {
        game::SaveFormat::Encode(record, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}

void Decode(benchmark::State& state, const game::PlayerSave& record) {
    const std::string bytes = game::SaveFormat::Encode(record);
    for (auto _ : state) {
        game::PlayerSave back = game::SaveFormat::Decode<game::PlayerSave>(bytes);
        benchmark::DoNotOptimize(back.Level);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_EncodeRunSave(benchmark::State& state) {
    Encode(state, valkyn::test::RunSave());
}
void BM_DecodeRunSave(benchmark::State& state) {
    Decode(state, valkyn::test::RunSave());
}
void BM_EncodeQuestRunSave(benchmark::State& state) {
    Encode(state, valkyn::test::QuestRunSave());
}
void BM_DecodeQuestRunSave(benchmark::State& state) {
    Decode(state, valkyn::test::QuestRunSave());
}
BENCHMARK(BM_EncodeRunSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeRunSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeQuestRunSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeQuestRunSave)->Unit(benchmark::kMicrosecond);

// Encode, temporary file, (sync,) rename, (folder sync), as the game does at every hero turn.
void BM_SaveRunAtomic(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("valkyn-savebench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    engine::Device::SetDataFolder(dir);
    game::SaveSystem::SyncWrites = state.range(0) != 0;
    const game::PlayerSave record = valkyn::test::RunSave();
    for (auto _ : state) {
        if (!game::SaveSystem::Save(record)) state.SkipWithError("save failed");
    }
    game::SaveSystem::SyncWrites = true;
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveRunAtomic)->ArgName("sync")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
