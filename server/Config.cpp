/*
 * Turns the process environment and the command line into one checked Config. A single table ties
 * a flag to its environment variable and its setter; ParseConfig runs the set variables through it
 * first and the arguments second, so a flag overwrites a variable and a variable overwrites a
 * default. Setters check one value as it comes in, while the rules that span several settings wait
 * for the final values. A refused value ends in std::invalid_argument, thrown by Fail.
 */
#include "server/Config.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>

namespace vserver {
namespace {

// Being noreturn, it lets callers go on after a check as though the check had held, without a
// return of their own.
[[noreturn]] void Fail(const std::string& why) { throw std::invalid_argument(why); }

// Accepts the text only if stoll consumed all of it: "15x" stops after two of three characters and
// is refused. Empty text, plain words and values too large for long long make stoll throw, which
// ends as used == 0 and gives the same message. Both bounds are inclusive.
int64_t Number(const std::string& name, const std::string& text, int64_t lo, int64_t hi) {
    size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(text, &used);
    } catch (...) {
        used = 0;
    }
    if (used == 0 || used != text.size()) Fail(name + " must be a whole number, not \"" + text + "\"");
    if (v < lo || v > hi) Fail(name + " must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    return v;
}

// The match is exact and case-sensitive. Other text, "TRUE" included, counts as off and raises no
// error.
bool Truthy(const std::string& v) { return v == "1" || v == "true" || v == "yes" || v == "on"; }

void SetListen(Config& c, const std::string& name, const std::string& v) {
    // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:8480"
    // gives "[::1]" and "8480". An empty host, as in ":8480", is refused.
    size_t colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0) Fail(name + " must be HOST:PORT, not \"" + v + "\"");
    std::string host = v.substr(0, colon);
    // The brackets must go, since inet_pton in IsLoopback takes the bare address "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    c.ListenHost = host;
    c.ListenPort = static_cast<int>(Number(name + "'s port", v.substr(colon + 1), 0, 65535));
}

void CheckDate(const std::string& name, const std::string& v) {
    int y = 0, m = 0, d = 0;
    char extra = 0;
    // The extra %c is there to fail: "2024-01-05x" converts four items instead of three. The
    // length test catches short forms such as "2024-1-5", which also yields three numbers but has
    // eight characters.
    if (std::sscanf(v.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3 || y < 2018 || y > 9999 || m < 1 || m > 12 ||
        d < 1 || d > 31 || v.size() != 10)
        Fail(name + " must be a date YYYY-MM-DD on or after 2018-10-01");
}

struct Setting {
    const char* Env;
    // False for switches: on the command line they take no following argument and are applied with
    // "1". Their environment variable still carries text, which Truthy judges.
    bool TakesValue;
    // The name is whichever of flag or variable supplied the value, so that an error points at
    // what the user wrote.
    std::function<void(Config&, const std::string& name, const std::string& value)> Apply;
};

// Built once, on first use. Numeric setters narrow to int only after Number has checked the range,
// so a new entry needs an upper bound that fits its field.
const std::map<std::string, Setting>& Settings() {
    static const std::map<std::string, Setting> all = {
        {"--listen", {"VALKYN_LISTEN", true, SetListen}},
        {"--data", {"VALKYN_DATA", true, [](Config& c, auto&, auto& v) { c.DataDir = v; }}},
        {"--database", {"VALKYN_DATABASE_URL", true, [](Config& c, auto&, auto& v) { c.DatabaseUrl = v; }}},
        {"--tls-cert", {"VALKYN_TLS_CERT", true, [](Config& c, auto&, auto& v) { c.TlsCert = v; }}},
        {"--tls-key", {"VALKYN_TLS_KEY", true, [](Config& c, auto&, auto& v) { c.TlsKey = v; }}},
        {"--allow-plain-http", {"VALKYN_ALLOW_PLAIN_HTTP", false, [](Config& c, auto&, auto& v) { c.AllowPlainHttp = Truthy(v); }}},
        {"--public-url", {"VALKYN_PUBLIC_URL", true, [](Config& c, auto&, auto& v) { c.PublicUrl = v; }}},
        {"--token-key-file", {"VALKYN_TOKEN_KEY_FILE", true, [](Config& c, auto&, auto& v) { c.TokenKeyFile = v; }}},
        {"--session-ttl", {"VALKYN_SESSION_TTL", true, [](Config& c, auto& n, auto& v) { c.SessionTtl = Number(n, v, 1, 86400); }}},
        {"--refresh-ttl", {"VALKYN_REFRESH_TTL", true, [](Config& c, auto& n, auto& v) { c.RefreshTtl = Number(n, v, 60, 400LL * 86400); }}},
        {"--lockout-seconds", {"VALKYN_LOCKOUT_SECONDS", true, [](Config& c, auto& n, auto& v) { c.LockoutSeconds = Number(n, v, 1, 86400); }}},
        {"--rate-account", {"VALKYN_RATE_ACCOUNT", true, [](Config& c, auto& n, auto& v) { c.RateAccount = static_cast<double>(Number(n, v, 0, 1000000)); }}},
        {"--rate-address", {"VALKYN_RATE_ADDRESS", true, [](Config& c, auto& n, auto& v) { c.RateAddress = static_cast<double>(Number(n, v, 0, 1000000)); }}},
        {"--trust-proxy", {"VALKYN_TRUST_PROXY", false, [](Config& c, auto&, auto& v) { c.TrustProxy = Truthy(v); }}},
        {"--threads", {"VALKYN_THREADS", true, [](Config& c, auto& n, auto& v) { c.Threads = static_cast<int>(Number(n, v, 0, 1024)); }}},
        {"--hash-workers", {"VALKYN_HASH_WORKERS", true, [](Config& c, auto& n, auto& v) { c.HashWorkers = static_cast<int>(Number(n, v, 1, 64)); }}},
        {"--db-pool", {"VALKYN_DB_POOL", true, [](Config& c, auto& n, auto& v) { c.DbPool = static_cast<int>(Number(n, v, 1, 1024)); }}},
        {"--gate", {"VALKYN_GATE", true, [](Config& c, auto& n, auto& v) { c.Gate = static_cast<int>(Number(n, v, 0, 4096)); }}},
        {"--max-header-bytes", {"VALKYN_MAX_HEADER_BYTES", true, [](Config& c, auto& n, auto& v) { c.MaxHeaderBytes = static_cast<int>(Number(n, v, 1024, 1 << 20)); }}},
        {"--max-header-lines", {"VALKYN_MAX_HEADER_LINES", true, [](Config& c, auto& n, auto& v) { c.MaxHeaderLines = static_cast<int>(Number(n, v, 8, 10000)); }}},
        {"--header-timeout", {"VALKYN_HEADER_TIMEOUT", true, [](Config& c, auto& n, auto& v) { c.HeaderTimeoutSeconds = static_cast<int>(Number(n, v, 1, 3600)); }}},
        {"--body-timeout", {"VALKYN_BODY_TIMEOUT", true, [](Config& c, auto& n, auto& v) { c.BodyTimeoutSeconds = static_cast<int>(Number(n, v, 1, 3600)); }}},
        {"--idle-timeout", {"VALKYN_IDLE_TIMEOUT", true, [](Config& c, auto& n, auto& v) { c.IdleTimeoutSeconds = static_cast<int>(Number(n, v, 1, 3600)); }}},
        {"--max-connections", {"VALKYN_MAX_CONNECTIONS", true, [](Config& c, auto& n, auto& v) { c.MaxConnections = static_cast<int>(Number(n, v, 1, 1000000)); }}},
        {"--max-connections-per-address", {"VALKYN_MAX_CONNECTIONS_PER_ADDRESS", true, [](Config& c, auto& n, auto& v) { c.MaxConnectionsPerAddress = static_cast<int>(Number(n, v, 1, 1000000)); }}},
        {"--login-failure-burst", {"VALKYN_LOGIN_FAILURE_BURST", true, [](Config& c, auto& n, auto& v) { c.LoginFailureBurst = static_cast<int>(Number(n, v, 1, 100000)); }}},
        {"--login-failures-per-minute", {"VALKYN_LOGIN_FAILURES_PER_MINUTE", true, [](Config& c, auto& n, auto& v) { c.LoginFailuresPerMinute = static_cast<int>(Number(n, v, 1, 100000)); }}},
        {"--test-clock-file", {"VALKYN_TEST_CLOCK_FILE", true, [](Config& c, auto&, auto& v) { c.TestClockFile = v; }}},
        {"--today", {"VALKYN_TODAY", true, [](Config& c, auto& n, auto& v) { CheckDate(n, v); c.Today = v; }}},
    };
    return all;
}

} // namespace

// Judges the text alone and looks up no names, so a host name other than "localhost" is not
// loopback even if it resolves to one.
bool IsLoopback(const std::string& host) {
    if (host == "localhost") return true;
    in_addr a4{};
    if (inet_pton(AF_INET, host.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
    in6_addr a6{};
    if (inet_pton(AF_INET6, host.c_str(), &a6) == 1) return IN6_IS_ADDR_LOOPBACK(&a6);
    return false;
}

std::string Usage() {
    // Written by hand, not generated from Settings, so a new flag has to be added in both places.
    return "usage: valkyn-server [--listen HOST:PORT] [--data DIR] [--database URL] [--tls-cert FILE --tls-key FILE]\n"
           "                     [--allow-plain-http] [--public-url URL] [--token-key-file FILE] [--session-ttl S]\n"
           "                     [--refresh-ttl S] [--lockout-seconds S] [--rate-account N] [--rate-address N]\n"
           "                     [--trust-proxy] [--threads N] [--hash-workers N] [--db-pool N] [--gate N]\n"
           "                     [--today YYYY-MM-DD] [--max-header-bytes N] [--max-header-lines N] [--header-timeout S]\n"
           "                     [--body-timeout S] [--idle-timeout S] [--max-connections N]\n"
           "                     [--max-connections-per-address N] [--login-failure-burst N]\n"
           "                     [--login-failures-per-minute N]\n"
           "Every flag also reads an environment variable (VALKYN_LISTEN, VALKYN_DATA, VALKYN_DATABASE_URL, ...);\n"
           "docs/server.md lists them.\n";
}

Config ParseConfig(const std::vector<std::string>& args, bool& help) {
    Config c;
    help = false;
    // An empty variable counts as unset and leaves the default in place.
    for (const auto& [flag, s] : Settings())
        if (const char* v = std::getenv(s.Env); v && *v) s.Apply(c, s.Env, v);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Returns before the closing checks, so the caller must look at help before using this
        // Config.
        if (a == "--help" || a == "-h") {
            help = true;
            return c;
        }
        auto it = Settings().find(a);
        if (it == Settings().end()) Fail("unknown argument \"" + a + "\" (see --help)");
        if (!it->second.TakesValue) {
            it->second.Apply(c, a, "1");
            continue;
        }
        if (i + 1 >= args.size()) Fail(a + " needs a value");
        // Steps past the value so the loop doesn't read it as a flag. A repeated flag simply
        // applies again, and the last one wins.
        it->second.Apply(c, a, args[++i]);
    }
    // True when exactly one of the two is given. Tls() looks at the certificate alone, so the next
    // check relies on this one.
    if (c.TlsCert.empty() != c.TlsKey.empty()) Fail("--tls-cert and --tls-key go together");
    if (!c.Tls() && !c.AllowPlainHttp && !IsLoopback(c.ListenHost))
        Fail("plain HTTP is served on loopback only: give --tls-cert and --tls-key, or --allow-plain-http behind a TLS proxy");
    if (c.DataDir.empty()) Fail("--data must name a folder");
    if (!c.TestClockFile.empty()) {
        // A clock from a file would let whoever writes it hand out rate budgets: tests only.
        const char* hooks = std::getenv("VALKYN_TEST_HOOKS");
        if (!hooks || std::string(hooks) != "1" || !IsLoopback(c.ListenHost))
            Fail("--test-clock-file is for tests: it needs VALKYN_TEST_HOOKS=1 and a loopback address");
    }
    // Filled in last so that it follows the final folder: "--data /srv/v" gives
    // "/srv/v/token.key".
    if (c.TokenKeyFile.empty()) c.TokenKeyFile = c.DataDir + "/token.key";
    return c;
}

} // namespace vserver
