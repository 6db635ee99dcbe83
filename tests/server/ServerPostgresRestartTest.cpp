// The server on PostgreSQL through restarts of the database, one under load and one while the
// pool's connections sit idle (each of them dead when next taken): once the database is back,
// every call is answered, none with a 5xx, and no acknowledged write is lost.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/support/Api.h"
#include "tests/server/support/PostgresServer.h"
#include "tests/server/support/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace valkyn::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ServerPostgresRestart, EveryCallSucceedsOnceTheRestartedDatabaseIsBack) {
    TempFolder data("valkyn-pg-restart");
    PostgresServer& pg = PostgresServer::Shared();
    ServerOptions o;
    o.data = data.path();
    o.database = pg.CreateDatabase();
    o.flags = {"--db-pool", "8", "--rate-account", "0", "--rate-address", "0"};
    ServerProcess server(o);

    constexpr int kClients = 8;
    std::vector<Session> heroes;
    {
        Api api(server.Url());
        for (int i = 0; i < kClients; ++i) heroes.push_back(api.LoginCustom("pg-restart-hero-" + std::to_string(i)));
    }

    struct Outcome {
        Clock::time_point Start;
        int Status;
        std::string Body;
    };
    std::mutex mutex;
    std::vector<std::vector<Outcome>> outcomes(kClients);
    std::atomic<bool> stop{false}, paused{false};
    std::atomic<int> inFlight{0};
    std::vector<std::thread> load;
    for (int i = 0; i < kClients; ++i)
        load.emplace_back([&, i] {
            Api api(server.Url());
            while (!stop.load()) {
                if (paused.load()) {
                    std::this_thread::sleep_for(10ms);
                    continue;
                }
                ++inFlight;
                const auto start = Clock::now();
                const Reply r = api.Script(heroes[static_cast<size_t>(i)].token, "addGold", {{"amount", 1}});
                --inFlight;
                std::lock_guard lock(mutex);
                outcomes[static_cast<size_t>(i)].push_back({start, r.status, r.body.substr(0, 200)});
            }
        });

    std::this_thread::sleep_for(500ms);
    pg.Restart();
    const auto back = Clock::now();
    std::this_thread::sleep_for(2s);
    // Now with nothing under way: the pool's connections die unused.
    paused = true;
    while (inFlight.load() > 0) std::this_thread::sleep_for(5ms);
    pg.Restart();
    paused = false;
    std::this_thread::sleep_for(2s);
    stop = true;
    for (auto& t : load) t.join();

    size_t after = 0, failedAfter = 0;
    std::string firstFailure;
    Api api(server.Url());
    for (int i = 0; i < kClients; ++i) {
        int64_t acknowledged = 0, unknown = 0;
        for (const Outcome& x : outcomes[static_cast<size_t>(i)]) {
            if (x.Status == 200) ++acknowledged;
            else if (x.Status == 0 || x.Status >= 500) ++unknown;
            if (x.Start < back) continue;
            ++after;
            if (x.Status != 200) {
                ++failedAfter;
                if (firstFailure.empty()) firstFailure = std::to_string(x.Status) + " " + x.Body;
            }
        }
        const Reply r = api.Script(heroes[static_cast<size_t>(i)].token, "getGeneralData");
        ASSERT_EQ(r.status, 200) << r.Describe();
        const int64_t gold = r.Json()["functionResult"]["GoldCoins"].get<int64_t>();
        // Every acknowledged write is there; a call cut off by the restart may or may not be.
        EXPECT_GE(gold, acknowledged) << "hero " << i;
        EXPECT_LE(gold, acknowledged + unknown) << "hero " << i;
    }
    EXPECT_GT(after, 50u) << "too few calls after the restart to tell";
    EXPECT_EQ(failedAfter, 0u) << failedAfter << " of " << after << " calls made after PostgreSQL was back failed, the first: "
                               << firstFailure;
}

} // namespace
} // namespace valkyn::test
