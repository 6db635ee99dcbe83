/*
 * Carries HTTP calls from the game's thread to a server and brings the answers back. Send and Post
 * queue jobs under _mutex; a worker thread, started with the first job, takes them in order, runs
 * each through Perform and Exchange, and leaves results in _done until RunAnswers hands them to
 * their handlers. Perform adds the session token and renews it once after a 401, while Exchange
 * does a single libcurl transfer. Stop raises _stopping, wakes the worker out of its network wait
 * and joins it; a stopped client takes no new jobs.
 */
#include "game/online/BackendClient.h"

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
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
std::string Describe(CURLcode code) {
    // A timeout here may be the connect limit, the low-speed limit or the whole call's deadline,
    // since libcurl reports them with the same code.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return "Could not connect to the server.";
    case CURLE_OPERATION_TIMEDOUT: return "The server's answer did not arrive in time.";
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING: return "The server's answer was cut off.";
    case CURLE_SEND_ERROR: return "The request could not be sent to the server.";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return "The server's certificate could not be checked.";
    default: return "The server could not be reached.";
    }
}

// What one exchange gathers as it arrives, with the limits that cut it off.
struct Arrival {
    std::string Body;
    size_t HeaderBytes = 0;
    bool BodyTooLong = false;
    bool HeadersTooLong = false;
};

// libcurl may call this many times for one body. Returning anything but n aborts the transfer with
// a plain write error, so BodyTooLong records the real cause for Exchange. The check comes before
// the append: a body of exactly 1048576 bytes passes, and one byte more is never stored.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* a = static_cast<Arrival*>(user);
    const size_t n = size * count;
    if (a->Body.size() + n > BackendClient::MAX_BODY) {
        a->BodyTooLong = true;
        return 0;
    }
    a->Body.append(data, n);
    return n;
}

// Counts header bytes over the whole exchange without keeping them; past 65536 it aborts the
// transfer the way OnBody does.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    (void)data;
    auto* a = static_cast<Arrival*>(user);
    const size_t n = size * count;
    a->HeaderBytes += n;
    if (a->HeaderBytes > BackendClient::MAX_HEADERS) {
        a->HeadersTooLong = true;
        return 0;
    }
    return n;
}

// A token as the server writes them: printable ASCII without spaces, of sane length.
bool SaneToken(const nlohmann::json& v) {
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    return !s.empty() && s.size() <= 4096 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

} // namespace

void BackendClient::InitLibrary() {
    // A function-local static is initialised once even when several workers arrive together, and
    // the latecomers wait for it to finish. A failed set-up is not tried again.
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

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
    // Without a slash the count is npos, which takes the whole rest as host and port.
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
        // For "[::1]:80" the bracket closes at 4, leaving ":80" and so port "80". A close at 1
        // means empty brackets.
        const size_t close = hostPort.find(']');
        if (close == std::string::npos || close == 1) return std::nullopt;
        const std::string after = hostPort.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else if (const size_t colon = hostPort.find(':'); colon != std::string::npos) {
        // An IPv6 address without brackets fails too: "::1" has its colon at 0, and "fe80::1"
        // yields the port ":1", which is not all digits.
        if (colon == 0) return std::nullopt;
        port = hostPort.substr(colon + 1);
        if (port.empty()) return std::nullopt;
    }
    // The length and digit tests must come before stoi: at most five digits cannot overflow an
    // int, and stoi would throw on text with no number.
    if (!port.empty() && (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
                          std::stoi(port) < 1 || std::stoi(port) > 65535))
        return std::nullopt;
    return ServerAddress{scheme + hostPort, path};
}

bool ServerAddress::IsLoopback() const {
    // Relies on Parse having put "://" into SchemeHostPort.
    std::string host = SchemeHostPort.substr(SchemeHostPort.find("://") + 3);
    if (!host.empty() && host.front() == '[') return host.substr(0, host.find(']') + 1) == "[::1]";
    host = host.substr(0, host.find(':'));
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (host == "localhost") return true;
    // 127.0.0.0/8, written as four numbers and nothing more.
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    return std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a == 127 && b < 256 && c < 256 && d < 256;
}

// _address is parsed from the _url member, not the moved-from parameter, so _url must stay
// declared before _address in the class.
BackendClient::BackendClient(std::string url) : _url(std::move(url)), _address(ServerAddress::Parse(_url)) {}

// The worker uses this object's members, and destroying a thread that is still joinable ends the
// process, so it must be joined first.
BackendClient::~BackendClient() { Stop(); }

void BackendClient::Send(Call call, Handler handler) {
    Job job;
    job.Request = std::move(call);
    job.OnAnswer = std::move(handler);
    // With nowhere to send it, the call fails at once, without a thread.
    if (!_address) {
        const BackendAnswer failed =
            Failed(_url.empty() ? "No server is configured." : "The server's address is not an http or https URL.");
        // OnWorker runs here on the caller's thread, before Send returns; the handler still waits
        // for RunAnswers like any other.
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
        // The limit counts waiting jobs, not the one under way. A job turned away for a full queue
        // still puts its handler or `then` into _done, so a `then` can run although its work never
        // did.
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
            // Created under _mutex after the _stopping check, so no worker can appear once Stop
            // has set the flag.
            if (!_worker.joinable()) _worker = std::thread([this] { WorkerLoop(); });
        }
    }
    // Called after the lock is released, because the callback may use this client again and _mutex
    // is not recursive.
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
        // Taking the whole batch lets handlers run without the lock, so they can call Send. What
        // arrives meanwhile waits for the next RunAnswers.
        ready.swap(_done);
    }
    size_t ran = 0;
    for (Done& d : ready) {
        {
            // A handler may have stopped the client (the player left, the server changed).
            std::lock_guard lock(_mutex);
            // Stop clears _done but cannot reach this local batch, so the flag is checked before
            // each handler.
            if (_stopping) break;
        }
        try {
            if (d.OnAnswer) d.OnAnswer(d.Answer);
            if (d.Then) d.Then();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("Something failed while handling the server's answer. Error: ") + e.what());
        }
        // A handler that threw a std::exception counts as run, and its call still leaves _pending.
        ++ran;
        std::lock_guard lock(_mutex);
        // Stop has already set _pending to 0; counting down after that would make it negative.
        if (_stopping) break;
        --_pending;
    }
    return ran;
}

// Looks only at the stored token. One the server no longer accepts still gives true until a 401
// leads to a refresh that fails.
bool BackendClient::HasSession() const {
    std::lock_guard lock(_mutex);
    return !_sessionToken.empty();
}

// Both tokens go together, so Perform fails later session calls without sending them. A call
// already under way keeps its own copy of the token.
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
    // These callbacks run on the stopping thread while the worker may still be inside another
    // call's OnWorker, so whatever they share needs its own lock.
    for (Job& job : dropped)
        if (job.Request.OnWorker) job.Request.OnWorker(Failed("The call was cut off."));
    _wake.notify_all();
    if (_worker.joinable()) {
        // A call under way is cut off at once: the worker's wait wakes and sees the stop. It may
        // be between two calls, so keep waking it until it has seen it.
        for (;;) {
            {
                // _httpMutex keeps the worker from freeing the multi handle during the wake-up. It
                // is released before _mutex is taken; the two are never held together, so they
                // cannot deadlock.
                std::lock_guard http(_httpMutex);
                if (_multi) curl_multi_wakeup(static_cast<CURLM*>(_multi));
            }
            std::unique_lock lock(_mutex);
            // Waiting releases _mutex, which the worker needs to see _stopping and to set
            // _workerDone. If 20 ms pass without that, the loop wakes it again.
            if (_workerFinished.wait_for(lock, std::chrono::milliseconds(20), [this] { return _workerDone; })) break;
        }
        _worker.join();
    }
    // Nothing can be added after the join, so the remaining answers are dropped and the count
    // starts from zero.
    std::lock_guard lock(_mutex);
    _done.clear();
    _pending = 0;
}

std::string BackendClient::NewIdempotencyKey() {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    // The array is 63 bytes with its terminating zero and the range includes both ends, so the
    // last index is 63 - 2 = 61, the "9".
    std::uniform_int_distribution<size_t> pick(0, sizeof ALPHABET - 2);
    std::string key(32, ' ');
    for (char& c : key) c = ALPHABET[pick(random)];
    return key;
}

void BackendClient::WorkerLoop() {
    if (_address) {
        InitLibrary();
        // Stop reads _multi from another thread, hence the lock. Exchange needs none, since the
        // worker alone changes the handles.
        std::lock_guard http(_httpMutex);
        _multi = curl_multi_init();
        // One handle for every call, so the connection stays open between them.
        _easy = curl_easy_init();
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
            // If the first of three calls on chain 7 times out, the other two end here unsent, and
            // their failure marks them as worth retrying. The caller must pick a new chain number,
            // as BackendHelper does by raising g_chain, or its retries end here too.
            answer = Failed("An earlier call of its kind was not answered.");
        } else {
            answer = Perform(job.Request);
            // A lasting refusal such as 400 does not break the chain: the server has dealt with
            // that call and the next may go. Only the worker touches _brokenChain, so it needs no
            // lock.
            if (job.Request.Chain != 0 && answer.WorthRetrying()) _brokenChain = job.Request.Chain;
        }
        // Comes before the _stopping check below, so a call cut off by Stop still reports its
        // outcome, and before the answer is moved into _done.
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
            // With no handler the job never reaches RunAnswers, so it is counted off here.
            --_pending;
        }
    }
    {
        std::lock_guard http(_httpMutex);
        if (_easy) curl_easy_cleanup(static_cast<CURL*>(_easy));
        if (_multi) curl_multi_cleanup(static_cast<CURLM*>(_multi));
        // Cleared under the same lock as the clean-up, so a Stop still looping finds null and
        // skips the wake-up.
        _easy = nullptr;
        _multi = nullptr;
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
            // Copied so that _mutex is not held during the network exchange.
            token = _sessionToken;
        }
        if (token.empty()) return Failed("Not logged in.");
    }
    BackendAnswer answer = Exchange(call, token);
    // Refresh is evaluated last, only for a session call answered with 401. A 401 to a login goes
    // straight back to the caller.
    if (call.Auth == Access::Session && answer.Failure.empty() && answer.Status == 401 && Refresh()) {
        std::lock_guard lock(_mutex);
        token = _sessionToken;
    } else {
        if (call.Auth == Access::Login && answer.Ok() && !KeepTokens(answer))
            return Failed("The server's login answer could not be read.");
        return answer;
    }
    // Sends the same Call, so the idempotency key is the same as in the first try. A second 401 is
    // returned as it is, which rules out a loop.
    return Exchange(call, token);
}

BackendAnswer BackendClient::Exchange(const Call& call, const std::string& token) {
    CURL* easy = static_cast<CURL*>(_easy);
    CURLM* multi = static_cast<CURLM*>(_multi);
    if (!easy || !multi || !_address) return Failed("The server's address is not an http or https URL.");
    {
        std::lock_guard lock(_mutex);
        // One call can need up to three exchanges: the first try, the refresh and the repeat. This
        // keeps a later one from starting after Stop.
        if (_stopping) return Failed("The call was cut off.");
    }
    // Drops the previous call's options, among them pointers to an Arrival and a header list that
    // no longer exist, but keeps open connections.
    curl_easy_reset(easy);
    const std::string url = _address->SchemeHostPort + _address->PathPrefix + call.Path;
    Arrival arrival;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: application/json");
    // No "100 Continue" round trip before a body.
    headers = curl_slist_append(headers, "Expect:");
    if (!token.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
    if (!call.IdempotencyKey.empty()) headers = curl_slist_append(headers, ("Idempotency-Key: " + call.IdempotencyKey).c_str());
    // A POST with empty text still counts as having a body: it gets the content type and is sent
    // with length 0.
    const bool withBody = !call.Body.empty() || call.Method == "POST";
    if (withBody) headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect comes back as an ordinary 3xx answer, which Refused() reports, so the token is
    // not carried to another address.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (call.Method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer, so call.Body must live until the transfer ends; the
        // caller holds the Call that long. The explicit size spares libcurl from looking for a
        // terminating zero.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, call.Body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.Body.size()));
    } else if (call.Method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, call.Method.c_str());
        if (withBody) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, call.Body.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.Body.size()));
        }
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(CONNECT_TIMEOUT).count()));
    // The whole exchange, however the server trickles it; and a server silent for a read's
    // worth ends it sooner.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(CALL_DEADLINE).count()));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(READ_TIMEOUT.count()));
    // Turns down a body whose declared length is already too big; OnBody does the counting when no
    // length is declared.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MAX_BODY));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &arrival);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &arrival);
    // The system's certificate authorities (libcurl's default bundle), and the name checked.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);

    CURLcode result = CURLE_OK;
    bool cut = false;
    curl_multi_add_handle(multi, easy);
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            // Describe has no case for this code, so the player reads the general "could not be
            // reached" text.
            result = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        bool done = false;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg == CURLMSG_DONE && m->easy_handle == easy) {
                result = m->data.result;
                done = true;
            }
        }
        // Checked before _stopping: an answer that is already complete is kept even if Stop has
        // been called, and OnWorker learns of it.
        if (done) break;
        {
            std::lock_guard lock(_mutex);
            if (_stopping) {
                cut = true;
                break;
            }
        }
        // Woken at once by Stop; otherwise as soon as the connection has something.
        curl_multi_poll(multi, nullptr, 0, 200, nullptr);
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // The handle must leave the multi before the header list is freed and `arrival` goes out of
    // scope, as the transfer points at both. It also has to be out before the next call can add it
    // again.
    curl_multi_remove_handle(multi, easy);
    curl_slist_free_all(headers);
    // The order matters. After a cut, result is still CURLE_OK and would pass for an answer; after
    // a limit, it is a write error that Describe would report as an unreachable server.
    if (cut) return Failed("The call was cut off.");
    if (arrival.HeadersTooLong) return Failed("The server's answer had too many headers.");
    if (arrival.BodyTooLong || result == CURLE_FILESIZE_EXCEEDED) return Failed("The server's answer was too long.");
    if (result != CURLE_OK) return Failed(Describe(result));
    BackendAnswer answer;
    answer.Status = static_cast<int>(status);
    answer.Body = std::move(arrival.Body);
    return answer;
}

// Runs on the worker, from Perform. It calls Exchange directly, because going through Perform
// could not give it more than this and would hide the single-retry rule.
bool BackendClient::Refresh() {
    std::string refresh;
    {
        std::lock_guard lock(_mutex);
        refresh = _refreshToken;
    }
    // The token can be missing although the call had a session, when ForgetSession ran during the
    // first try. Perform then returns the 401.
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
    // With exceptions off, broken JSON gives a discarded value, which is not an object and fails
    // the next check.
    const nlohmann::json parsed = nlohmann::json::parse(answer.Body, nullptr, false);
    if (!parsed.is_object()) return false;
    const auto session = parsed.find("sessionToken");
    const auto refresh = parsed.find("refreshToken");
    // Both tokens are checked before either is stored, so a bad answer leaves the old pair whole.
    // The body still holds the tokens then, and Perform must replace the answer rather than pass
    // it on.
    if (session == parsed.end() || refresh == parsed.end() || !SaneToken(*session) || !SaneToken(*refresh)) return false;
    {
        std::lock_guard lock(_mutex);
        _sessionToken = session->get<std::string>();
        _refreshToken = refresh->get<std::string>();
    }
    // The main thread gets what it may show, never a token.
    nlohmann::json kept = nlohmann::json::object();
    // Copies by name and type, so any other field is dropped:
    // {"accountId":17,"sessionToken":"x","refreshToken":"y"} becomes {"accountId":17}. An
    // accountId sent as a string is dropped too.
    for (const char* key : {"accountId", "newlyCreated"})
        if (const auto it = parsed.find(key); it != parsed.end() && (it->is_number_integer() || it->is_boolean())) kept[key] = *it;
    answer.Body = kept.dump();
    return true;
}

} // namespace game
