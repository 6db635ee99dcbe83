/*
 * Serves the HTTP interface: limits and checks requests, calls the Service and turns its results
 * into JSON, pages or clips. A request passes the pre-routing handler, which can refuse it before
 * its body is read, then the wrapper made by `route`, which takes a gate slot, authenticates and
 * maps exceptions to answers. The error handler fills in bodies for bare error statuses, and the
 * logger comes last with metrics and a log line. These steps share the thread-local t_request,
 * which works because one worker carries a request from start to end. Bind has to come before
 * Serve.
 */
#include "server/HttpApp.h"

#include <httplib.h>
#include <sched.h>
#include <strings.h>

#include <cmath>
#include <ctime>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "server/Pages.h"

namespace vserver {
namespace {

// The pre-routing handler picks one of these two bounds by path and applies it to the declared
// length; ParseBody checks the JSON bound once more on the body itself.
constexpr size_t BODY_LIMIT = 64 * 1024;
constexpr size_t CLIP_LIMIT = 16 * 1024 * 1024;
constexpr int MAX_JSON_DEPTH = 32;

// What the log line and the metrics need of the request being answered on this worker.
struct RequestState {
    std::chrono::steady_clock::time_point Start;
    int Endpoint = 0;
    int64_t Account = 0;
    std::string Address;
    // Set when this request reached the pre-routing step; one the library refused before that
    // (a bad request line, headers too long) has none of the above.
    bool Seen = false;
};
// Workers serve many requests in turn, so the pre-routing handler overwrites the whole struct and
// the logger clears Seen at the end.
thread_local RequestState t_request;
// The answer was given before the body was read and ends the connection.
thread_local bool t_refused = false;

// Guards LogWriter's buffer and flags. As a global it is destroyed after the function-local
// writer, whose destructor still locks it.
std::mutex g_logMutex;

void SendJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // With the replace handler, invalid UTF-8 in a string becomes a replacement character; the
    // default would throw while the answer is being built.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void SendError(httplib::Response& res, const ApiError& e) {
    SendJson(res, e.Status, {{"error", e.Code}, {"message", e.Message}});
}

// nlohmann's parser recurses per level: refuse deep nesting before it sees the text.
bool TooDeep(std::string_view text) {
    // Brackets inside strings do not count, and the character after a backslash is skipped so that
    // an escaped quote does not end the string. Thirty-two open levels pass, the thirty-third is
    // refused. A stray closer can take the depth below zero, but the parser stops at that same
    // character.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > MAX_JSON_DEPTH) return true;
        } else if (c == ']' || c == '}') --depth;
    }
    return false;
}

// The cheap checks run first and the parser last. A blank body is an error unless the caller asked
// for it to mean an empty object; valid JSON of another type is returned as it is.
json ParseBody(const httplib::Request& req, bool emptyIsObject) {
    if (req.body.size() > BODY_LIMIT) throw ApiError{413, "payload_too_large", "The body may be at most 64 KiB."};
    if (req.body.find_first_not_of(" \t\r\n") == std::string::npos) {
        if (emptyIsObject) return json::object();
        throw ApiError{400, "bad_request", "The body must be a JSON object."};
    }
    if (TooDeep(req.body)) throw ApiError{400, "bad_request", "The body nests too deeply."};
    // The false turns exceptions off, so a syntax error comes back as a discarded value.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) throw ApiError{400, "bad_request", "The body is not JSON."};
    return body;
}

bool ValidKey(const std::string& key) {
    // The parameter is unsigned char because isalnum is undefined for the negative values a plain
    // char can hold.
    return !key.empty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
}

// An empty result means that the header was absent. A header that is present but empty fails
// ValidKey and is answered with 400, so the two cases stay distinct.
std::string IdempotencyKey(const httplib::Request& req) {
    if (!req.has_header("Idempotency-Key")) return {};
    std::string key = req.get_header_value("Idempotency-Key");
    if (!ValidKey(key)) throw ApiError{400, "bad_request", "\"Idempotency-Key\" must be 1 to 64 letters, digits, '_' or '-'."};
    return key;
}

// A proxy appends the address it saw to the end of the list, so only the last entry comes from the
// nearest proxy; from "a, b" this takes "b". Earlier entries may be whatever the client sent.
std::string ClientAddress(const httplib::Request& req, bool trustProxy) {
    if (trustProxy && req.has_header("X-Forwarded-For")) {
        std::string f = req.get_header_value("X-Forwarded-For");
        size_t comma = f.rfind(',');
        std::string last = comma == std::string::npos ? f : f.substr(comma + 1);
        // For an entry of spaces only, find_first_not_of gives npos and everything is erased,
        // which leads to the connection's own address below.
        last.erase(0, last.find_first_not_of(' '));
        if (!last.empty() && last.size() <= 64) return last;
    }
    return req.remote_addr;
}

} // namespace

namespace {
// Lines are written by a thread of their own, so a worker never waits on the log's output (a
// slow pipe or journal) while it holds a lock other workers want.
class LogWriter {
public:
    // The thread uses the other members as soon as it starts, so _thread has to stay the last one
    // declared.
    LogWriter() : _thread([this] { Run(); }) {}
    // Run returns only once the buffer is empty, so lines pushed before the stop are still
    // written.
    ~LogWriter() {
        {
            std::lock_guard lock(g_logMutex);
            _stopping = true;
        }
        _wake.notify_one();
        _thread.join();
    }
    void Push(std::string line) {
        bool first = false;
        {
            std::lock_guard lock(g_logMutex);
            // Only the push that finds the buffer empty needs to wake the writer; later lines join
            // a batch that it has yet to take.
            first = _pending.empty();
            _pending += line;
            _pending += '\n';
        }
        if (first) _wake.notify_one();
    }
    void Flush() {
        std::unique_lock lock(g_logMutex);
        // An empty buffer is not enough: the writer empties it before it writes, so _writing
        // covers the batch on its way out.
        _drained.wait(lock, [&] { return _pending.empty() && !_writing; });
    }

private:
    void Run() {
        std::unique_lock lock(g_logMutex);
        for (;;) {
            _wake.wait(lock, [&] { return _stopping || !_pending.empty(); });
            if (_pending.empty() && _stopping) return;
            std::string out;
            // Takes all pending lines at once and leaves an empty buffer, so that the output below
            // can run without the lock.
            out.swap(_pending);
            _writing = true;
            lock.unlock();
            std::fwrite(out.data(), 1, out.size(), stderr);
            std::fflush(stderr);
            lock.lock();
            _writing = false;
            _drained.notify_all();
        }
    }

    std::string _pending;
    bool _stopping = false, _writing = false;
    std::condition_variable _wake, _drained;
    std::thread _thread;
};

LogWriter& Writer() {
    // Built on first use, thread start included, and destroyed at normal exit, which writes out
    // what is left.
    static LogWriter w;
    return w;
}
} // namespace

void LogLine(const json& line) { Writer().Push(line.dump(-1, ' ', false, json::error_handler_t::replace)); }

void FlushLog() { Writer().Flush(); }

namespace {
int GateSlots(const Config& c) {
    // An explicit setting wins. Otherwise a server database gets as many slots as it has pooled
    // connections, and the embedded one gets one per CPU that this process may run on: pinned to 2
    // cores, it has 2 slots. If the CPU query fails, the result is 1.
    if (c.Gate > 0) return c.Gate;
    if (!c.DatabaseUrl.empty()) return c.DbPool;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    int n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    return std::max(1, n);
}
} // namespace

HttpApp::HttpApp(const Config& config, Service& service)
    : _config(config), _service(service), _perAccount(config.RateAccount), _perAddress(config.RateAddress),
      _gate(GateSlots(config)) {
    if (config.Tls()) {
        auto ssl = std::make_unique<httplib::SSLServer>(config.TlsCert.c_str(), config.TlsKey.c_str());
        if (!ssl->is_valid()) throw std::runtime_error("cannot read the TLS certificate or key");
        _server = std::move(ssl);
    } else {
        _server = std::make_unique<httplib::Server>();
    }
    const int threads = config.Threads;
    // The library calls this factory when it starts to listen and owns the pool it returns. The
    // thread count is captured by value because the factory outlives this constructor.
    _server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    _server->set_read_timeout(10, 0);
    _server->set_write_timeout(10, 0);
    // Answers are small and written in pieces: without this, delayed ACKs stall each one ~40 ms.
    _server->set_tcp_nodelay(true);
    _server->set_keep_alive_timeout(5);
    _server->set_keep_alive_max_count(100000);
    // A backstop of 16 MiB plus 64 KiB, above both limits, so that the pre-routing handler is the
    // one to refuse a declared length with its own answer.
    _server->set_payload_max_length(CLIP_LIMIT + 64 * 1024);
    // Has to come before the routes: a request that none of them picks up is recorded under
    // endpoint number 0.
    _metrics.Register("unmatched");
    Routes();
}

HttpApp::~HttpApp() = default;

int HttpApp::Bind() {
    // The HTTP library listens with a backlog of 5; a burst of connections beyond it is reset.
    int listening = -1;
    // Called while the library creates the socket, which is the chance to note its descriptor. The
    // default options must be applied here too, because this callback replaces them.
    _server->set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    int port = _config.ListenPort;
    if (port == 0) port = _server->bind_to_any_port(_config.ListenHost);
    else if (!_server->bind_to_port(_config.ListenHost, port)) port = -1;
    // The callback refers to a local variable, so it must not stay installed after this function
    // returns.
    _server->set_socket_options(httplib::default_socket_options);
    // A second listen on a socket that is already listening only changes its backlog.
    if (port > 0 && listening >= 0) ::listen(listening, SOMAXCONN);
    if (port <= 0) throw std::runtime_error("cannot listen on " + _config.ListenHost + ":" + std::to_string(_config.ListenPort));
    // With a configured port of 0 this is the port that the system chose, so callers need the
    // result to know where the server listens.
    return port;
}

// Blocks until Stop is called from another thread, accepting on the socket that Bind opened.
void HttpApp::Serve() { _server->listen_after_bind(); }
void HttpApp::Stop() { _server->stop(); }

void HttpApp::Routes() {
    httplib::Server& s = *_server;

    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Filled in before any refusal, so that refused requests are also timed and logged with
        // their address.
        t_request = {std::chrono::steady_clock::now(), 0, 0, ClientAddress(req, _config.TrustProxy), true};
        // A refusal here comes before the body is read: the connection ends with the answer, or
        // the unread body would be read as the next request.
        auto refuse = [&](const ApiError& e) {
            res.status = e.Status;
            res.set_header("Connection", "close");
            // Shared ownership keeps the text alive until the library calls the provider, which
            // happens after this handler has returned.
            auto text = std::make_shared<std::string>(
                json{{"error", e.Code}, {"message", e.Message}}.dump(-1, ' ', false, json::error_handler_t::replace));
            // The answer is written whole, then the provider reports it cannot go on: the
            // library's only way to drop a connection after an answer.
            res.set_content_provider(text->size(), "application/json",
                                     [text](size_t offset, size_t length, httplib::DataSink& sink) {
                                         sink.write(text->data() + offset, length);
                                         return false;
                                     });
            // Tells the error handler to leave this answer alone: its text is in the provider, so
            // res.body looks empty there.
            t_refused = true;
            return httplib::Server::HandlerResponse::Handled;
        };
        int retry = 0;
        // Runs before the other checks, so malformed requests count towards the address's limit as
        // well.
        if (!_perAddress.Allow(t_request.Address, &retry)) {
            res.set_header("Retry-After", std::to_string(retry));
            return refuse({429, "rate_limited", "Too many requests from this address."});
        }
        // Bodies come with a length and as they are: a chunked or compressed one could grow past
        // every limit before a handler saw it.
        if (req.has_header("Transfer-Encoding"))
            return refuse({411, "length_required", "A body is sent with a Content-Length, not in chunks."});
        if (req.has_header("Content-Encoding") && req.get_header_value("Content-Encoding") != "identity")
            return refuse({415, "unsupported_media_type", "A body is sent uncompressed."});
        const bool hasLength = req.has_header("Content-Length");
        // Without a length the body would run to the end of the connection, holding a worker.
        if ((req.method == "POST" || req.method == "PUT" || req.method == "PATCH") && !hasLength)
            return refuse({411, "length_required", "A body needs a Content-Length (0 for none)."});
        // Applies to every method, so a GET that declares a body is held to the same limits.
        if (hasLength) {
            const std::string cl = req.get_header_value("Content-Length");
            // At most 18 digits are let through, which always fit 64 bits, so stoull below can
            // neither overflow nor meet a sign or a space.
            const bool digits = !cl.empty() && cl.size() < 19 &&
                                std::all_of(cl.begin(), cl.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
            if (!digits) return refuse({400, "bad_request", "Content-Length is not a number."});
            const size_t limit = req.path == "/v1/clips" ? CLIP_LIMIT : BODY_LIMIT;
            // A body of exactly the limit is accepted.
            if (std::stoull(cl) > limit) return refuse({413, "payload_too_large", "The body is too large."});
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        // A request refused before pre-routing gets a start time of now, so its duration is close
        // to zero and does not come from the worker's previous request.
        if (!t_request.Seen) t_request = {std::chrono::steady_clock::now(), 0, 0, req.remote_addr, true};
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t_request.Start).count();
        // Metrics are kept even when request logging is turned off.
        _metrics.Record(t_request.Endpoint, res.status, seconds);
        if (!_config.LogRequests) {
            t_request.Seen = false;
            return;
        }
        // The path is cut to 200 characters to bound the line. The time is rounded to hundredths
        // of a millisecond: 0.0123456 s gives 1234.56, rounded to 1235, and so 12.35 ms.
        json line = {{"event", "request"}, {"method", req.method}, {"path", req.path.size() > 200 ? req.path.substr(0, 200) : req.path},
                     {"status", res.status}, {"ms", std::round(seconds * 1e5) / 100}};
        if (!t_request.Address.empty()) line["address"] = t_request.Address;
        // Zero means that no session was established, as on open routes or after a failed login
        // check, and the field is left out.
        if (t_request.Account) line["account"] = t_request.Account;
        t_request.Seen = false;
        LogLine(line);
    });

    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // The flag is cleared here, while the refusal is being answered, so that it does not reach
        // the next request on this worker.
        if (t_refused) {
            t_refused = false;
            return;
        }
        // The library calls this for any status from 400 up, including those set by our own
        // handlers, whose bodies must be kept.
        if (!res.body.empty()) return;
        switch (res.status) {
        case 404: SendError(res, {404, "not_found", "There is nothing here."}); break;
        case 413: SendError(res, {413, "payload_too_large", "The body is too large."}); break;
        case 414: SendError(res, {414, "uri_too_long", "The address is too long."}); break;
        case 431: SendError(res, {431, "headers_too_large", "The headers are too large."}); break;
        default:
            // Remaining 4xx answers get a general message; a 5xx without a body goes out as it is.
            if (res.status >= 400 && res.status < 500) SendError(res, {res.status, "bad_request", "The request could not be read."});
            break;
        }
    });

    // Takes what the route wrapper does not catch, that is, anything but ApiError and DbError. The
    // detail goes to the log only, and the client gets a general message.
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {}
        LogLine({{"event", "fault"}, {"message", what}});
        SendError(res, {500, "internal", "Something failed on the server."});
    });

    // A route: its metric name, whether it needs a session, and what it does.
    using Fn = std::function<void(const httplib::Request&, httplib::Response&, int64_t account)>;
    auto route = [this](const std::string& endpoint, bool auth, Fn fn) {
        // Registered once, while the routes are set up; the returned handler carries the number
        // and only has to store it for the logger.
        const int id = _metrics.Register(endpoint);
        return [this, id, endpoint, auth, fn = std::move(fn)](const httplib::Request& req, httplib::Response& res) {
            t_request.Endpoint = id;
            // The guard gives the slot back on every way out, exceptions included. It spans
            // authentication and the handler, but not the network: the library has read the body
            // before this and sends the answer afterwards, so a slow client holds no slot.
            struct InGate {
                FairGate& g;
                explicit InGate(FairGate& gate) : g(gate) { g.Enter(); }
                ~InGate() { g.Leave(); }
            } inGate(_gate);
            try {
                int64_t account = 0;
                if (auth) {
                    // A missing header reads as an empty string and fails the length test below.
                    // "Bearer " is 7 characters long, which is also where the token starts.
                    std::string h = req.get_header_value("Authorization");
                    // The scheme's name is case-insensitive.
                    if (h.size() < 7 || strncasecmp(h.c_str(), "Bearer ", 7) != 0)
                        throw ApiError{401, "unauthorized", "A valid session token is required."};
                    account = _service.Authenticate(std::string_view(h).substr(7));
                    t_request.Account = account;
                    int retry = 0;
                    // Checked after authentication, so requests with a bad token do not use up an
                    // account's allowance.
                    if (!_perAccount.Allow(std::to_string(account), &retry)) {
                        res.set_header("Retry-After", std::to_string(retry));
                        throw ApiError{429, "rate_limited", "Too many requests from this account."};
                    }
                }
                fn(req, res, account);
            } catch (const ApiError& e) {
                SendError(res, e);
            } catch (const DbError& e) {
                // The database's own message may describe internals, so it is logged and the
                // client is only told to try again.
                LogLine({{"event", "fault"}, {"endpoint", endpoint}, {"message", e.what()}});
                SendError(res, {503, "unavailable", "The database is not answering; try again."});
            }
        };
    };
    auto reply = [](httplib::Response& res, const json& body) { SendJson(res, 200, body); };

    s.Get("/healthz", route("/healthz", false, [this](auto&, auto& res, int64_t) {
        bool ok = _service.Healthy();
        SendJson(res, ok ? 200 : 503, {{"status", ok ? "ok" : "unavailable"}});
    }));
    s.Get("/metrics", route("/metrics", false, [this](auto&, auto& res, int64_t) {
        // This is the content type of the Prometheus text format.
        res.set_content(_metrics.Render(), "text/plain; version=0.0.4");
    }));

    s.Post("/v1/auth/custom", route("/v1/auth/custom", false, [this, reply](auto& req, auto& res, int64_t) {
        reply(res, _service.LoginCustom(ParseBody(req, false)));
    }));
    s.Post("/v1/auth/device", route("/v1/auth/device", false, [this, reply](auto& req, auto& res, int64_t) {
        reply(res, _service.LoginDevice(ParseBody(req, false)));
    }));
    s.Post("/v1/auth/register", route("/v1/auth/register", false, [this, reply](auto& req, auto& res, int64_t) {
        reply(res, _service.Register(ParseBody(req, false)));
    }));
    s.Post("/v1/auth/email", route("/v1/auth/email", false, [this, reply](auto& req, auto& res, int64_t) {
        // The client's address goes along with the login; it is the one that pre-routing worked
        // out, so it follows the proxy setting.
        reply(res, _service.LoginEmail(ParseBody(req, false), t_request.Address));
    }));
    s.Post("/v1/auth/refresh", route("/v1/auth/refresh", false, [this, reply](auto& req, auto& res, int64_t) {
        reply(res, _service.Refresh(ParseBody(req, false)));
    }));
    s.Post("/v1/auth/logout", route("/v1/auth/logout", false, [this, reply](auto& req, auto& res, int64_t) {
        reply(res, _service.Logout(ParseBody(req, false)));
    }));
    s.Post("/v1/account/link-device", route("/v1/account/link-device", true, [this, reply](auto& req, auto& res, int64_t a) {
        reply(res, _service.LinkDevice(a, ParseBody(req, false)));
    }));

    // The metric is named by the pattern, not the path, so all scripts share one entry however
    // many names clients send.
    s.Post(R"(/v1/scripts/([A-Za-z0-9_]{1,64}))", route("/v1/scripts/:name", true, [this](auto& req, auto& res, int64_t a) {
        // A blank body stands for an empty object here, so a script without arguments can be
        // called without one. The service picks the status, which is why `reply` with its fixed
        // 200 is not used.
        Reply r = _service.Script(a, req.matches[1].str(), ParseBody(req, true), IdempotencyKey(req));
        SendJson(res, r.Status, r.Body);
    }));
    s.Post("/v1/events", route("/v1/events", true, [this, reply](auto& req, auto& res, int64_t a) {
        reply(res, _service.Event(a, ParseBody(req, false)));
    }));

    s.Get("/v1/catalogue", route("/v1/catalogue", false, [this, reply](auto&, auto& res, int64_t) {
        reply(res, _service.Catalogue());
    }));
    s.Get("/v1/inventory", route("/v1/inventory", true, [this, reply](auto&, auto& res, int64_t a) {
        reply(res, _service.Inventory(a));
    }));
    s.Post("/v1/purchase", route("/v1/purchase", true, [this](auto& req, auto& res, int64_t a) {
        Reply r = _service.Purchase(a, ParseBody(req, false), IdempotencyKey(req));
        SendJson(res, r.Status, r.Body);
    }));

    s.Get("/v1/achievements", route("/v1/achievements", true, [this, reply](auto&, auto& res, int64_t a) {
        reply(res, _service.Achievements(a));
    }));
    s.Post("/v1/achievements/unlock", route("/v1/achievements/unlock", true, [this, reply](auto& req, auto& res, int64_t a) {
        reply(res, _service.UnlockAchievement(a, ParseBody(req, false)));
    }));
    s.Post("/v1/achievements/progress", route("/v1/achievements/progress", true, [this, reply](auto& req, auto& res, int64_t a) {
        reply(res, _service.ProgressAchievement(a, ParseBody(req, false)));
    }));
    s.Post("/v1/leaderboards/score", route("/v1/leaderboards/score", true, [this, reply](auto& req, auto& res, int64_t a) {
        reply(res, _service.ReportScore(a, ParseBody(req, false)));
    }));
    s.Get("/v1/leaderboards/score", route("/v1/leaderboards/score", true, [this, reply](auto& req, auto& res, int64_t a) {
        // A missing query parameter arrives as an empty string, so the service cannot tell it from
        // one that was given empty.
        reply(res, _service.PlayerScore(a, req.get_param_value("board")));
    }));
    s.Get("/v1/leaderboards/top", route("/v1/leaderboards/top", false, [this, reply](auto& req, auto& res, int64_t) {
        // The limit is passed on as the raw text; nothing here has checked that it is a number.
        reply(res, _service.Top(req.get_param_value("board"), req.get_param_value("limit")));
    }));
    s.Get("/v1/leaderboards/around", route("/v1/leaderboards/around", true, [this, reply](auto& req, auto& res, int64_t a) {
        reply(res, _service.Around(a, req.get_param_value("board"), req.get_param_value("count")));
    }));

    s.Post("/v1/clips", route("/v1/clips", true, [this](auto& req, auto& res, int64_t a) {
        // Tests only the start of the header, so a type followed by parameters is accepted.
        if (req.get_header_value("Content-Type").rfind("image/gif", 0) != 0)
            throw ApiError{415, "unsupported_media_type", "A clip is sent as image/gif."};
        // The body is the GIF itself, which is why the tags travel in the query string.
        SendJson(res, 201, _service.UploadClip(a, req.body, req.get_param_value("tags")));
    }));
    auto page = [](httplib::Response& res, int status, const std::string& html) {
        res.status = status;
        for (const auto& [name, value] : PageHeaders()) res.set_header(name, value);
        res.set_content(html, std::string(kPageContentType));
    };
    // Handlers are tried in the order they were added. The id pattern allows no dot, so this route
    // and the next never compete, but the catch-all after them has to stay last.
    s.Get(R"(/clips/([A-Za-z0-9_-]{1,64})\.gif)", route("/clips/:id.gif", false, [this, page](auto& req, auto& res, int64_t) {
        std::optional<StoredClip> clip = _service.Clip(req.matches[1].str());
        if (!clip) return page(res, 404, RenderNotFoundPage());
        for (const auto& [name, value] : ClipHeaders()) res.set_header(name, value);
        // A clip never changes once uploaded.
        res.set_header("Cache-Control", "public, max-age=31536000, immutable");
        res.set_content(clip->Data, std::string(kClipContentType));
    }));
    s.Get(R"(/clips/([A-Za-z0-9_-]{1,64}))", route("/clips/:id", false, [this, page](auto& req, auto& res, int64_t) {
        std::optional<StoredClip> clip = _service.Clip(req.matches[1].str());
        if (!clip) return page(res, 404, RenderNotFoundPage());
        // CreatedAt is in milliseconds, time_t in seconds.
        std::time_t t = static_cast<std::time_t>(clip->CreatedAt / 1000);
        std::tm day{};
        // Uses UTC, so the page shows the same day whatever the server's time zone, and the _r
        // form because workers run this at the same time.
        gmtime_r(&t, &day);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &day);
        page(res, 200, RenderClipPage({clip->Id, "/clips/" + clip->Id + ".gif", clip->Tags, clip->Width, clip->Height, date}));
    }));
    // Catches the rest under /clips/, such as an id of more than 64 characters, so that a visitor
    // sees the HTML page and not the JSON answer for unknown paths.
    s.Get(R"(/clips/.*)", route("/clips/:id", false, [page](auto&, auto& res, int64_t) { page(res, 404, RenderNotFoundPage()); }));
    s.Get("/leaderboards", route("/leaderboards", false, [this, page](auto&, auto& res, int64_t) {
        std::vector<BoardView> boards;
        for (const BoardTop& b : _service.AllBoardsTop(10)) {
            BoardView v{b.Name, {}};
            // Each entry must hold all three keys, because operator[] on a const object does not
            // check for them; a value of the wrong type throws and ends as a 500.
            for (const json& e : b.Entries) v.Entries.push_back({e["rank"].get<int64_t>(), e["player"].get<std::string>(), e["score"].get<int64_t>()});
            boards.push_back(std::move(v));
        }
        page(res, 200, RenderLeaderboardsPage(boards));
    }));
}

} // namespace vserver
