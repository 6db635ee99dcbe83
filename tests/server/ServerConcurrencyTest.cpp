// Many game clients at once: gold and hero-class purchases from fifty threads, retried with their
// idempotency keys and sent twice at the same moment, through two servers on one PostgreSQL
// database (and one server on SQLite). Every balance must come out exactly as the acknowledged
// answers say, never below zero, with no class bought twice and no key charged twice.
#include <sys/stat.h>

#include <algorithm>
#include <barrier>
#include <fstream>
#include <map>
#include <memory>
#include <random>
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

struct Price {
    std::string item;
    int price;
};

std::vector<Price> Catalogue() {
    std::vector<Price> out;
    const json catalogue = ContentFile("catalogue.json");
    for (const json& item : catalogue["items"])
        out.push_back({item["itemId"], item["price"]});
    return out;
}

// The servers of one test: two sharing one PostgreSQL database and one token key, or one on
// SQLite; no rate limits, since all the clients come from one address.
class ServerConcurrencyTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        const std::string key = (_root.path() / "token.key").string();
        {
            std::ofstream out(key);
            std::random_device random;
            const char* hex = "0123456789abcdef";
            for (int i = 0; i < 64; ++i)
                out << hex[random() % 16];
        }
        ::chmod(key.c_str(), 0600);
        ServerOptions options = OptionsFor(
            GetParam(), _root.path() / "a",
            {"--rate-account", "0", "--rate-address", "0", "--token-key-file", key, "--today", "2020-01-01"});
        std::filesystem::create_directories(options.data);
        _servers.push_back(std::make_unique<ServerProcess>(options));
        if (GetParam() == Backend::PostgreSQL) {
            options.data = _root.path() / "b";
            std::filesystem::create_directories(options.data);
            _servers.push_back(std::make_unique<ServerProcess>(options));
        }
    }

    ServerProcess& server(size_t i) { return *_servers[i % _servers.size()]; }
    size_t servers() const { return _servers.size(); }

    std::vector<Session> Accounts(const std::string& prefix, int n) {
        Api api(server(0).Url());
        std::vector<Session> out;
        for (int i = 0; i < n; ++i)
            out.push_back(api.LoginCustom(prefix + std::to_string(i)));
        return out;
    }

    // What an account holds, read through every server: they must agree.
    void ExpectHoldings(const Session& s, int64_t gold, const std::set<std::string>& items) {
        for (size_t i = 0; i < servers(); ++i) {
            SCOPED_TRACE("account " + std::to_string(s.accountId) + " through server " + std::to_string(i));
            Api api(server(i).Url());
            json record = GeneralData(api, s.token);
            EXPECT_EQ(record["GoldCoins"], gold) << record.dump();
            EXPECT_EQ(record["Characters"], json(std::vector<std::string>(items.begin(), items.end())))
                << record.dump();
            const Reply inventory = api.Get("/v1/inventory", s.token);
            ASSERT_EQ(inventory.status, 200) << inventory.Describe();
            EXPECT_EQ(inventory.Json()["GC"], gold) << inventory.Describe();
            std::vector<std::string> listed = inventory.Json()["items"].get<std::vector<std::string>>();
            std::erase(listed, "Valkyn"); // every account has it
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed, std::vector<std::string>(items.begin(), items.end())) << inventory.Describe();
        }
    }

private:
    TempFolder _root{"valkyn-server-concurrency"};
    std::vector<std::unique_ptr<ServerProcess>> _servers;
};

struct Op {
    size_t account = 0;
    bool purchase = false;
    int amount = 0;   // gold added
    std::string item; // class bought
    int price = 0;
    std::string key;
};

Reply Send(Api& api, const Session& s, const Op& op) {
    if (!op.purchase) return api.Script(s.token, "addGold", {{"amount", op.amount}}, op.key);
    return api.Post("/v1/purchase", {{"itemId", op.item}, {"price", op.price}, {"currency", "GC"}}, s.token,
                    {{"Idempotency-Key", op.key}});
}

TEST_P(ServerConcurrencyTest, FiftyClientsGoldAndPurchasesAddUpExactly) {
    constexpr int kThreads = 50, kRounds = 20, kAccounts = 10; // 1,000 requests
    const std::vector<Session> accounts = Accounts("buyer-", kAccounts);
    const std::vector<Price> catalogue = Catalogue();

    // The plan, fixed by its seed: in every round each thread sends one request; some are a new
    // write, some repeat an earlier round's key, and some pairs of threads send the same new
    // write at once.
    std::mt19937 random(20200101);
    std::vector<Op> ops;
    std::vector<std::vector<size_t>> slots(kRounds);
    auto fresh = [&] {
        Op op;
        op.account = random() % kAccounts;
        op.purchase = random() % 2 == 0;
        op.amount = static_cast<int>(1 + random() % 120);
        op.key = "op-" + std::to_string(ops.size());
        if (op.purchase) {
            const Price& p = catalogue[random() % catalogue.size()];
            op.item = p.item;
            op.price = p.price;
        }
        ops.push_back(op);
        return ops.size() - 1;
    };
    for (int round = 0; round < kRounds; ++round) {
        std::vector<size_t>& slot = slots[static_cast<size_t>(round)];
        const size_t earlier = ops.size();
        while (slot.size() < kThreads) {
            const unsigned roll = random() % 100;
            if (roll < 8 && slot.size() + 2 <= kThreads) {
                const size_t twin = fresh();
                slot.insert(slot.end(), {twin, twin});
            } else if (roll < 20 && earlier > 0) {
                slot.push_back(random() % earlier);
            } else {
                slot.push_back(fresh());
            }
        }
        std::shuffle(slot.begin(), slot.end(), random);
    }

    std::vector<std::vector<Reply>> replies(kRounds, std::vector<Reply>(kThreads));
    std::barrier sync(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Api> apis;
            for (size_t i = 0; i < servers(); ++i)
                apis.emplace_back(server(i).Url());
            for (size_t round = 0; round < kRounds; ++round) {
                const Op& op = ops[slots[round][t]];
                replies[round][t] = Send(apis[(round + t) % apis.size()], accounts[op.account], op);
                sync.arrive_and_wait();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    // Every answer: a success, or a refusal the plan allows.
    std::map<size_t, std::vector<const Reply*>> successes;
    std::map<std::string, int> refusals;
    for (size_t round = 0; round < kRounds; ++round) {
        for (size_t t = 0; t < kThreads; ++t) {
            const Reply& r = replies[round][t];
            const Op& op = ops[slots[round][t]];
            SCOPED_TRACE(op.key + (op.purchase ? " buys " + op.item : " adds " + std::to_string(op.amount)));
            if (r.status == 200) {
                successes[slots[round][t]].push_back(&r);
                const json balance = op.purchase ? r.Json()["GC"] : ScriptResult(r, "addGold")["GoldCoins"];
                ASSERT_TRUE(balance.is_number_integer()) << r.Describe();
                EXPECT_GE(balance.get<int64_t>(), 0) << r.Describe();
                if (op.purchase) {
                    EXPECT_EQ(r.Json()["itemId"], op.item) << r.Describe();
                }
                continue;
            }
            ++refusals[std::to_string(r.status) + " " + Text(r.Json(), "error")];
            // Gold is always accepted; a purchase may find too little gold or the class owned, and
            // a key sent twice at once may be refused while its first answer is being made.
            EXPECT_TRUE(op.purchase || r.status == 409) << r.Describe();
            EXPECT_TRUE(r.status == 402 || r.status == 409) << r.Describe();
            if (r.status == 402) {
                EXPECT_EQ(Text(r.Json(), "error"), "insufficient_funds") << r.Describe();
            }
            if (r.status == 409) {
                EXPECT_NE(Text(r.Json(), "error"), "price_mismatch") << r.Describe();
            }
        }
    }

    // Each key's successes answer alike (a repeat is the first answer again, not a second write);
    // the balances follow from the acknowledged writes alone.
    std::vector<int64_t> gold(kAccounts, 0);
    std::vector<std::map<std::string, int>> bought(kAccounts);
    for (const auto& [index, answers] : successes) {
        const Op& op = ops[index];
        for (const Reply* r : answers)
            EXPECT_EQ(r->body, answers.front()->body) << op.key << " answered twice differently";
        gold[op.account] += op.purchase ? -op.price : op.amount;
        if (op.purchase) ++bought[op.account][op.item];
    }
    int purchases = 0;
    for (size_t a = 0; a < kAccounts; ++a) {
        std::set<std::string> items;
        for (const auto& [item, times] : bought[a]) {
            EXPECT_EQ(times, 1) << item << " bought " << times << " times by account "
                                << accounts[a].accountId;
            items.insert(item);
            purchases += times;
        }
        EXPECT_GE(gold[a], 0);
        ExpectHoldings(accounts[a], gold[a], items);
    }
    // The plan reaches the cases it is made for.
    EXPECT_GT(purchases, 20) << ::testing::PrintToString(refusals);
    EXPECT_GT(refusals["409 already_owned"] + refusals["402 insufficient_funds"], 20)
        << ::testing::PrintToString(refusals);
}

TEST_P(ServerConcurrencyTest, OneClassBoughtFromManyClientsAtOnceIsChargedOnce) {
    constexpr int kThreads = 24;
    const Session s = Accounts("rush-", 1)[0];
    Api api(server(0).Url());
    for (int i = 0; i < 2; ++i)
        ScriptResult(api.Script(s.token, "addGold", {{"amount", 500}}), "addGold");
    const std::vector<Price> catalogue = Catalogue();
    const Price dearest = catalogue.back();

    // First every thread buys the dearest class, each with a key of its own; then each buys one
    // of the others, three threads to a class, with more wanted than the gold left pays for.
    std::vector<Price> wanted;
    for (int t = 0; t < kThreads; ++t)
        wanted.push_back(dearest);
    for (int t = 0; t < kThreads; ++t)
        wanted.push_back(catalogue[static_cast<size_t>(t) % (catalogue.size() - 1)]);
    std::vector<Reply> replies(wanted.size());
    std::barrier sync(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Api> apis;
            for (size_t i = 0; i < servers(); ++i)
                apis.emplace_back(server(i).Url());
            for (size_t phase = 0; phase < 2; ++phase) {
                const size_t at = phase * kThreads + t;
                const Op op{0, true, 0, wanted[at].item, wanted[at].price, "rush-" + std::to_string(at)};
                sync.arrive_and_wait();
                replies[at] = Send(apis[t % apis.size()], s, op);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    int64_t gold = 1000;
    std::map<std::string, int> owned;
    for (size_t at = 0; at < replies.size(); ++at) {
        const Reply& r = replies[at];
        SCOPED_TRACE(wanted[at].item + " " + std::to_string(at));
        if (r.status == 200) {
            gold -= wanted[at].price;
            ++owned[wanted[at].item];
            EXPECT_EQ(r.Json()["itemId"], wanted[at].item) << r.Describe();
            EXPECT_GE(r.Json()["GC"].get<int64_t>(), 0) << r.Describe();
        } else if (r.status == 402) {
            EXPECT_TRUE(IsError(r, 402, "insufficient_funds"));
        } else {
            EXPECT_TRUE(IsError(r, 409, "already_owned"));
        }
        if (at + 1 == kThreads) {
            EXPECT_EQ(owned[dearest.item], 1) << "the first rush";
        }
    }
    std::set<std::string> items;
    for (const auto& [item, times] : owned) {
        EXPECT_EQ(times, 1) << item;
        items.insert(item);
    }
    EXPECT_GE(gold, 0);
    EXPECT_GT(items.size(), 1u);
    EXPECT_LT(items.size(), catalogue.size()) << "the gold cannot have paid for every class";
    ExpectHoldings(s, gold, items);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerConcurrencyTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), BackendName);

} // namespace
} // namespace valkyn::test
