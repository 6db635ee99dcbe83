#pragma once
// The server's HTTP/1.1 face, event-driven on Boost.Beast and Boost.Asio: a few event loops hold
// every connection (a slow or idle client costs a socket and a small buffer, never a thread), and
// requests whose headers and body are in are worked on by a bounded pool of workers, so that the
// database and the password hashing never run on a loop.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vserver {

struct HttpLimits {
    size_t HeaderBytes = 16 * 1024; // the request line and every header together; 431 beyond
    size_t RequestLine = 8 * 1024;  // 414 beyond
    int HeaderLines = 100;          // 431 beyond
    int HeaderTimeoutMs = 10'000;   // from the request's first byte to its last header
    int BodyTimeoutMs = 30'000;     // from the last header to the body's last byte
    int IdleTimeoutMs = 30'000;     // an open connection between requests
    int WriteTimeoutMs = 10'000;    // to hand an answer to a client that does not read
    int MaxConnections = 20'000;    // in all; refused at accept beyond
    int MaxPerAddress = 256;        // from one client address; refused at accept beyond
    size_t BodyLimit = 16 * 1024 * 1024 + 64 * 1024; // no route takes more (413)
};

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string Method;
    std::string Target; // as sent
    std::string Path;   // the target's path, percent-decoded
    std::string Query;  // the raw text after '?'
    int Version = 11;   // 10 or 11
    HeaderPairs Headers;
    std::string Body;
    std::string Peer; // the connection's remote address
    std::chrono::steady_clock::time_point Start;
    int Route = -1; // what the handlers found for it, theirs to use

    bool Has(std::string_view name) const;
    // The first header of that name (case-insensitive), empty when there is none.
    std::string Header(std::string_view name) const;
    // The first query parameter of that name, decoded ('+' is a space); empty when absent.
    std::string Param(std::string_view name) const;
};

struct HttpResponse {
    int Status = 200;
    HeaderPairs Headers;
    std::string Body;
    // The connection ends after this answer (a refusal before the body was read, say).
    bool Close = false;

    void Set(std::string name, std::string value);
};

// Percent-decoding; with plusIsSpace a '+' is a space (query text).
std::string UrlDecode(std::string_view text, bool plusIsSpace);

class HttpServer {
public:
    struct Handlers {
        // On the connection's loop, once the headers are in: an answer given before the body is
        // read (the connection ends with it), or none to go on.
        std::function<std::optional<HttpResponse>(const HttpRequest&)> Screen;
        // On the loop, once the request is whole: which pool of workers answers it (0 or 1).
        std::function<int(HttpRequest&)> PoolOf;
        // On a worker of that pool: the answer.
        std::function<HttpResponse(HttpRequest&)> Handle;
        // On the loop: the answer to a request that could not be read (400, 413, 414, 431);
        // method is the request line's first word, as far as it could be read.
        std::function<HttpResponse(int status, const std::string& method, const std::string& peer)> Unreadable;
    };

    // loops: event loops (threads); workers, slowWorkers: requests worked on at once by each of
    // the two pools (the second for the requests that wait on slow work, such as password
    // hashing, so that they never hold up the rest). TLS when certFile is set.
    HttpServer(HttpLimits limits, int loops, int workers, int slowWorkers, Handlers handlers, const std::string& certFile = "",
               const std::string& keyFile = "");
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; answers the port (the chosen one for port 0). Throws on failure.
    int Bind(const std::string& host, int port);
    // Runs the loops until Stop() and every connection has ended.
    void Serve();
    // Stops accepting, closes idle connections at once and lets requests under way finish (their
    // answers end their connections). Safe from any thread, more than once.
    void Stop();

    // Prometheus text of the connection counters.
    std::string RenderMetrics() const;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

// The reason phrase of a status, as the server writes it.
const char* StatusText(int status);

} // namespace vserver
