// What one client may cost the server, against the real process on real sockets: idle and
// trickling connections from other addresses leave a player served, oversized heads are refused
// before they are held in memory, every limit is a setting, pipelined and half-closed requests
// are answered, connection caps refuse at accept, and SIGTERM ends idle connections at once.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/support/Api.h"
#include "tests/server/support/RawHttp.h"
#include "tests/server/support/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace valkyn::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// 127.0.0.N: the attackers' addresses start at 2; the test's own client is 127.0.0.1.
std::string Loopback(int n) { return "127.0.0." + std::to_string(n); }

struct LimitsServer {
    explicit LimitsServer(std::vector<std::string> flags = {}) : data("valkyn-limits"), server(Options(data, std::move(flags))) {}
    static ServerOptions Options(const TempFolder& data, std::vector<std::string> flags) {
        ServerOptions o;
        o.data = data.path();
        o.flags = std::move(flags);
        return o;
    }
    TempFolder data;
    ServerProcess server;
};

// The value of a metric line `name VALUE` in /metrics, -1 when it is missing.
double Metric(const std::string& text, const std::string& name) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + " ", 0) == 0) return std::stod(line.substr(name.size() + 1));
    return -1;
}

TEST(ServerLimits, IdleAndTricklingClientsLeaveAPlayerServedWithinASecond) {
    RaiseFileLimit();
    LimitsServer s;
    const int port = s.server.Port();

    // 1,000 connections that send nothing, 50 from each of 20 addresses.
    std::vector<RawConn> idle(1000);
    for (size_t i = 0; i < idle.size(); ++i)
        ASSERT_TRUE(idle[i].Open(port, Loopback(2 + static_cast<int>(i / 50)))) << "idle connection " << i << ": " << idle[i].Why;
    // 200 that trickle a header one byte at a time, from 20 more addresses.
    std::vector<RawConn> slow(200);
    for (size_t i = 0; i < slow.size(); ++i) {
        ASSERT_TRUE(slow[i].Open(port, Loopback(30 + static_cast<int>(i / 10)))) << slow[i].Why;
        slow[i].Send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done.load()) {
            for (RawConn& c : slow)
                if (c.IsOpen() && !c.Send("a")) c.Close();
            std::this_thread::sleep_for(300ms);
        }
    });

    Api api(s.server.Url());
    const Session hero = api.LoginCustom("limits-idle-hero");
    double slowest = 0;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        const Reply r = i % 2 ? api.Script(hero.token, "getGeneralData") : api.Script(hero.token, "addGold", {{"amount", 1}});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        slowest = std::max(slowest, seconds);
        EXPECT_EQ(r.status, 200) << r.Describe();
    }
    done = true;
    trickle.join();
    EXPECT_LT(slowest, 1.0) << "with 1,000 idle and 200 trickling connections open, the slowest of 20 calls took " << slowest << " s";

    // They were held, not refused: the server counts them open.
    const Reply m = api.Get("/metrics");
    ASSERT_EQ(m.status, 200);
    EXPECT_GE(Metric(m.body, "valkyn_connections_open"), 1000) << m.body.substr(0, 400);
}

TEST(ServerLimits, HeadsBeyondTheLimitsAreRefusedBeforeTheyAreHeld) {
    LimitsServer s;
    const int port = s.server.Port();

    // 20 MB of short header lines: refused with 431 after the first 16 KiB, never read whole.
    {
        ASSERT_TRUE(ResetPeak(s.server.Pid()));
        const long before = PeakKb(s.server.Pid());
        RawConn c;
        ASSERT_TRUE(c.Open(port, Loopback(2))) << c.Why;
        std::thread flood([&] {
            std::string block;
            for (int i = 0; i < 4096; ++i) block += "X-Pad-" + std::to_string(i) + ": vvvvvvvvvvvv\r\n";
            c.Send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            for (size_t sent = 0; sent < 20u << 20; sent += block.size())
                if (!c.Send(block)) return;
        });
        const RawAnswer a = ReadRawAnswer(c, 20000);
        flood.join();
        const long grown = PeakKb(s.server.Pid()) - before;
        EXPECT_TRUE(a.Complete && a.Status == 431) << a.Describe();
        EXPECT_EQ(a.Header("connection"), "close");
        EXPECT_LT(grown, 16 * 1024) << "20 MB of headers made the server's memory grow by " << grown / 1024 << " MiB";
    }

    // Each limit on its own, on a connection of its own.
    struct Case {
        const char* Label;
        std::string Bytes;
        int Status;
    };
    std::string manyLines;
    for (int i = 0; i < 150; ++i) manyLines += "X-L" + std::to_string(i) + ": v\r\n";
    const std::vector<Case> cases = {
        {"150 header lines in 1.5 KiB", RawGet("/healthz", manyLines), 431},
        {"one header of 17 KiB", RawGet("/healthz", "X-Big: " + std::string(17 * 1024, 'h') + "\r\n"), 431},
        {"a request line of 9 KiB", RawGet("/" + std::string(9 * 1024, 'u')), 414},
        {"a request line of 20 KiB", RawGet("/" + std::string(20 * 1024, 'u')), 414},
        {"headers of 15 KiB in all", RawGet("/healthz", "X-Big: " + std::string(15 * 1024, 'h') + "\r\n"), 200},
        {"99 header lines", RawGet("/healthz", manyLines.substr(0, manyLines.find("X-L98:"))), 200},
    };
    for (const Case& c : cases) {
        RawConn conn;
        ASSERT_TRUE(conn.Open(port)) << conn.Why;
        conn.Send(c.Bytes);
        const RawAnswer a = ReadRawAnswer(conn);
        EXPECT_TRUE(a.Complete && a.Status == c.Status) << c.Label << ": " << a.Describe();
    }
}

TEST(ServerLimits, TheHeadLimitsAreSettings) {
    LimitsServer s({"--max-header-bytes", "4096", "--max-header-lines", "10"});
    struct Case {
        const char* Label;
        std::string Bytes;
        int Status;
    };
    const std::vector<Case> cases = {
        {"a header of 5 KiB over a limit of 4 KiB", RawGet("/healthz", "X-Big: " + std::string(5 * 1024, 'h') + "\r\n"), 431},
        {"a header of 3 KiB", RawGet("/healthz", "X-Big: " + std::string(3 * 1024, 'h') + "\r\n"), 200},
        {"12 lines over a limit of 10", RawGet("/healthz", [] {
             std::string h;
             for (int i = 0; i < 11; ++i) h += "X-L" + std::to_string(i) + ": v\r\n";
             return h;
         }()),
         431},
        {"8 lines", RawGet("/healthz", "X-A: 1\r\nX-B: 2\r\nX-C: 3\r\nX-D: 4\r\nX-E: 5\r\nX-F: 6\r\nX-G: 7\r\n"), 200},
    };
    for (const Case& c : cases) {
        RawConn conn;
        ASSERT_TRUE(conn.Open(s.server.Port())) << conn.Why;
        conn.Send(c.Bytes);
        const RawAnswer a = ReadRawAnswer(conn);
        EXPECT_TRUE(a.Complete && a.Status == c.Status) << c.Label << ": " << a.Describe();
    }
}

TEST(ServerLimits, TimeoutsEndIdleAndSlowConnectionsAndTheirSettingsHold) {
    LimitsServer s({"--header-timeout", "1", "--body-timeout", "1", "--idle-timeout", "1"});
    const int port = s.server.Port();
    const std::string body = R"({"customId":"limits-timeouts-hero"})";
    struct Case {
        const char* Label;
        std::string Bytes;
    };
    const std::vector<Case> stalled = {
        {"an idle connection", ""},
        {"half a head", "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n"},
        {"half a body", RawPost("/v1/auth/custom", body).substr(0, RawPost("/v1/auth/custom", body).size() - 5)},
    };
    for (const Case& c : stalled) {
        RawConn conn;
        ASSERT_TRUE(conn.Open(port)) << conn.Why;
        if (!c.Bytes.empty()) conn.Send(c.Bytes);
        const auto start = Clock::now();
        EXPECT_TRUE(conn.EndsWithin(6000)) << c.Label << " was still open after 6 s with timeouts of 1 s";
        EXPECT_GE(Clock::now() - start, 700ms) << c.Label << " was closed before its timeout";
    }
    // A keep-alive connection used within the idle time stays open and serves on.
    RawConn conn;
    ASSERT_TRUE(conn.Open(port)) << conn.Why;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(conn.Send(RawGet("/healthz"))) << conn.Why;
        const RawAnswer a = ReadRawAnswer(conn);
        ASSERT_TRUE(a.Complete && a.Status == 200) << "call " << i << ": " << a.Describe();
        EXPECT_EQ(a.Header("keep-alive"), "timeout=1");
        std::this_thread::sleep_for(400ms);
    }
}

TEST(ServerLimits, PipelinedRequestsAreAnsweredInOrder) {
    LimitsServer s;
    RawConn c;
    ASSERT_TRUE(c.Open(s.server.Port())) << c.Why;
    // Three requests in one write, the last a login with a body.
    ASSERT_TRUE(c.Send(RawGet("/healthz") + RawGet("/v1/catalogue") + RawPost("/v1/auth/custom", R"({"customId":"pipelined-hero"})") +
                       RawGet("/v1/leaderboards/top?board=total_stars&limit=1")));
    const RawAnswer health = ReadRawAnswer(c), catalogue = ReadRawAnswer(c), login = ReadRawAnswer(c), top = ReadRawAnswer(c);
    EXPECT_TRUE(health.Complete && health.Status == 200 && health.Body == R"({"status":"ok"})") << health.Describe();
    EXPECT_TRUE(catalogue.Complete && catalogue.Status == 200 && catalogue.Body.find("\"currency\":\"GC\"") != std::string::npos)
        << catalogue.Describe();
    EXPECT_TRUE(login.Complete && login.Status == 200 && login.Body.find("\"sessionToken\"") != std::string::npos) << login.Describe();
    EXPECT_TRUE(top.Complete && top.Status == 200 && top.Body.find("\"entries\"") != std::string::npos) << top.Describe();
    // Nothing more: four requests, four answers.
    EXPECT_TRUE(c.Buffer.empty()) << c.Buffer.substr(0, 200);
}

TEST(ServerLimits, AHalfClosedClientIsAnswered) {
    LimitsServer s;
    for (const std::string& request : {RawGet("/healthz"), RawPost("/v1/auth/custom", R"({"customId":"half-closed-hero"})")}) {
        RawConn c;
        ASSERT_TRUE(c.Open(s.server.Port())) << c.Why;
        ASSERT_TRUE(c.Send(request));
        // The client says it sends no more and waits for its answer.
        c.ShutdownWrite();
        const RawAnswer a = ReadRawAnswer(c);
        EXPECT_TRUE(a.Complete && a.Status == 200) << request.substr(0, 30) << ": " << a.Describe();
        EXPECT_TRUE(c.EndsWithin(5000)) << "the server kept a half-closed connection open after answering it";
    }
}

TEST(ServerLimits, ConnectionsBeyondTheCapsAreRefusedAtAcceptAndCounted) {
    LimitsServer s({"--max-connections-per-address", "4", "--max-connections", "10"});
    const int port = s.server.Port();
    auto served = [&](RawConn& c) {
        if (!c.Send(RawGet("/healthz"))) return false;
        const RawAnswer a = ReadRawAnswer(c, 5000);
        return a.Complete && a.Status == 200;
    };
    std::vector<RawConn> held(10);
    // Four from one address are served; a fifth from it is closed unanswered.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(held[static_cast<size_t>(i)].Open(port, Loopback(2)));
        EXPECT_TRUE(served(held[static_cast<size_t>(i)])) << "connection " << i << " from 127.0.0.2";
    }
    {
        RawConn over;
        ASSERT_TRUE(over.Open(port, Loopback(2)));
        over.Send(RawGet("/healthz"));
        const RawAnswer a = ReadRawAnswer(over, 5000);
        EXPECT_FALSE(a.Complete) << "a fifth connection from one address was served: " << a.Describe();
    }
    // Other addresses fill the total of ten; the eleventh is closed whatever its address.
    for (int i = 4; i < 10; ++i) {
        ASSERT_TRUE(held[static_cast<size_t>(i)].Open(port, Loopback(3 + (i - 4) / 3)));
        EXPECT_TRUE(served(held[static_cast<size_t>(i)])) << "connection " << i;
    }
    {
        RawConn over;
        ASSERT_TRUE(over.Open(port, Loopback(9)));
        over.Send(RawGet("/healthz"));
        const RawAnswer a = ReadRawAnswer(over, 5000);
        EXPECT_FALSE(a.Complete) << "an eleventh connection in all was served: " << a.Describe();
    }
    // One goes; a new one fits again, and the refusals are counted by reason.
    held[9].Close();
    std::this_thread::sleep_for(300ms);
    std::string metrics;
    for (int attempt = 0; attempt < 50 && metrics.empty(); ++attempt) {
        RawConn c;
        if (c.Open(port, Loopback(20)) && c.Send(RawGet("/metrics"))) {
            const RawAnswer a = ReadRawAnswer(c, 5000);
            if (a.Complete && a.Status == 200) metrics = a.Body;
        }
        if (metrics.empty()) std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(metrics.empty()) << "no connection was served after one of ten closed";
    EXPECT_EQ(Metric(metrics, "valkyn_connections_refused_total{reason=\"address\"}"), 1) << metrics;
    EXPECT_GE(Metric(metrics, "valkyn_connections_refused_total{reason=\"total\"}"), 1) << metrics;
    EXPECT_EQ(Metric(metrics, "valkyn_connections_open"), 10) << metrics;
}

TEST(ServerLimits, BehindATrustedProxyOnlyTheTotalCapCounts) {
    // Every connection comes from the proxy's address: a cap per address would cap the proxy.
    LimitsServer s({"--trust-proxy", "--max-connections-per-address", "2", "--max-connections", "6"});
    std::vector<RawConn> held(6);
    for (size_t i = 0; i < held.size(); ++i) {
        ASSERT_TRUE(held[i].Open(s.server.Port(), Loopback(2)));
        ASSERT_TRUE(held[i].Send(RawGet("/healthz", "X-Forwarded-For: 203.0.113." + std::to_string(i) + "\r\n")));
        const RawAnswer a = ReadRawAnswer(held[i], 5000);
        EXPECT_TRUE(a.Complete && a.Status == 200) << "connection " << i << " from the proxy: " << a.Describe();
    }
    RawConn over;
    ASSERT_TRUE(over.Open(s.server.Port(), Loopback(2)));
    over.Send(RawGet("/healthz"));
    EXPECT_FALSE(ReadRawAnswer(over, 5000).Complete) << "a seventh connection in all was served";
}

TEST(ServerLimits, SigtermEndsIdleConnectionsAtOnceAndFinishesRequestsUnderWay) {
    LimitsServer s;
    const int port = s.server.Port();
    std::vector<RawConn> idle(20);
    for (RawConn& c : idle) {
        ASSERT_TRUE(c.Open(port)) << c.Why;
        ASSERT_TRUE(c.Send(RawGet("/healthz")));
        ASSERT_TRUE(ReadRawAnswer(c).Complete);
    }
    // A request under way: its head is in, its body comes after the signal.
    const std::string login = RawPost("/v1/auth/custom", R"({"customId":"sigterm-hero"})");
    const size_t cut = login.size() - 6;
    RawConn busy;
    ASSERT_TRUE(busy.Open(port)) << busy.Why;
    ASSERT_TRUE(busy.Send(login.substr(0, cut)));
    std::this_thread::sleep_for(200ms);

    ::kill(s.server.Pid(), SIGTERM);
    const auto signalled = Clock::now();
    for (size_t i = 0; i < idle.size(); ++i) EXPECT_TRUE(idle[i].EndsWithin(2000)) << "idle connection " << i << " outlived SIGTERM";
    EXPECT_LT(Clock::now() - signalled, 2500ms) << "the idle keep-alive connections held the shutdown";
    EXPECT_FALSE(s.server.Exited()) << "the server left before the request under way was answered";

    ASSERT_TRUE(busy.Send(login.substr(cut)));
    const RawAnswer a = ReadRawAnswer(busy);
    EXPECT_TRUE(a.Complete && a.Status == 200 && a.Body.find("sessionToken") != std::string::npos) << a.Describe();
    EXPECT_EQ(a.Header("connection"), "close");
    int status = -1;
    for (int i = 0; i < 100 && !s.server.Exited(&status); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(status, 0) << "the server did not exit cleanly within 5 s of its last answer";
}

TEST(ServerLimits, TheOpenFilesLimitIsRaisedToTheHardLimit) {
    rlimit mine{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &mine), 0);
    if (mine.rlim_max <= 256) GTEST_SKIP() << "the hard limit is too low to see a difference";
    // The server inherits a low soft limit, as from a shell's default.
    rlimit low = mine;
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::unique_ptr<LimitsServer> s;
    try {
        s = std::make_unique<LimitsServer>();
    } catch (...) {
        ::setrlimit(RLIMIT_NOFILE, &mine);
        throw;
    }
    ::setrlimit(RLIMIT_NOFILE, &mine);
    std::ifstream in("/proc/" + std::to_string(s->server.Pid()) + "/limits");
    std::string line, found;
    while (std::getline(in, line))
        if (line.rfind("Max open files", 0) == 0) found = line;
    std::istringstream words(found.substr(std::string("Max open files").size()));
    std::string soft, hard;
    words >> soft >> hard;
    EXPECT_EQ(soft, hard) << found;
    EXPECT_NE(soft, "256") << found;
}

} // namespace
} // namespace valkyn::test
