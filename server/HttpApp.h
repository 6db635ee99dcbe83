#pragma once
// The HTTP face of the service: routes, bearer tokens, body limits, rate limits, one log line
// and the metrics of every request.
#include <memory>
#include <string>

#include "server/Config.h"
#include "server/Limits.h"
#include "server/Service.h"

namespace httplib {
class Server;
}

namespace vserver {

class HttpApp {
public:
    HttpApp(const Config& config, Service& service);
    ~HttpApp();
    // Binds; answers the port (the one chosen when the config asked for 0). Throws on failure.
    int Bind();
    // Serves until Stop(); requests under way are finished first.
    void Serve();
    void Stop();

private:
    void Routes();

    const Config& _config;
    Service& _service;
    std::unique_ptr<httplib::Server> _server;
    Metrics _metrics;
    RateLimiter _perAccount, _perAddress;
};

// One JSON object per line on standard error.
void LogLine(const nlohmann::json& line);
// Waits until every line so far is written.
void FlushLog();

} // namespace vserver
