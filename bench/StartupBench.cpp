// What a headless tool pays before its first line of output: `valkyn board --json` run as its
// own process, start to exit (loading, the engine, the board, the sound bank's names).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "game/content/audio/SoundBank.h"

extern char** environ;

namespace {

// The exit status, or -1 when the program could not run.
int RunQuietly(std::vector<const char*> args) {
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, args[0], &actions, nullptr, const_cast<char* const*>(args.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_BoardToolProcess(benchmark::State& state) {
    for (auto _ : state) {
        if (RunQuietly({VALKYN_APP, "board", "--json"}) != 0) {
            state.SkipWithError("valkyn board --json failed");
            return;
        }
    }
}
BENCHMARK(BM_BoardToolProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NameAllSounds(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(game::SoundBank::DeferAll());
}
BENCHMARK(BM_NameAllSounds)->Unit(benchmark::kMicrosecond);

} // namespace
