#pragma once
// The server's settings: command-line flags over environment variables over defaults.
#include <cstdint>
#include <string>
#include <vector>

namespace vserver {

struct Config {
    std::string ListenHost = "127.0.0.1";
    int ListenPort = 8480;
    std::string DataDir = "./server-data";
    std::string DatabaseUrl;
    std::string TlsCert, TlsKey;
    bool AllowPlainHttp = false;
    std::string PublicUrl;
    std::string TokenKeyFile;
    int64_t SessionTtl = 900;
    int64_t RefreshTtl = 30LL * 24 * 3600;
    int64_t LockoutSeconds = 900;
    double RateAccount = 50;
    double RateAddress = 200;
    bool TrustProxy = false;
    int Threads = 96;
    int HashWorkers = 2;
    int DbPool = 16;
    std::string Today;
    // Off for the game's own in-process server, whose requests would only crowd the game's log.
    bool LogRequests = true;

    bool Tls() const { return !TlsCert.empty(); }
};

// Reads the settings; throws std::invalid_argument with a one-line reason. `help` is set when
// --help was asked for.
Config ParseConfig(const std::vector<std::string>& args, bool& help);
std::string Usage();

bool IsLoopback(const std::string& host);

} // namespace vserver
