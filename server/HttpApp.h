#pragma once
// The HTTP face of the service: the route table, bearer tokens, body limits, rate limits, one
// log line and the metrics of every request, over the event-driven layer of Http.h.
#include <memory>
#include <string>

#include "server/Config.h"
#include "server/Limits.h"
#include "server/Routes.h"
#include "server/Service.h"

namespace vserver {

class HttpServer;

class HttpApp {
public:
    HttpApp(const Config& config, Service& service, const Clock& clock);
    ~HttpApp();
    // Binds; answers the port (the one chosen when the config asked for 0). Throws on failure.
    int Bind();
    // Serves until Stop(); requests under way are finished first.
    void Serve();
    void Stop();

private:
    std::optional<HttpResponse> Screen(const HttpRequest& req);
    HttpResponse Handle(HttpRequest& req);
    HttpResponse Unreadable(int status, const std::string& method, const std::string& peer);
    void Finish(const HttpRequest& req, const HttpResponse& res, int endpoint, int64_t account, const std::string& address,
                const std::string& method);
    std::string Address(const HttpRequest& req) const;

    const Config& _config;
    Service& _service;
    Routes _routes;
    Metrics _metrics;
    RateLimiter _perAccount, _perAddress;
    std::unique_ptr<HttpServer> _server;
};

// Requests worked on at once: three a core with SQLite, the pool's connections with PostgreSQL
// (or --gate). Beside them, the requests that hash a password have a worker each of the hash workers.
int RequestWorkers(const Config& config);
int SlowWorkers(const Config& config);

// One JSON object per line on standard error.
void LogLine(const nlohmann::json& line);
// Waits until every line so far is written.
void FlushLog();

} // namespace vserver
