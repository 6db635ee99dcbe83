#pragma once
// What the backend client's tests stand on: a server of the test's own on loopback that answers
// as valkyn-server does or misbehaves as told, the real valkyn-server as a process, and the
// backend helper made as the window makes it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/GameObject.h"
#include "engine/device/Device.h"
#include "game/online/BackendHelper.h"
#include "tests/support/AppProcess.h"
#include "tests/support/Harness.h"
#include "tests/support/TempFolder.h"

namespace valkyn::test {

struct SeenRequest {
    std::string Method;
    std::string Path;
    std::string Body;
    std::string Authorization;
    std::string IdempotencyKey;
};

enum class Misbehaviour {
    None,
    // 500 with an error body.
    ServerError,
    // 403: the server will not serve this client.
    Refuse,
    // 200 with a body that is not JSON.
    Garbage,
    // Says nothing for 30 s, then answers.
    AnswerAfter30s,
    // Starts the answer and closes the connection half way.
    DropMidAnswer,
    // Session tokens of the first login are refused once; the refresh gives good ones.
    ExpireFirstSession,
    // As above, and the refresh is refused too.
    ExpireEverything,
};

// A server of the test's own: answers as valkyn-server does (logins, scripts, events, purchases)
// unless told to misbehave on a path, and keeps every request it saw.
class TestServer {
public:
    TestServer() {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); };
        _server.Post(R"(/.*)", handler);
        _server.Get(R"(/.*)", handler);
        // As valkyn-server does: no answer waits for a delayed acknowledgement.
        _server.set_tcp_nodelay(true);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // Bound already: connections wait in the backlog until the loop takes them.
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestServer() {
        // The game's connection would keep one of our workers waiting for its next request.
        game::BackendHelper::Disconnect();
        ReleaseSlowAnswers();
        _server.stop();
        if (_thread.joinable()) _thread.join();
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }

    // The record "getGeneralData" answers with (the functionResult, as JSON text).
    void SetRecord(std::string record) {
        std::lock_guard lock(_mutex);
        _record = std::move(record);
    }
    // Requests whose path contains `pathPart` (empty: every request) get this.
    void Misbehave(Misbehaviour m, std::string pathPart = "") {
        std::lock_guard lock(_mutex);
        _faults[std::move(pathPart)] = m;
    }
    void ReleaseSlowAnswers() {
        std::lock_guard lock(_mutex);
        _released = true;
        _release.notify_all();
    }

    std::vector<SeenRequest> Requests() const {
        std::lock_guard lock(_mutex);
        return _seen;
    }
    std::vector<SeenRequest> RequestsTo(const std::string& path) const {
        std::vector<SeenRequest> out;
        for (const SeenRequest& r : Requests())
            if (r.Path == path) out.push_back(r);
        return out;
    }
    // The paths seen, in order.
    std::vector<std::string> Paths() const {
        std::vector<std::string> out;
        for (const SeenRequest& r : Requests()) out.push_back(r.Path);
        return out;
    }

private:
    Misbehaviour FaultFor(const std::string& path) const {
        Misbehaviour found = Misbehaviour::None;
        for (const auto& [part, m] : _faults)
            if (path.find(part) != std::string::npos) found = m;
        return found;
    }

    void Answer(const httplib::Request& req, httplib::Response& res) {
        Misbehaviour fault;
        std::string record;
        {
            std::lock_guard lock(_mutex);
            _seen.push_back({req.method, req.path, req.body, req.get_header_value("Authorization"),
                             req.get_header_value("Idempotency-Key")});
            fault = FaultFor(req.path);
            record = _record;
        }
        switch (fault) {
        case Misbehaviour::ServerError:
            res.status = 500;
            res.set_content(R"({"error":"internal","message":"The database is gone."})", "application/json");
            return;
        case Misbehaviour::Refuse:
            res.status = 403;
            res.set_content(R"({"error":"forbidden","message":"Not for you."})", "application/json");
            return;
        case Misbehaviour::Garbage:
            res.status = 200;
            res.set_content("<html>{\"functionResult\": [[[", "application/json");
            return;
        case Misbehaviour::AnswerAfter30s: {
            std::unique_lock lock(_mutex);
            _release.wait_for(lock, std::chrono::seconds(30), [this] { return _released; });
            break;
        }
        case Misbehaviour::DropMidAnswer: {
            auto half = std::make_shared<std::string>(R"({"functionName":"getGeneralData","functionResult":{"GoldCoins")");
            res.status = 200;
            res.set_content_provider(1000, "application/json", [half](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0) sink.write(half->data(), half->size());
                // Returning false closes the connection with the answer unfinished.
                return offset == 0;
            });
            return;
        }
        default: break;
        }
        const bool expiring = fault == Misbehaviour::ExpireFirstSession || fault == Misbehaviour::ExpireEverything;
        if (req.path.rfind("/v1/auth/", 0) == 0) {
            const bool refresh = req.path == "/v1/auth/refresh";
            if (refresh && fault == Misbehaviour::ExpireEverything) {
                res.status = 401;
                res.set_content(R"({"error":"unauthorized","message":"The session is over."})", "application/json");
                return;
            }
            nlohmann::json tokens = {{"accountId", 1},
                                     {"sessionToken", refresh ? "v1.second" : "v1.first"},
                                     {"expiresIn", 900},
                                     {"refreshToken", refresh ? "refresh-2" : "refresh-1"},
                                     {"newlyCreated", true}};
            res.set_content(tokens.dump(), "application/json");
            return;
        }
        if (expiring && req.get_header_value("Authorization") == "Bearer v1.first") {
            res.status = 401;
            res.set_content(R"({"error":"unauthorized","message":"The session token has expired."})", "application/json");
            return;
        }
        if (req.path.rfind("/v1/scripts/", 0) == 0) {
            const std::string name = req.path.substr(12);
            std::string result = "null";
            if (name == "getGeneralData") result = record;
            if (name == "getStatistics") result = R"({"GlobalKills":1234,"PlayerKills":56})";
            res.set_content(R"({"functionName":")" + name + R"(","functionResult":)" + result + "}", "application/json");
            return;
        }
        if (req.path == "/v1/events") {
            res.set_content(R"({"eventId":1})", "application/json");
            return;
        }
        if (req.path == "/v1/purchase") {
            const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
            nlohmann::json answer = {{"itemId", body.is_object() ? body.value("itemId", "") : ""}, {"GC", 0}};
            res.set_content(answer.dump(), "application/json");
            return;
        }
        res.status = 404;
        res.set_content(R"({"error":"not_found","message":"No such thing."})", "application/json");
    }

    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::condition_variable _release;
    bool _released = false;
    std::string _record = R"({"CompletedQuests":[],"CompletedTutorials":[],"DailyQuestStreak":0,"LastDailyId":0,"QuestAmount":457,"GoldCoins":0,"Characters":[]})";
    std::map<std::string, Misbehaviour> _faults;
    std::vector<SeenRequest> _seen;
};

// A loopback port that nobody listens on: bound for a moment to learn a free number, then
// closed without ever listening, so a connection there is refused.
inline std::string ClosedPortUrl() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) ::close(fd);
    return "http://127.0.0.1:" + std::to_string(port);
}

// valkyn-server as a process of its own, on a free port, with its data in a folder of the test.
class ValkynServerProcess {
public:
    ValkynServerProcess() : _data("valkyn-online-server") {
        _log = (_data.path() / "server.log").string();
        _pid = Spawn({VALKYN_SERVER, "--listen", "127.0.0.1:0", "--data", (_data.path() / "data").string()}, {}, _log);
        for (int i = 0; i < 1500 && _pid > 0 && _url.empty(); ++i) {
            std::ifstream in(_log);
            std::string line;
            while (std::getline(in, line)) {
                const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
                if (entry.is_object() && entry.value("event", "") == "listening")
                    _url = entry.value("scheme", "http") + "://" + entry.value("address", "");
            }
            if (_url.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~ValkynServerProcess() {
        // The game's open connection would hold the server's graceful stop.
        game::BackendHelper::Disconnect();
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            Wait(_pid, 20);
        }
    }
    ValkynServerProcess(const ValkynServerProcess&) = delete;
    ValkynServerProcess& operator=(const ValkynServerProcess&) = delete;

    const std::string& Url() const { return _url; }
    std::filesystem::path Database() const { return _data.path() / "data" / "valkyn.db"; }

private:
    TempFolder _data;
    std::string _log;
    pid_t _pid = -1;
    std::string _url;
};

// The helper as the window makes it: on an object that lives across every scene.
inline game::BackendHelper* MakeBackendHelper() {
    engine::GameObject* holder = engine::GameObject::Create("BackendHelper");
    auto* helper = holder->AddComponent<game::BackendHelper>();
    engine::DontDestroyOnLoad(holder);
    return helper;
}

// Steps frames, a millisecond apart, until the predicate holds: the server answers in its own
// time, so a frame count alone says nothing. Gives up (and fails the test) after the cap,
// which only keeps a broken build from hanging.
inline bool RunUntilAnswered(Harness& h, const std::function<bool()>& predicate, int capSeconds = 60,
                             int* framesStepped = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(capSeconds);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "not answered within " << capSeconds << " s; " << game::BackendHelper::PendingCalls()
                          << " calls pending";
            return false;
        }
        h.Step(1);
        if (framesStepped) ++*framesStepped;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline nlohmann::json BodyOf(const SeenRequest& r) { return nlohmann::json::parse(r.Body, nullptr, false); }

} // namespace valkyn::test
