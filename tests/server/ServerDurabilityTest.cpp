// A crash loses nothing the server acknowledged: writers keep adding gold, kills and completed
// quests while the server is killed with kill -9, and after it starts again on the same data
// every acknowledged write is there. A write that was in flight at the kill may or may not have
// been made, so what is stored lies between the acknowledged writes and all the writes sent;
// repeating the unacknowledged ones with their idempotency keys then makes it exactly all sent.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/support/Api.h"
#include "tests/server/support/Backends.h"
#include "tests/server/support/Checks.h"
#include "tests/server/support/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace valkyn::test {
namespace {

enum class Kind { Gold, Kills, Quest };

struct Write {
    Kind kind;
    size_t account;
    int value; // gold or kills added, or the quest completed
    std::string key;
    bool acknowledged = false;
};

Reply Send(Api& api, const Session& s, const Write& w) {
    switch (w.kind) {
    case Kind::Gold:
        return api.Script(s.token, "addGold", {{"amount", w.value}}, w.key);
    case Kind::Kills:
        return api.Script(s.token, "updateStatistic", {{"name", "kills"}, {"amount", w.value}}, w.key);
    case Kind::Quest:
        break;
    }
    return api.Script(s.token, "completedLevel", {{"name", "quest"}, {"levels", {w.value}}}, w.key);
}

// Whether `extra` is the sum of some of `values`.
bool SubsetSum(const std::vector<int>& values, int64_t extra) {
    std::set<int64_t> sums{0};
    for (int v : values) {
        std::set<int64_t> next = sums;
        for (int64_t s : sums)
            next.insert(s + v);
        sums = std::move(next);
    }
    return sums.count(extra) > 0;
}

class ServerDurabilityTest : public ::testing::TestWithParam<Backend> {};

TEST_P(ServerDurabilityTest, EveryAcknowledgedWriteOutlivesAKill9) {
    constexpr size_t kWriters = 8, kAccounts = 4;
    constexpr int kAcknowledgedBeforeKill = 250, kMostPerWriter = 400, kQuests = 457;
    TempFolder data("valkyn-server-durability");
    ServerProcess server(OptionsFor(GetParam(), data.path(),
                                    {"--rate-account", "0", "--rate-address", "0", "--today", "2020-01-01"}));
    std::vector<Session> accounts;
    {
        Api api(server.Url());
        for (size_t a = 0; a < kAccounts; ++a)
            accounts.push_back(api.LoginCustom("durable-" + std::to_string(a)));
    }

    std::vector<std::vector<Write>> writes(kWriters); // each writer's, in the order sent
    std::vector<std::atomic<int>> nextQuest(kAccounts);
    for (auto& q : nextQuest)
        q = 1;
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        std::atomic<int> acknowledged{0}, running{static_cast<int>(kWriters)};
        std::vector<std::thread> threads;
        for (size_t t = 0; t < kWriters; ++t) {
            threads.emplace_back([&, t, url = server.Url()] {
                Api api(url);
                for (int i = 0; i < kMostPerWriter; ++i) {
                    Write w{static_cast<Kind>(i % 3), t % kAccounts,
                            1 + static_cast<int>((t * 7 + static_cast<size_t>(i)) % 50),
                            "w" + std::to_string(cycle) + "-" + std::to_string(t) + "-" + std::to_string(i)};
                    if (w.kind == Kind::Quest) {
                        w.value = nextQuest[w.account]++;
                        if (w.value > kQuests) continue;
                    }
                    writes[t].push_back(w);
                    const Reply r = Send(api, accounts[w.account], w);
                    if (r.status == 0) break; // the server is gone
                    if (r.status != 200) {
                        ADD_FAILURE() << w.key << ": " << r.Describe();
                        break;
                    }
                    writes[t].back().acknowledged = true;
                    ++acknowledged;
                }
                --running;
            });
        }
        // Kill it while the writers are still at it.
        while (acknowledged < kAcknowledgedBeforeKill && running == static_cast<int>(kWriters))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(running, static_cast<int>(kWriters)) << "a writer stopped before the kill";
        server.Kill9();
        for (std::thread& t : threads)
            t.join();
        server.Restart();

        // What is stored lies between what was acknowledged and what was sent.
        Api api(server.Url());
        int64_t globalKills = 0;
        for (size_t a = 0; a < kAccounts; ++a) {
            SCOPED_TRACE("account " + std::to_string(accounts[a].accountId));
            int64_t gold = 0, kills = 0;
            std::vector<int> unsureGold, unsureKills;
            std::set<int> quests, unsureQuests;
            for (const auto& list : writes) {
                for (const Write& w : list) {
                    if (w.account != a) continue;
                    switch (w.kind) {
                    case Kind::Gold:
                        if (w.acknowledged)
                            gold += w.value;
                        else
                            unsureGold.push_back(w.value);
                        break;
                    case Kind::Kills:
                        if (w.acknowledged)
                            kills += w.value;
                        else
                            unsureKills.push_back(w.value);
                        break;
                    case Kind::Quest:
                        (w.acknowledged ? quests : unsureQuests).insert(w.value);
                        break;
                    }
                }
            }
            json record = GeneralData(api, accounts[a].token);
            json stats = ScriptResult(api.Script(accounts[a].token, "getStatistics"), "getStatistics");
            ASSERT_TRUE(record.is_object() && stats.is_object());
            const int64_t storedGold = record["GoldCoins"], storedKills = stats["PlayerKills"];
            EXPECT_TRUE(SubsetSum(unsureGold, storedGold - gold))
                << "stored gold " << storedGold << ", acknowledged " << gold << ", in flight "
                << ::testing::PrintToString(unsureGold);
            EXPECT_TRUE(SubsetSum(unsureKills, storedKills - kills))
                << "stored kills " << storedKills << ", acknowledged " << kills << ", in flight "
                << ::testing::PrintToString(unsureKills);
            const std::set<int> storedQuests = record["CompletedQuests"].get<std::set<int>>();
            for (int q : quests)
                EXPECT_TRUE(storedQuests.count(q)) << "acknowledged quest " << q << " is missing";
            for (int q : storedQuests)
                EXPECT_TRUE(quests.count(q) || unsureQuests.count(q)) << "quest " << q << " was never sent";
            globalKills += storedKills;
        }
        EXPECT_EQ(
            ScriptResult(api.Script(accounts[0].token, "getStatistics"), "getStatistics")["GlobalKills"],
            globalKills);
    }

    // The unacknowledged writes again, with their keys: one made before the kill answers as it
    // did, one that was not is made now, and the totals are then exactly everything sent.
    Api api(server.Url());
    std::vector<int64_t> gold(kAccounts, 0), kills(kAccounts, 0);
    std::vector<std::set<int>> quests(kAccounts);
    size_t unsure = 0, acknowledged = 0;
    for (const auto& list : writes) {
        for (const Write& w : list) {
            switch (w.kind) {
            case Kind::Gold:
                gold[w.account] += w.value;
                break;
            case Kind::Kills:
                kills[w.account] += w.value;
                break;
            case Kind::Quest:
                quests[w.account].insert(w.value);
                break;
            }
            if (w.acknowledged) {
                ++acknowledged;
                continue;
            }
            ++unsure;
            const Reply r = Send(api, accounts[w.account], w);
            EXPECT_EQ(r.status, 200) << w.key << ": " << r.Describe();
        }
    }
    EXPECT_GE(acknowledged, 2u * kAcknowledgedBeforeKill);
    EXPECT_EQ(unsure, 2 * kWriters) << "each kill cuts off every writer with one write in doubt";
    for (size_t a = 0; a < kAccounts; ++a) {
        SCOPED_TRACE("account " + std::to_string(accounts[a].accountId));
        json record = GeneralData(api, accounts[a].token);
        EXPECT_EQ(record["GoldCoins"], gold[a]);
        EXPECT_EQ(
            ScriptResult(api.Script(accounts[a].token, "getStatistics"), "getStatistics")["PlayerKills"],
            kills[a]);
        EXPECT_EQ(record["CompletedQuests"].get<std::set<int>>(), quests[a]);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerDurabilityTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), BackendName);

} // namespace
} // namespace valkyn::test
