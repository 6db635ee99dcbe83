// The frames of a scene with the backend helper while its calls wait on a server that answers
// only after 30 s: the worker thread waits, the frames must not.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/device/Device.h"
#include "engine/device/Preferences.h"
#include "game/misc/Session.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"

namespace {

// Takes every request and holds it for 30 s, or until told to let go.
class SilentServer {
public:
    // Binding comes before the thread starts, so the port the system picked is known by then. The
    // constructor returns only once the server is running, so Url() can be used at once.
    SilentServer() {
        // The predicate makes the wait end only on release or after the full 30 s, and lets a
        // request that arrives after the release pass straight through. Either way the answer is
        // 503.
        _server.Post(R"(/.*)", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(_mutex);
            _release.wait_for(lock, std::chrono::seconds(30), [this] { return _released; });
            res.status = 503;
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The flag is set under the lock and the waiters woken before the server stops. Otherwise the
    // join could last until the held requests had run out their 30 s.
    ~SilentServer() {
        {
            std::lock_guard lock(_mutex);
            _released = true;
        }
        _release.notify_all();
        _server.stop();
        _thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::mutex _mutex;
    std::condition_variable _release;
    bool _released = false;
};

void BM_FrameWhileCallPending(benchmark::State& state) {
    engine::Log::SetEnabled(false);
    // The process id keeps two runs at the same time out of each other's folder.
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("valkyn-bench-backend-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    {
        // Declared before the engine, so it outlives it; both are gone before the folder is
        // removed below.
        SilentServer server;
        engine::Engine engine;
        engine::Device::SetDataFolder(data);
        engine::Preferences::Reset();
        game::Session::Begin();
        game::SaveSystem::SyncWrites = false;
        game::SaveSystem::InitSaves();
        game::BackendHelper::SetServerUrl(server.Url());
        engine::GameObject* holder = engine::GameObject::Create("BackendHelper");
        holder->AddComponent<game::BackendHelper>();
        // The login goes out in the helper's first frame; the reports queue behind it.
        engine.Frame();
        for (int i = 0; i < 20; ++i) {
            game::BackendHelper::AddKills(3);
            game::BackendHelper::TriggerEvent(game::PlayerEvents::StartedGame, "restarted", true);
        }
        double worst = 0;
        // Lowered after each frame, so a queue that empties even once during the measurement shows
        // up as 0.
        int leastPending = game::BackendHelper::PendingCalls();
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            engine.Frame();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The mean would hide a single stall: one frame of 50 ms among 10,000 adds only 5
            // microseconds to it.
            worst = std::max(worst, seconds);
            leastPending = std::min(leastPending, game::BackendHelper::PendingCalls());
        }
        // With nothing pending the frames no longer run beside a waiting call, so the timing would
        // not show what is being measured.
        if (leastPending == 0) state.SkipWithError("the calls were answered during the measurement");
        state.counters["worst_ms"] = worst * 1e3;
        state.counters["pending"] = leastPending;
        // Done while the engine and the server still exist, before the block ends.
        game::BackendHelper::Disconnect();
    }
    game::Session::Begin();
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    engine::Log::SetEnabled(true);
}
// Two seconds gathers many frames yet stays far below the 30 s hold, so the first call should
// still be waiting at the end.
BENCHMARK(BM_FrameWhileCallPending)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
