#pragma once
// The HTTP side of the backend client: one worker thread holding one keep-alive connection to
// valkyn-server (libcurl's multi interface, so a stop cuts a call off at once), a queue of calls in, a queue of answers out. The worker never runs game code:
// an answer's handler runs on the main thread when RunAnswers is called (BackendHelper's
// Update), so a scene without a BackendHelper never runs a handler at all. The session and
// refresh tokens live only here, in memory, and are never logged or handed out.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace game {

// What came back for one call.
struct BackendAnswer {
    // The HTTP status; 0 when no answer came.
    int Status = 0;
    // The answer's body (never more than BackendClient::MAX_BODY bytes); a login's answer
    // without its tokens.
    std::string Body;
    // Why no usable answer came (no server, no connection, a time limit, a cut answer); empty
    // when the server answered.
    std::string Failure;

    bool Ok() const { return Failure.empty() && Status >= 200 && Status < 300; }
    // The server answered, with an error status.
    bool Refused() const { return Failure.empty() && Status >= 300; }
    // Worth sending again later: no answer, the server's own trouble, too many calls, or a
    // session that could not be renewed. Any other refusal is for good.
    bool WorthRetrying() const {
        return !Failure.empty() || Status >= 500 || Status == 401 || Status == 408 || Status == 429 || Status < 200;
    }
};

// Where the server is: "http(s)://host[:port]" and a path every call goes under.
struct ServerAddress {
    std::string SchemeHostPort;
    std::string PathPrefix;
    // None when the text is not an http or https URL the client can use.
    static std::optional<ServerAddress> Parse(const std::string& url);
    // The host is this machine: localhost, 127.0.0.0/8 or [::1].
    bool IsLoopback() const;
};

class BackendClient {
public:
    // A server that does not take the connection within this is unreachable; one that takes it
    // and then says nothing for READ_TIMEOUT is a failure, so a call never waits for ever.
    static constexpr std::chrono::seconds CONNECT_TIMEOUT{3};
    static constexpr std::chrono::seconds READ_TIMEOUT{10};
    // However the server trickles its answer, a call ends by this.
    static constexpr std::chrono::seconds CALL_DEADLINE{10};
    // No answer of our API comes near these; a longer one is cut off and counts as a failure,
    // so a server that sends for ever costs no memory.
    static constexpr size_t MAX_BODY = 1 << 20;
    static constexpr size_t MAX_HEADERS = 64 << 10;
    // libcurl's process-wide set-up, once, before the first transfer of any of the game's clients.
    static void InitLibrary();
    // Calls waiting beyond this are dropped (a server that has gone quiet during a long run).
    static constexpr size_t MAX_QUEUED = 512;

    enum class Access {
        // No token needed (the catalogue).
        Open,
        // Carries the session token; a 401 refreshes the session once and tries again.
        Session,
        // A login: the tokens of a successful answer are kept and taken out of the body.
        Login,
    };

    struct Call {
        std::string Method = "POST";
        // Under the server's address, "/v1/...".
        std::string Path;
        // JSON text; empty sends no body.
        std::string Body;
        Access Auth = Access::Session;
        // Writes that must happen once however often they are sent (gold, purchases).
        std::string IdempotencyKey;
        // Calls of one chain (non-zero) keep their order: once one of them goes unanswered the
        // rest of that chain are not sent at all, and come back with a failure.
        uint64_t Chain = 0;
        // Runs on the worker as soon as the answer is there, even when the client is stopping
        // (the reports' queue, which must learn what the server has before the game quits).
        std::function<void(const BackendAnswer&)> OnWorker;
    };
    using Handler = std::function<void(const BackendAnswer&)>;

    // An address that does not parse makes every call fail at once.
    explicit BackendClient(std::string url);
    ~BackendClient();
    BackendClient(const BackendClient&) = delete;
    BackendClient& operator=(const BackendClient&) = delete;

    const std::string& Url() const { return _url; }

    // Queues a call; the handler (when given) runs on the main thread in RunAnswers.
    void Send(Call call, Handler handler = {});
    // Queues other work for the worker (the credential store's slow calls), in the same order
    // as the calls; `then` runs on the main thread in RunAnswers.
    void Post(std::function<void()> work, std::function<void()> then = {});
    // Main thread: runs the handlers of the answers that have come; returns how many ran.
    size_t RunAnswers();
    // Calls queued, under way, or answered with a handler not yet run.
    int Pending() const { return _pending.load(); }
    // Whether the worker holds a session (a login succeeded and no refresh failed since).
    bool HasSession() const;
    // Forgets the session (a new login replaces it anyway).
    void ForgetSession();
    // Stops the worker: the call under way is cut off, queued calls are dropped, no handler
    // runs any more. Called by the destructor.
    void Stop();

    // A fresh random key for Idempotency-Key.
    static std::string NewIdempotencyKey();

private:
    struct Job {
        Call Request;
        std::function<void()> Work;
        Handler OnAnswer;
        std::function<void()> Then;
    };
    struct Done {
        BackendAnswer Answer;
        Handler OnAnswer;
        std::function<void()> Then;
    };

    void Enqueue(Job job);
    void WorkerLoop();
    BackendAnswer Perform(const Call& call);
    BackendAnswer Exchange(const Call& call, const std::string& token);
    bool Refresh();
    // Takes the tokens out of a login's answer; false when they are not there or not sane.
    bool KeepTokens(BackendAnswer& answer);

    const std::string _url;
    const std::optional<ServerAddress> _address;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    std::deque<Done> _done;
    bool _stopping = false;
    bool _workerDone = false;
    std::condition_variable _workerFinished;
    std::atomic<int> _pending{0};
    // The chain that lost a call; its later calls are not sent.
    uint64_t _brokenChain = 0;

    // Only the worker reads and writes these, except ForgetSession and HasSession (under _mutex).
    std::string _sessionToken;
    std::string _refreshToken;

    // libcurl's multi and easy handles (CURLM*, CURL*), the worker's own; Stop only wakes the
    // multi handle, under _httpMutex.
    std::mutex _httpMutex;
    void* _multi = nullptr;
    void* _easy = nullptr;
    std::thread _worker;
};

} // namespace game
