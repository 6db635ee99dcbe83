// What the game's window costs while the player does nothing: the executable started as its own
// process on the display (Xvfb under scripts/bench: Mesa's software renderer), left on the main
// menu or on a hero's turn that waits for a tap, its CPU time (every thread) read from /proc over
// a few seconds of wall time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/device/FileIO.h"
#include "game/models/SaveFormat.h"
#include "game/models/SaveJson.h"

// POSIX leaves it to the program to declare environ. Start copies it so that the game inherits
// DISPLAY and the rest of this process's settings.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// /proc counts CPU time in clock ticks. At 100 ticks a second one tick is 0.01 s, under 0.2 % of
// this window, so rounding hardly shows.
constexpr double MEASURE_SECONDS = 6.0;
constexpr double SETTLE_SECONDS = 3.0;

// The JSON is turned into a typed record first, and the visit reads FILE_NAME from whichever
// record type the variant holds, so each kind of save lands under its own name. The folder must
// exist already.
void WriteSave(const fs::path& folder, const std::string& json) {
    const game::SaveRecord record = game::SaveJson::FromJson(json);
    const std::string name = std::visit([](const auto& r) { return std::string(std::decay_t<decltype(r)>::FILE_NAME); }, record);
    engine::WriteFileAtomic(folder / name, game::SaveFormat::Encode(record), false);
}

// Gives the child's pid, or -1 when the spawn fails. The caller must wait for the child. args[0]
// has to be a path, since posix_spawn does not search PATH.
pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // No sound device and no server: the window alone is measured.
    env.insert(env.end(), {"SDL_AUDIODRIVER=dummy", "VALKYN_SERVER_URL=http://127.0.0.1:9"});
    // These arrays only borrow the strings of args and env, so they are filled once env is
    // complete: a later insertion could move the strings. Both must end with a null pointer.
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// CPU seconds the process has used, all its threads, user and system.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    // The process name stands in brackets and may itself hold spaces or brackets, so the fields
    // are counted from the last ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    // After the name: state, then fields 4 to 13, then utime and stime.
    for (int i = 0; i < 11; ++i) fields >> skip;
    long long user = 0, system = 0;
    fields >> user >> system;
    // utime and stime are in clock ticks: 150 ticks at 100 a second give 1.5 s.
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Parsing runs with exceptions off, so a file that is missing, empty or cut short gives an empty
// object, which ready() takes as "not yet".
nlohmann::json ReadState(const fs::path& file) {
    std::ifstream in(file);
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    return j.is_discarded() ? nlohmann::json::object() : j;
}

// The work happens in another process while this one sleeps, so the benchmark library's own CPU
// clock would show almost nothing. The cost is therefore worked out from /proc and reported as
// counters.
void Idle(benchmark::State& state, const std::string& scene, bool heroTurn) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no display (run under xvfb-run or a desktop)");
        return;
    }
    const fs::path data = fs::temp_directory_path() / ("valkyn-idle-bench-" + std::to_string(::getpid()) + "-" + scene);
    fs::remove_all(data);
    fs::create_directories(data);
    WriteSave(data, R"({"$type": "Assets.Scripts.Models.SettingsSave", "ShownRuneTutorial": true, "ShownWelcomeMessage": true,)"
                    R"( "Audio": false, "Music": false, "Vibrate": false})");
    if (heroTurn)
        WriteSave(data, R"({"$type": "PlayerSave", "Started": true, "Level": 4, "TurnsThisGame": 1, "MaxHealth": 3,)"
                        R"( "CurrentHealth": 3, "MaxMana": 2, "CurrentMana": 2, "AppliedClassAbilities": true,)"
                        R"( "HexInfos": [{"$type": "HexInfo", "HexId": 5, "HexInfoType": 4},)"
                        R"( {"$type": "HexInfo", "HexId": 60, "HexInfoType": 1, "EnemyType": 0},)"
                        R"( {"$type": "HexInfo", "HexId": 70, "HexInfoType": 1, "EnemyType": 1}]})");
    const fs::path stateFile = data / "state.json";
    const pid_t pid = Start({VALKYN_APP, "--data", data.string(), "--scene", scene, "--state-file", stateFile.string()});
    if (pid < 0) {
        state.SkipWithError("the game could not be started");
        return;
    }
    auto ready = [&] {
        const nlohmann::json s = ReadState(stateFile);
        if (s.empty() || s["scene"] != scene || s["loading"] == true) return false;
        return !heroTurn || (s["state"] == "PlayerTurn" && s["board"] == true);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Asked once more because the loop ends either way, on success or at the deadline.
    if (!ready()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        state.SkipWithError("the game did not reach the scene within 60 s");
        return;
    }
    // The scene's opening fades and the first frames are over.
    std::this_thread::sleep_for(std::chrono::duration<double>(SETTLE_SECONDS));
    double cpu = 0, wall = 0;
    long long drawn = 0;
    for (auto _ : state) {
        // "drawn" is read as a running total, so the frames of this window are the difference of
        // two readings.
        const long long drawnBefore = ReadState(stateFile).value("drawn", 0LL);
        const double before = CpuSeconds(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(MEASURE_SECONDS));
        const double after = CpuSeconds(pid);
        // A sleep may last longer than asked, so the time that really passed is the divisor.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        cpu += after - before;
        wall += seconds;
        drawn += ReadState(stateFile).value("drawn", 0LL) - drawnBefore;
    }
    kill(pid, SIGTERM);
    int status = 0;
    // Waiting for the game to end comes before its data folder is removed.
    waitpid(pid, &status, 0);
    fs::remove_all(data);
    // 100 % is one full core: 0.3 s of CPU over 6 s gives 5 %, and several busy threads can pass
    // 100 %.
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
    state.counters["frames_drawn_per_s"] = wall > 0 ? static_cast<double>(drawn) / wall : 0.0;
}

void BM_IdleMainMenuWindow(benchmark::State& state) { Idle(state, "MainMenu", false); }
// One iteration is one full window. Left to choose, the library could repeat the long sleep.
BENCHMARK(BM_IdleMainMenuWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_IdleHeroTurnWindow(benchmark::State& state) { Idle(state, "GameScene", true); }
BENCHMARK(BM_IdleHeroTurnWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
