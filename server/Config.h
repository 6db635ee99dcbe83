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
    // Event loops; 0: one for each core the server may use.
    int Threads = 0;
    int HashWorkers = 2;
    int DbPool = 16;
    // Requests worked on at once; 0: the usable cores with SQLite, the pool's size with PostgreSQL.
    int Gate = 0;
    std::string Today;
    // What one connection may cost before it is cut off.
    int MaxHeaderBytes = 16 * 1024; // the request line and every header together (431)
    int MaxHeaderLines = 100;       // header lines (431)
    int HeaderTimeoutSeconds = 10;  // from a request's first byte to its last header
    int BodyTimeoutSeconds = 30;    // for its body
    int IdleTimeoutSeconds = 30;    // a keep-alive connection between requests
    int MaxConnections = 20000;     // open at once in all; beyond, refused at accept
    int MaxConnectionsPerAddress = 256; // open at once from one client address
    // Failed e-mail logins one client address may make: a burst, then so many a minute.
    int LoginFailureBurst = 20;
    int LoginFailuresPerMinute = 10;
    // Test-only: the limits' clock is the milliseconds written in this file. Taken only with
    // VALKYN_TEST_HOOKS=1 in the environment and a loopback address.
    std::string TestClockFile;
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
