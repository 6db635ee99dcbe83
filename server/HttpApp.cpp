/*
 * Connects the routes, rate limits, metrics and log to the HTTP server through four handlers.
 * Screen runs on an event loop and refuses what it can judge from the headers alone; PoolOf then
 * picks the workers, and Handle, on one of them, finds the route, authenticates and calls the
 * route's function. Unreadable words the errors for requests the parser gave up on. All three ways
 * to an answer end in Finish, which records the metrics and the log line. Log lines are collected
 * in memory and written by one background thread.
 */
#include "server/HttpApp.h"

#include <sched.h>
#include <strings.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "server/Http.h"

namespace vserver {
namespace {

// Holds for every path but /v1/clips, which gets CLIP_LIMIT; Screen compares the declared length
// with one or the other.
constexpr size_t BODY_LIMIT = 64 * 1024;
constexpr size_t CLIP_LIMIT = 16 * 1024 * 1024;

// Guards the log writer's pending text and its two flags; it is not held during the write itself.
std::mutex g_logMutex;

HttpResponse ErrorAnswer(const ApiError& e, bool close) {
    HttpResponse res;
    SendError(res, e);
    res.Close = close;
    return res;
}

// A Range the server could not read is refused; a readable one is answered whole, which a client
// that asks for part of an answer must accept.
bool RangeReadable(const std::string& range) {
    // Checks the form and not whether the numbers make sense. "bytes=0-99, 200-" and "bytes=-500"
    // pass; "bytes=5" has no dash, "bytes=-" no number, and a second dash fails the digit test.
    if (range.rfind("bytes=", 0) != 0) return false;
    std::string_view rest = std::string_view(range).substr(6);
    if (rest.empty()) return false;
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view part = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        const size_t dash = part.find('-');
        if (dash == std::string_view::npos || part.size() == 1) return false;
        for (size_t i = 0; i < part.size(); ++i)
            if (i != dash && !std::isdigit(static_cast<unsigned char>(part[i]))) return false;
    }
    return true;
}

// Counts the cores this process may run on, which can be fewer than the machine has. If the system
// does not say, the answer is 1.
int Cores() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    int n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    return std::max(1, n);
}

int EventLoops(const Config& c) { return c.Threads > 0 ? c.Threads : Cores(); }

} // namespace

namespace {
// Lines are written by a thread of their own, so a worker never waits on the log's output (a
// slow pipe or journal) while it holds a lock other workers want.
class LogWriter {
public:
    LogWriter() : _thread([this] { Run(); }) {}
    // Lines still pending are written before the join returns, because Run leaves only when there
    // is no text left.
    ~LogWriter() {
        {
            std::lock_guard lock(g_logMutex);
            _stopping = true;
        }
        _wake.notify_one();
        _thread.join();
    }
    // Only the line that ends an empty state wakes the writer. If text was already pending, the
    // writer has been woken or will find it when it takes the lock again.
    void Push(std::string line) {
        bool first = false;
        {
            std::lock_guard lock(g_logMutex);
            first = _pending.empty();
            _pending += line;
            _pending += '\n';
        }
        if (first) _wake.notify_one();
    }
    void Flush() {
        std::unique_lock lock(g_logMutex);
        // Both conditions are needed: the pending text is already empty while the writer is still
        // putting out the batch it took.
        _drained.wait(lock, [&] { return _pending.empty() && !_writing; });
    }

private:
    void Run() {
        std::unique_lock lock(g_logMutex);
        for (;;) {
            _wake.wait(lock, [&] { return _stopping || !_pending.empty(); });
            if (_pending.empty() && _stopping) return;
            std::string out;
            // Takes all waiting lines in one swap, so a burst becomes a single write and the lock
            // is free again at once.
            out.swap(_pending);
            _writing = true;
            lock.unlock();
            std::fwrite(out.data(), 1, out.size(), stderr);
            std::fflush(stderr);
            lock.lock();
            // Cleared under the lock again, so that Flush cannot see the batch as finished before
            // it was flushed.
            _writing = false;
            _drained.notify_all();
        }
    }

    std::string _pending;
    bool _stopping = false, _writing = false;
    std::condition_variable _wake, _drained;
    // Declared last, so that the text, flags and conditions exist before Run starts to use them.
    std::thread _thread;
};

// Made at the first log line or flush, and destroyed at normal exit, which writes out what is
// left.
LogWriter& Writer() {
    static LogWriter w;
    return w;
}
} // namespace

// Invalid UTF-8, which a decoded path may contain, would make dump throw; it is replaced instead.
// The indent of -1 keeps the record on one line.
void LogLine(const json& line) { Writer().Push(line.dump(-1, ' ', false, json::error_handler_t::replace)); }

void FlushLog() { Writer().Flush(); }

// The password workers and the 32 logins that may wait for them (beyond, 429): the rest of a
// login waits on the hashing in one of these, never in a request worker.
int SlowWorkers(const Config& c) { return c.HashWorkers + 32; }

// An explicit Gate wins, then the size of the database pool when a database URL is set. Otherwise
// four cores, for example, give twelve workers.
int RequestWorkers(const Config& c) {
    if (c.Gate > 0) return c.Gate;
    if (!c.DatabaseUrl.empty()) return c.DbPool;
    // A few a core: a worker waiting on SQLite's file or on its turn at the loop leaves the core
    // to another rather than idle (measured best at two to three on one core).
    return 3 * Cores();
}

HttpApp::HttpApp(const Config& config, Service& service, const Clock& clock)
    : _config(config), _service(service), _perAccount(config.RateAccount, clock), _perAddress(config.RateAddress, clock) {
    // Registered ahead of the routes: endpoint 0 is what Finish gets from Screen, from Unreadable
    // and from a request that matched no route.
    _metrics.Register("unmatched");
    _routes.Get("/healthz", "/healthz", false, [this](Call& c) {
        const bool ok = _service.Healthy();
        SendJson(c.Res, ok ? 200 : 503, {{"status", ok ? "ok" : "unavailable"}});
    });
    _routes.Get("/metrics", "/metrics", false, [this](Call& c) {
        // The server does not exist yet when this route is added; it is made at the end of the
        // constructor, before a request can arrive.
        c.Res.Body = _metrics.Render() + _server->RenderMetrics();
        c.Res.Set("Content-Type", "text/plain; version=0.0.4");
    });
    AccountRoutes(_routes, _service);
    ScriptRoutes(_routes, _service);
    WalletRoutes(_routes, _service);
    GameServiceRoutes(_routes, _service);
    ClipRoutes(_routes, _service);
    // Has to follow the last route added, since Handle reports a request under its route's Id.
    for (Route& r : _routes.All()) r.Id = _metrics.Register(r.Endpoint);

    HttpLimits limits;
    limits.HeaderBytes = static_cast<size_t>(config.MaxHeaderBytes);
    limits.HeaderLines = config.MaxHeaderLines;
    limits.HeaderTimeoutMs = config.HeaderTimeoutSeconds * 1000;
    limits.BodyTimeoutMs = config.BodyTimeoutSeconds * 1000;
    limits.IdleTimeoutMs = config.IdleTimeoutSeconds * 1000;
    limits.MaxConnections = config.MaxConnections;
    // Behind a proxy every connection comes from the proxy's address: only the total holds.
    limits.MaxPerAddress = config.TrustProxy ? config.MaxConnections : config.MaxConnectionsPerAddress;
    // Leaves 64 KiB above the largest body Screen lets through, so Screen's own check answers
    // first and the parser's limit stands behind it.
    limits.BodyLimit = CLIP_LIMIT + 64 * 1024;
    HttpServer::Handlers handlers;
    handlers.Screen = [this](const HttpRequest& req) { return Screen(req); };
    // Runs on the loop, so it does no more than look the route up. A request without a route goes
    // to pool 0, where Handle answers the 404.
    handlers.PoolOf = [this](HttpRequest& req) {
        req.Route = _routes.IndexOf(req.Method, req.Path);
        return req.Route >= 0 && _routes.All()[static_cast<size_t>(req.Route)].Hashes ? 1 : 0;
    };
    handlers.Handle = [this](HttpRequest& req) { return Handle(req); };
    handlers.Unreadable = [this](int status, const std::string& method, const std::string& peer) {
        return Unreadable(status, method, peer);
    };
    _server = std::make_unique<HttpServer>(limits, EventLoops(config), RequestWorkers(config), SlowWorkers(config), std::move(handlers), config.TlsCert,
                                           config.TlsKey);
}

HttpApp::~HttpApp() = default;

int HttpApp::Bind() { return _server->Bind(_config.ListenHost, _config.ListenPort); }
void HttpApp::Serve() { _server->Serve(); }
void HttpApp::Stop() { _server->Stop(); }

// The last entry is used because a proxy appends the address it saw, while earlier ones may be the
// client's own words: "a, b" gives "b". An empty entry or one over 64 characters falls back to the
// connection's address.
std::string HttpApp::Address(const HttpRequest& req) const {
    if (_config.TrustProxy && req.Has("X-Forwarded-For")) {
        std::string f = req.Header("X-Forwarded-For");
        size_t comma = f.rfind(',');
        std::string last = comma == std::string::npos ? f : f.substr(comma + 1);
        last.erase(0, last.find_first_not_of(' '));
        if (!last.empty() && last.size() <= 64) return last;
    }
    return req.Peer;
}

// Before the body is read: a refusal here ends the connection with the answer, or the unread
// body would be read as the next request.
std::optional<HttpResponse> HttpApp::Screen(const HttpRequest& req) {
    const std::string address = Address(req);
    std::optional<HttpResponse> refusal;
    int retry = 0;
    // Comes first, so that requests refused further down also count against their address.
    if (!_perAddress.Allow(address, &retry)) {
        refusal = ErrorAnswer({429, "rate_limited", "Too many requests from this address."}, true);
        refusal->Set("Retry-After", std::to_string(retry));
    } else if (req.Has("Transfer-Encoding")) {
        // Bodies come with a length and as they are: a chunked or compressed one could grow past
        // every limit before a handler saw it.
        refusal = ErrorAnswer({411, "length_required", "A body is sent with a Content-Length, not in chunks."}, true);
    } else if (req.Has("Content-Encoding") && req.Header("Content-Encoding") != "identity") {
        refusal = ErrorAnswer({415, "unsupported_media_type", "A body is sent uncompressed."}, true);
    } else {
        const bool hasLength = req.Has("Content-Length");
        // These methods must state a length, if only 0. Others may leave it out, and then have no
        // body.
        if ((req.Method == "POST" || req.Method == "PUT" || req.Method == "PATCH") && !hasLength) {
            refusal = ErrorAnswer({411, "length_required", "A body needs a Content-Length (0 for none)."}, true);
        } else if (hasLength) {
            const std::string cl = req.Header("Content-Length");
            // At most 18 digits are accepted, which always fit in 64 bits, so stoull below can
            // neither overflow nor throw.
            const bool digits = !cl.empty() && cl.size() < 19 &&
                                std::all_of(cl.begin(), cl.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
            if (!digits) refusal = ErrorAnswer({400, "bad_request", "Content-Length is not a number."}, true);
            else if (std::stoull(cl) > (req.Path == "/v1/clips" ? CLIP_LIMIT : BODY_LIMIT))
                refusal = ErrorAnswer({413, "payload_too_large", "The body is too large."}, true);
        }
    }
    // A refused request does not reach Handle, so it is recorded here.
    if (refusal) Finish(req, *refusal, 0, 0, address, req.Method);
    return refusal;
}

HttpResponse HttpApp::Handle(HttpRequest& req) {
    HttpResponse res;
    const std::string address = Address(req);
    // Declared outside the try, so that Finish still knows the route and the account when
    // something below throws.
    int endpoint = 0;
    int64_t account = 0;
    try {
        std::vector<std::string> captures;
        static const char* known[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH"};
        // A method outside the list gets 400; a known one without a matching route gets 404.
        const bool knownMethod = std::any_of(std::begin(known), std::end(known), [&](const char* m) { return req.Method == m; });
        const Route* route = nullptr;
        if (knownMethod) {
            // PoolOf has already looked the route up, but this lookup also fills in the captures
            // that the route's function needs.
            route = _routes.Find(req.Method, req.Path, captures);
        }
        if (!knownMethod) {
            SendError(res, {400, "bad_request", "The request could not be read."});
        } else if (!route) {
            SendError(res, {404, "not_found", "There is nothing here."});
        } else if (req.Has("Range") && !RangeReadable(req.Header("Range"))) {
            endpoint = route->Id;
            res.Status = 416;
            SendError(res, {416, "bad_request", "The request could not be read."});
        } else {
            endpoint = route->Id;
            try {
                if (route->Auth) {
                    const std::string h = req.Header("Authorization");
                    // The scheme's name is case-insensitive.
                    if (h.size() < 7 || strncasecmp(h.c_str(), "Bearer ", 7) != 0)
                        throw ApiError{401, "unauthorized", "A valid session token is required."};
                    // The token is what follows the seven characters of "Bearer ". The account's
                    // rate limit has to wait for this call, which tells whose request it is.
                    account = _service.Authenticate(std::string_view(h).substr(7));
                    int retry = 0;
                    if (!_perAccount.Allow(std::to_string(account), &retry)) {
                        // Set before the throw, since the catch below writes its error into the
                        // same response.
                        res.Set("Retry-After", std::to_string(retry));
                        throw ApiError{429, "rate_limited", "Too many requests from this account."};
                    }
                }
                Call call{req, res, account, std::move(captures), address};
                route->Fn(call);
            } catch (const ApiError& e) {
                SendError(res, e);
            } catch (const DbError& e) {
                // The cause goes to the log, while the client is told just that the database is
                // not answering.
                LogLine({{"event", "fault"}, {"endpoint", route->Endpoint}, {"message", e.what()}});
                SendError(res, {503, "unavailable", "The database is not answering; try again."});
            }
        }
    } catch (const std::exception& e) {
        LogLine({{"event", "fault"}, {"message", e.what()}});
        // Starts afresh, so that headers or a body a route had already set do not go out with the
        // error.
        res = HttpResponse{};
        SendError(res, {500, "internal", "Something failed on the server."});
    }
    Finish(req, res, endpoint, account, address, req.Method);
    return res;
}

HttpResponse HttpApp::Unreadable(int status, const std::string& method, const std::string& peer) {
    HttpResponse res;
    switch (status) {
    case 413: SendError(res, {413, "payload_too_large", "The body is too large."}); break;
    case 414: SendError(res, {414, "uri_too_long", "The address is too long."}); break;
    case 431: SendError(res, {431, "headers_too_large", "The headers are too large."}); break;
    default: SendError(res, {status, "bad_request", "The request could not be read."}); break;
    }
    res.Close = true;
    HttpRequest none;
    // The request was not read far enough to be kept, so an empty one stands in for it. Without a
    // start time Finish would measure from the clock's epoch.
    none.Start = std::chrono::steady_clock::now();
    Finish(none, res, 0, 0, peer, method);
    return res;
}

// The time runs from the end of the headers, so it includes reading the body and waiting for a
// worker but not sending the answer. Metrics are recorded even when request logging is off.
void HttpApp::Finish(const HttpRequest& req, const HttpResponse& res, int endpoint, int64_t account, const std::string& address,
                     const std::string& method) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - req.Start).count();
    _metrics.Record(endpoint, res.Status, seconds);
    if (!_config.LogRequests) return;
    // Milliseconds are kept to two decimals: 0.0123456 s times 1e5 is 1234.56, rounded to 1235 and
    // logged as 12.35. Long paths are cut to 200 bytes.
    json line = {{"event", "request"}, {"method", method}, {"path", req.Path.size() > 200 ? req.Path.substr(0, 200) : req.Path},
                 {"status", res.Status}, {"ms", std::round(seconds * 1e5) / 100}};
    if (!address.empty()) line["address"] = address;
    // Account 0 means that nobody was authenticated, and the field is left out.
    if (account) line["account"] = account;
    LogLine(line);
}

} // namespace vserver
