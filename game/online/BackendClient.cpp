#include "game/online/BackendClient.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>
#include <utility>

#include "engine/Log.h"

namespace game {

namespace {

BackendAnswer Failed(std::string why) {
    BackendAnswer a;
    a.Failure = std::move(why);
    return a;
}

// What the player may read of a failure; the library's own words are kept short.
std::string Describe(httplib::Error error) {
    switch (error) {
    case httplib::Error::Connection: return "Could not connect to the server.";
    case httplib::Error::ConnectionTimeout: return "The server did not take the connection in time.";
    case httplib::Error::Read: return "The server's answer did not arrive in time or was cut off.";
    case httplib::Error::Write: return "The request could not be sent to the server.";
    case httplib::Error::Canceled: return "The call was cut off.";
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLLoadingCerts:
    case httplib::Error::SSLServerVerification: return "The server's certificate could not be checked.";
    default: return "The server could not be reached.";
    }
}

// A token as the server writes them: printable ASCII without spaces, of sane length.
bool SaneToken(const nlohmann::json& v) {
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    return !s.empty() && s.size() <= 4096 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

} // namespace

std::optional<ServerAddress> ServerAddress::Parse(const std::string& url) {
    std::string rest;
    std::string scheme;
    if (url.rfind("http://", 0) == 0) {
        scheme = "http://";
    } else if (url.rfind("https://", 0) == 0) {
        scheme = "https://";
    } else {
        return std::nullopt;
    }
    rest = url.substr(scheme.size());
    if (rest.empty() || rest.size() > 2048) return std::nullopt;
    const size_t slash = rest.find('/');
    std::string hostPort = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "" : rest.substr(slash);
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (hostPort.empty()) return std::nullopt;
    // No user names, queries or fragments: an address, not a link.
    const auto bad = [](char c) { return c <= 0x20 || c >= 0x7f || c == '@' || c == '?' || c == '#' || c == '\\'; };
    if (std::any_of(hostPort.begin(), hostPort.end(), bad) || std::any_of(path.begin(), path.end(), bad))
        return std::nullopt;
    // "[v6]:port", "host:port" or a host alone.
    std::string port;
    if (hostPort.front() == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string::npos || close == 1) return std::nullopt;
        const std::string after = hostPort.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else if (const size_t colon = hostPort.find(':'); colon != std::string::npos) {
        if (colon == 0) return std::nullopt;
        port = hostPort.substr(colon + 1);
        if (port.empty()) return std::nullopt;
    }
    if (!port.empty() && (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
                          std::stoi(port) < 1 || std::stoi(port) > 65535))
        return std::nullopt;
    return ServerAddress{scheme + hostPort, path};
}

BackendClient::BackendClient(std::string url) : _url(std::move(url)), _address(ServerAddress::Parse(_url)) {}

BackendClient::~BackendClient() { Stop(); }

void BackendClient::Send(Call call, Handler handler) {
    Job job;
    job.Request = std::move(call);
    job.OnAnswer = std::move(handler);
    // With nowhere to send it, the call fails at once, without a thread.
    if (!_address) {
        const BackendAnswer failed =
            Failed(_url.empty() ? "No server is configured." : "The server's address is not an http or https URL.");
        if (job.Request.OnWorker) job.Request.OnWorker(failed);
        if (job.OnAnswer) {
            std::lock_guard lock(_mutex);
            if (_stopping) return;
            ++_pending;
            _done.push_back({failed, std::move(job.OnAnswer), {}});
        }
        return;
    }
    Enqueue(std::move(job));
}

void BackendClient::Post(std::function<void()> work, std::function<void()> then) {
    Job job;
    job.Work = std::move(work);
    job.Then = std::move(then);
    Enqueue(std::move(job));
}

void BackendClient::Enqueue(Job job) {
    std::function<void(const BackendAnswer&)> notSent;
    {
        std::lock_guard lock(_mutex);
        if (_stopping || _jobs.size() >= MAX_QUEUED) {
            notSent = std::move(job.Request.OnWorker);
            // The worker is stuck behind a silent server; the newest calls give way.
            if (!_stopping && (job.OnAnswer || job.Then)) {
                ++_pending;
                _done.push_back({Failed("Too many calls are waiting for the server."), std::move(job.OnAnswer), std::move(job.Then)});
            }
        } else {
            ++_pending;
            _jobs.push_back(std::move(job));
            if (!_worker.joinable()) _worker = std::thread([this] { WorkerLoop(); });
        }
    }
    if (notSent) {
        notSent(Failed("The call was not sent."));
        return;
    }
    _wake.notify_one();
}

size_t BackendClient::RunAnswers() {
    std::deque<Done> ready;
    {
        std::lock_guard lock(_mutex);
        ready.swap(_done);
    }
    size_t ran = 0;
    for (Done& d : ready) {
        {
            // A handler may have stopped the client (the player left, the server changed).
            std::lock_guard lock(_mutex);
            if (_stopping) break;
        }
        try {
            if (d.OnAnswer) d.OnAnswer(d.Answer);
            if (d.Then) d.Then();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("Something failed while handling the server's answer. Error: ") + e.what());
        }
        ++ran;
        std::lock_guard lock(_mutex);
        if (_stopping) break;
        --_pending;
    }
    return ran;
}

bool BackendClient::HasSession() const {
    std::lock_guard lock(_mutex);
    return !_sessionToken.empty();
}

void BackendClient::ForgetSession() {
    std::lock_guard lock(_mutex);
    _sessionToken.clear();
    _refreshToken.clear();
}

void BackendClient::Stop() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        dropped.swap(_jobs);
    }
    for (Job& job : dropped)
        if (job.Request.OnWorker) job.Request.OnWorker(Failed("The call was cut off."));
    _wake.notify_all();
    if (_worker.joinable()) {
        // A call under way is cut off; the worker may be between two calls, so keep cutting
        // until it has seen the stop.
        for (;;) {
            {
                std::lock_guard http(_httpMutex);
                if (_http) _http->stop();
            }
            std::unique_lock lock(_mutex);
            if (_workerFinished.wait_for(lock, std::chrono::milliseconds(20), [this] { return _workerDone; })) break;
        }
        _worker.join();
    }
    std::lock_guard lock(_mutex);
    _done.clear();
    _pending = 0;
}

std::string BackendClient::NewIdempotencyKey() {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof ALPHABET - 2);
    std::string key(32, ' ');
    for (char& c : key) c = ALPHABET[pick(random)];
    return key;
}

void BackendClient::WorkerLoop() {
    if (_address) {
        std::lock_guard http(_httpMutex);
        _http = std::make_unique<httplib::Client>(_address->SchemeHostPort);
        _http->set_connection_timeout(CONNECT_TIMEOUT);
        _http->set_read_timeout(READ_TIMEOUT);
        _http->set_write_timeout(READ_TIMEOUT);
        _http->set_keep_alive(true);
        // A request's head and body go out in two writes; neither waits for an acknowledgement.
        _http->set_tcp_nodelay(true);
        _http->set_follow_location(false);
    }
    for (;;) {
        Job job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_stopping) break;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        BackendAnswer answer;
        if (job.Work) {
            try {
                job.Work();
            } catch (...) {
                // The work reports its own failures through what it leaves for `then`.
            }
        } else if (job.Request.Chain != 0 && job.Request.Chain == _brokenChain) {
            answer = Failed("An earlier call of its kind was not answered.");
        } else {
            answer = Perform(job.Request);
            if (job.Request.Chain != 0 && answer.WorthRetrying()) _brokenChain = job.Request.Chain;
        }
        if (job.Request.OnWorker) {
            try {
                job.Request.OnWorker(answer);
            } catch (const std::exception& e) {
                engine::Log::Error(std::string("Something failed while keeping the server's answer. Error: ") + e.what());
            }
        }
        std::lock_guard lock(_mutex);
        if (_stopping) break;
        if (job.OnAnswer || job.Then) {
            _done.push_back({std::move(answer), std::move(job.OnAnswer), std::move(job.Then)});
        } else {
            --_pending;
        }
    }
    std::lock_guard lock(_mutex);
    _workerDone = true;
    _workerFinished.notify_all();
}

BackendAnswer BackendClient::Perform(const Call& call) {
    std::string token;
    if (call.Auth == Access::Session) {
        {
            std::lock_guard lock(_mutex);
            token = _sessionToken;
        }
        if (token.empty()) return Failed("Not logged in.");
    }
    BackendAnswer answer = Exchange(call, token);
    if (call.Auth == Access::Session && answer.Failure.empty() && answer.Status == 401 && Refresh()) {
        std::lock_guard lock(_mutex);
        token = _sessionToken;
    } else {
        if (call.Auth == Access::Login && answer.Ok() && !KeepTokens(answer))
            return Failed("The server's login answer could not be read.");
        return answer;
    }
    return Exchange(call, token);
}

BackendAnswer BackendClient::Exchange(const Call& call, const std::string& token) {
    if (!_http || !_http->is_valid()) return Failed("The server's address is not an http or https URL.");
    {
        std::lock_guard lock(_mutex);
        if (_stopping) return Failed("The call was cut off.");
    }
    httplib::Request req;
    req.method = call.Method;
    req.path = _address->PathPrefix + call.Path;
    req.set_header("Accept", "application/json");
    if (!token.empty()) req.set_header("Authorization", "Bearer " + token);
    if (!call.IdempotencyKey.empty()) req.set_header("Idempotency-Key", call.IdempotencyKey);
    if (!call.Body.empty() || call.Method == "POST") {
        req.body = call.Body;
        req.set_header("Content-Type", "application/json");
    }
    std::string body;
    bool tooLong = false;
    req.content_receiver = [&body, &tooLong](const char* data, size_t length, uint64_t, uint64_t) {
        if (body.size() + length > MAX_BODY) {
            tooLong = true;
            return false;
        }
        body.append(data, length);
        return true;
    };
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    const bool sent = _http->send(req, res, error);
    if (tooLong) return Failed("The server's answer was too long.");
    if (!sent || error != httplib::Error::Success) return Failed(Describe(error));
    BackendAnswer answer;
    answer.Status = res.status;
    answer.Body = std::move(body);
    return answer;
}

bool BackendClient::Refresh() {
    std::string refresh;
    {
        std::lock_guard lock(_mutex);
        refresh = _refreshToken;
    }
    if (refresh.empty()) return false;
    Call call;
    call.Path = "/v1/auth/refresh";
    call.Body = nlohmann::json{{"refreshToken", refresh}}.dump();
    call.Auth = Access::Login;
    BackendAnswer answer = Exchange(call, "");
    if (answer.Ok() && KeepTokens(answer)) return true;
    // The session is over; later calls fail at once until the next login.
    ForgetSession();
    return false;
}

bool BackendClient::KeepTokens(BackendAnswer& answer) {
    const nlohmann::json parsed = nlohmann::json::parse(answer.Body, nullptr, false);
    if (!parsed.is_object()) return false;
    const auto session = parsed.find("sessionToken");
    const auto refresh = parsed.find("refreshToken");
    if (session == parsed.end() || refresh == parsed.end() || !SaneToken(*session) || !SaneToken(*refresh)) return false;
    {
        std::lock_guard lock(_mutex);
        _sessionToken = session->get<std::string>();
        _refreshToken = refresh->get<std::string>();
    }
    // The main thread gets what it may show, never a token.
    nlohmann::json kept = nlohmann::json::object();
    for (const char* key : {"accountId", "newlyCreated"})
        if (const auto it = parsed.find(key); it != parsed.end() && (it->is_number_integer() || it->is_boolean())) kept[key] = *it;
    answer.Body = kept.dump();
    return true;
}

} // namespace game
