// The request budgets against the real process: per account and per address, a burst, its refill
// and its cap (an idle client saves up no more than one burst), and failed e-mail logins from one
// address as a refilling rate. The limits' clock is the test's own (--test-clock-file), so a
// refill needs no sleeping.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/server/support/Api.h"
#include "tests/server/support/RawHttp.h"
#include "tests/server/support/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace valkyn::test {
namespace {

class ServerRateLimit : public ::testing::Test {
protected:
    void Serve(std::vector<std::string> flags) {
        SetClock(1'000'000);
        ServerOptions o;
        o.data = _data.path();
        o.env = {"VALKYN_TEST_HOOKS=1"};
        o.flags = {"--test-clock-file", ClockFile()};
        o.flags.insert(o.flags.end(), flags.begin(), flags.end());
        _server = std::make_unique<ServerProcess>(o);
    }
    std::string ClockFile() const { return (_data.path() / "clock").string(); }
    // The limits' clock, in milliseconds; written whole, so the server never reads half of it.
    void SetClock(int64_t ms) {
        _now = ms;
        const std::string tmp = ClockFile() + ".tmp";
        {
            std::ofstream out(tmp);
            out << ms;
        }
        std::filesystem::rename(tmp, ClockFile());
    }
    void Advance(int64_t ms) { SetClock(_now + ms); }

    ServerProcess& server() { return *_server; }

    // One request on a connection of its own from `from`.
    RawAnswer From(const std::string& from, const std::string& request) {
        RawConn c;
        if (!c.Open(_server->Port(), from)) return RawAnswer{false, 0, {}, {}, c.Why};
        c.Send(request);
        return ReadRawAnswer(c);
    }

    // How many calls in a row are served before the first 429 (at most `limit` tried); the 429
    // must carry Retry-After and the rate_limited code.
    template <class Call>
    int ServedBeforeRefusal(Call call, int limit) {
        for (int i = 0; i < limit; ++i) {
            const auto [status, retryAfter, body] = call();
            if (status == 429) {
                EXPECT_FALSE(retryAfter.empty()) << "a 429 without Retry-After";
                EXPECT_NE(body.find("\"rate_limited\""), std::string::npos) << body;
                return i;
            }
            EXPECT_EQ(status, 200) << body;
        }
        return limit;
    }

private:
    TempFolder _data{"valkyn-rate"};
    std::unique_ptr<ServerProcess> _server;
    int64_t _now = 0;
};

struct Outcome {
    int Status;
    std::string RetryAfter, Body;
};

TEST_F(ServerRateLimit, AnAccountSpendsABurstRefillsAtItsRateAndSavesUpNoMoreThanABurst) {
    Serve({"--rate-account", "10", "--rate-address", "0"});
    Api api(server().Url());
    const Session a = api.LoginCustom("rate-hero-a"), b = api.LoginCustom("rate-hero-b");
    auto callAs = [&](const Session& s) {
        return [&api, &s] {
            const Reply r = api.Script(s.token, "getStatistics");
            auto it = r.headers.find("Retry-After");
            return Outcome{r.status, it == r.headers.end() ? "" : it->second, r.body};
        };
    };
    // A burst of four seconds' worth, then refusals.
    EXPECT_EQ(ServedBeforeRefusal(callAs(a), 100), 40);
    // Another account has its own budget.
    EXPECT_EQ(ServedBeforeRefusal(callAs(b), 100), 40);
    // A second refills ten, a quarter of one two and a half.
    Advance(1000);
    EXPECT_EQ(ServedBeforeRefusal(callAs(a), 100), 10);
    Advance(250);
    EXPECT_EQ(ServedBeforeRefusal(callAs(a), 100), 2);
    // An hour idle is worth one burst, not 36,000 calls.
    Advance(3'600'000);
    EXPECT_EQ(ServedBeforeRefusal(callAs(a), 200), 40);
}

TEST_F(ServerRateLimit, AnAddressSpendsABurstRefillsAtItsRateAndSavesUpNoMoreThanABurst) {
    Serve({"--rate-address", "5", "--rate-account", "0"});
    auto callFrom = [&](const std::string& from) {
        return [this, from] {
            const RawAnswer r = From(from, RawGet("/healthz"));
            return Outcome{r.Complete ? r.Status : 0, r.Header("retry-after"), r.Body + r.Why};
        };
    };
    EXPECT_EQ(ServedBeforeRefusal(callFrom("127.0.0.2"), 100), 20);
    EXPECT_EQ(ServedBeforeRefusal(callFrom("127.0.0.3"), 100), 20);
    // The refusal comes before the body is read and ends its connection.
    const RawAnswer refused = From("127.0.0.2", RawPost("/v1/auth/custom", R"({"customId":"x"})"));
    EXPECT_EQ(refused.Status, 429) << refused.Describe();
    EXPECT_EQ(refused.Header("connection"), "close");
    Advance(1000);
    EXPECT_EQ(ServedBeforeRefusal(callFrom("127.0.0.2"), 100), 5);
    Advance(3'600'000);
    EXPECT_EQ(ServedBeforeRefusal(callFrom("127.0.0.2"), 200), 20);
}

TEST_F(ServerRateLimit, FailedLoginsFromAnAddressAreARateThatLetsAHouseholdBackIn) {
    Serve({"--rate-account", "0", "--rate-address", "0", "--login-failure-burst", "3", "--login-failures-per-minute", "6"});
    Api api(server().Url());
    ASSERT_EQ(api.Post("/v1/auth/register", {{"email", "player@valkyn.example"}, {"password", "correct horse"}}).status, 200);
    auto login = [&](const std::string& from, const std::string& email, const std::string& password) {
        return From(from, RawPost("/v1/auth/email", nlohmann::json{{"email", email}, {"password", password}}.dump()));
    };
    const std::string attacker = "127.0.0.4", elsewhere = "127.0.0.5";
    // Three failures (on three e-mails: no e-mail's own lock comes into it) spend the burst.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(login(attacker, "guess" + std::to_string(i) + "@valkyn.example", "wrong password").Status, 401) << i;
    const RawAnswer slowed = login(attacker, "guess9@valkyn.example", "wrong password");
    EXPECT_EQ(slowed.Status, 429) << slowed.Describe();
    EXPECT_EQ(slowed.Header("retry-after"), "10");
    // The player behind the same address waits with it; from elsewhere they get in.
    EXPECT_EQ(login(attacker, "player@valkyn.example", "correct horse").Status, 429);
    EXPECT_EQ(login(elsewhere, "player@valkyn.example", "correct horse").Status, 200);
    // One failure refills in ten seconds: the player gets in, and a success spends nothing.
    Advance(10'000);
    EXPECT_EQ(login(attacker, "player@valkyn.example", "correct horse").Status, 200);
    EXPECT_EQ(login(attacker, "player@valkyn.example", "correct horse").Status, 200);
    EXPECT_EQ(login(attacker, "guess10@valkyn.example", "wrong password").Status, 401);
    EXPECT_EQ(login(attacker, "guess11@valkyn.example", "wrong password").Status, 429);
    // An idle hour saves up the burst and no more.
    Advance(3'600'000);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(login(attacker, "again" + std::to_string(i) + "@valkyn.example", "wrong password").Status, 401) << i;
    EXPECT_EQ(login(attacker, "again9@valkyn.example", "wrong password").Status, 429);
}

TEST(ServerTestClock, IsRefusedOutsideTestsAndAwayFromLoopback) {
    TempFolder data("valkyn-rate-refusal");
    ServerOptions o;
    o.data = data.path();
    o.flags = {"--test-clock-file", (data.path() / "clock").string()};
    auto [status, log] = ServerProcess::RunToRefusal(o);
    EXPECT_EQ(status, 2) << log;
    EXPECT_NE(log.find("--test-clock-file"), std::string::npos) << log;

    o.env = {"VALKYN_TEST_HOOKS=1"};
    o.listen = "0.0.0.0:0";
    o.flags.push_back("--allow-plain-http");
    std::tie(status, log) = ServerProcess::RunToRefusal(o);
    EXPECT_EQ(status, 2) << log;
    EXPECT_NE(log.find("--test-clock-file"), std::string::npos) << log;
}

} // namespace
} // namespace valkyn::test
