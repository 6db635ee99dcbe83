#pragma once
// The game started, quit and started again on one data folder, as a player does, against the
// real valkyn-server (or a proxy in front of it that fails or holds what it is told to).
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "engine/GameObject.h"
#include "engine/device/Device.h"
#include "engine/device/Preferences.h"
#include "game/misc/Session.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "tests/online/OnlineSupport.h"
#include "tests/support/GameHarness.h"

namespace valkyn::test {

using game::BackendHelper;
using game::SaveSystem;

// Between the game and the real server: passes every request on, unless told to answer a path
// with a 500 for the next few requests, or to hold a path's requests (they never reach the
// server; when let go they are answered 503).
class FaultyProxy {
public:
    explicit FaultyProxy(std::string upstream) : _upstream(std::move(upstream)) {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) { Forward(req, res); };
        _server.Post(R"(/.*)", handler);
        _server.Get(R"(/.*)", handler);
        _server.set_tcp_nodelay(true);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FaultyProxy() {
        BackendHelper::Disconnect();
        LetGo();
        _server.stop();
        if (_thread.joinable()) _thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }
    void FailNext(const std::string& path, int times) {
        std::lock_guard lock(_mutex);
        _fail[path] = times;
    }
    void Hold(const std::string& path) {
        std::lock_guard lock(_mutex);
        _held = path;
    }
    void LetGo() {
        std::lock_guard lock(_mutex);
        _held.clear();
        _released.notify_all();
    }
    int Held() const { return _heldCount; }
    int Failed() const { return _failedCount; }

private:
    void Forward(const httplib::Request& req, httplib::Response& res) {
        {
            std::unique_lock lock(_mutex);
            if (auto it = _fail.find(req.path); it != _fail.end() && it->second > 0) {
                --it->second;
                ++_failedCount;
                res.status = 500;
                res.set_content(R"({"error":"internal","message":"The database is gone."})", "application/json");
                return;
            }
            if (!_held.empty() && req.path == _held) {
                ++_heldCount;
                _released.wait(lock, [&] { return _held != req.path; });
                res.status = 503;
                res.set_content(R"({"error":"unavailable","message":"Try again."})", "application/json");
                return;
            }
        }
        httplib::Client upstream(_upstream);
        httplib::Headers headers;
        for (const char* name : {"Authorization", "Idempotency-Key"})
            if (req.has_header(name)) headers.emplace(name, req.get_header_value(name));
        const auto answer = req.method == "GET" ? upstream.Get(req.path, headers)
                                                : upstream.Post(req.path, headers, req.body, "application/json");
        if (!answer) {
            res.status = 502;
            return;
        }
        res.status = answer->status;
        res.set_content(answer->body, "application/json");
    }

    std::string _upstream;
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::mutex _mutex;
    std::condition_variable _released;
    std::map<std::string, int> _fail;
    std::string _held;
    std::atomic<int> _heldCount{0};
    std::atomic<int> _failedCount{0};
};

// The gold the server holds for this device's account, read through its API.
inline int64_t ServerGold(const std::string& url) {
    httplib::Client api(url);
    const auto login = api.Post("/v1/auth/custom", nlohmann::json{{"customId", engine::Device::DeviceId()}, {"createAccount", false}}.dump(),
                                "application/json");
    if (!login || login->status != 200) return -1;
    const httplib::Headers auth{{"Authorization", "Bearer " + nlohmann::json::parse(login->body)["sessionToken"].get<std::string>()}};
    const auto data = api.Post("/v1/scripts/getGeneralData", auth, "{}", "application/json");
    if (!data || data->status != 200) return -1;
    return nlohmann::json::parse(data->body)["functionResult"]["GoldCoins"].get<int64_t>();
}

inline int LocalGold() { return SaveSystem::CurrentGeneralSave ? SaveSystem::CurrentGeneralSave->GoldCoins : -1; }

// The game started as the window starts it, on the data folder given, against the URL given
// (empty: its own server could not start); every launch after the first is a relaunch.
class Launches {
public:
    explicit Launches(std::filesystem::path folder) : _folder(std::move(folder)) {}
    ~Launches() { Quit(); }

    // Starts the game and waits for its record; false when it never came.
    bool Start(const std::string& url) {
        Quit();
        engine::Device::SetDataFolder(_folder);
        game::Session::Begin();
        engine::Preferences::Reset();
        _loads = 0;
        BackendHelper::DataLoaded.Subscribe([this] { ++_loads; });
        BackendHelper::KeepReports = true;
        BackendHelper::SetServerUrl(url);
        SaveSystem::InitSaves();
        _helper = valkyn::test::MakeBackendHelper();
        return RunUntilAnswered(_h, [this] { return _loads > 0; });
    }
    // Until no call and no report waits.
    bool Settle() {
        return RunUntilAnswered(_h, [] { return BackendHelper::PendingCalls() == 0 && BackendHelper::ReportsWaiting() == 0; });
    }
    void Step(int frames) { _h.Step(frames); }
    // As the window closes.
    void Quit() {
        if (!_helper) return;
        BackendHelper::Disconnect();
        engine::Destroy(_helper->gameObject());
        _h.Step(1);
        _helper = nullptr;
    }
    GameHarness& Harness() { return _h; }

private:
    GameHarness _h;
    std::filesystem::path _folder;
    game::BackendHelper* _helper = nullptr;
    int _loads = 0;
};


} // namespace valkyn::test
