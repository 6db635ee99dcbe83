// The backend's HTTP API as the game sees it, against the real valkyn-server on loopback, once on
// SQLite and once on a PostgreSQL server the test starts itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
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

// Every test here runs once for each Backend value listed at the end of the file, and GetParam()
// tells which. Serve() has to come before api() or server(), because the pointers behind them are
// null until then. Tests that need other start options build a ServerProcess of their own from
// OptionsFor() and take only data() from the fixture. GoogleTest makes a new fixture for each
// test, so the folder, the server and the client are not carried from one test to the next.
class ServerApiTest : public ::testing::TestWithParam<Backend> {
protected:
    // Starts this test's server; the quest count is reckoned from 1 January 2020 (457) unless the
    // flags name another day.
    ServerProcess& Serve(std::vector<std::string> flags = {}) {
        // Only an argument spelled exactly "--today" counts as naming a day. Flags such as
        // {"--session-ttl", "2"} therefore grow to four entries ending in --today 2020-01-01.
        // Without the fixed day, the 457 that many tests expect would change with the date of the
        // run.
        if (std::find(flags.begin(), flags.end(), "--today") == flags.end())
            flags.insert(flags.end(), {"--today", "2020-01-01"});
        // The new process object is complete before the assignment lets go of an earlier one, so a
        // second Serve() in one test would have two servers on the same folder for a moment.
        // Reconnect() has to follow, since it reads the address from _server.
        _server = std::make_unique<ServerProcess>(OptionsFor(GetParam(), _data.path(), flags));
        Reconnect();
        return *_server;
    }
    // After a restart the server has another port.
    void Reconnect() { _api = std::make_unique<Api>(_server->Url()); }
    // Valid only after Serve(). Reconnect() replaces the object, which leaves an earlier reference
    // dangling, so tests call this afresh for each request and keep no reference across a restart.
    Api& api() { return *_api; }
    // Valid only after Serve(). The object stays the same through Terminate() and Start(), but its
    // port may not, so call Reconnect() after a restart before using api() again.
    ServerProcess& server() { return *_server; }
    // Usable before Serve(), because the folder is made together with the fixture. The TLS tests
    // depend on that: their certificate and key must be in place before a server starts with them.
    const std::filesystem::path& data() const { return _data.path(); }

private:
    // Members are destroyed in reverse order, so the client goes first, then the server, and the
    // folder last. Moved below _server, the folder object would be gone while the server could
    // still be using it.
    TempFolder _data{"valkyn-server-data"};
    std::unique_ptr<ServerProcess> _server;
    std::unique_ptr<Api> _api;
};

// --- accounts -------------------------------------------------------------------------------

TEST_P(ServerApiTest, IdLoginsFindTheAccountTheyMade) {
    Serve();
    struct Kind {
        std::string path, key;
    };
    // Custom and device logins follow the same rules and differ only in path and key. Both rounds
    // use the id "hero-1" and both expect newlyCreated to be true the first time, so the two kinds
    // of id have to be looked up apart: a custom id must not claim the device id of the same
    // spelling.
    for (const Kind& kind : {Kind{"/v1/auth/custom", "customId"}, Kind{"/v1/auth/device", "deviceId"}}) {
        SCOPED_TRACE(kind.path);
        EXPECT_TRUE(IsError(api().Post(kind.path, {{kind.key, "nobody-yet"}, {"createAccount", false}}), 404,
                            "not_found"));

        const Reply first = api().Post(kind.path, {{kind.key, "hero-1"}, {"createAccount", true}});
        const Session made = Api::Login(first, kind.key);
        EXPECT_EQ(first.Json()["newlyCreated"], true);
        EXPECT_EQ(first.Json()["expiresIn"], 900);
        // rfind with position 0 can match only at the very start, so a result of 0 means "begins
        // with v1.". The same idiom checks prefixes further down, on status lines and URLs.
        EXPECT_EQ(made.token.rfind("v1.", 0), 0u) << made.token;
        EXPECT_FALSE(made.refresh.empty());

        // createAccount permits making an account but does not demand it: with true or false, a
        // known id finds its account and newlyCreated is false. Each login still hands out a
        // refresh token of its own, different from the first one.
        for (bool create : {true, false}) {
            const Reply again = api().Post(kind.path, {{kind.key, "hero-1"}, {"createAccount", create}});
            const Session s = Api::Login(again, kind.key);
            EXPECT_EQ(s.accountId, made.accountId);
            EXPECT_EQ(again.Json()["newlyCreated"], false);
            EXPECT_NE(s.refresh, made.refresh);
        }
        const Session other =
            Api::Login(api().Post(kind.path, {{kind.key, "hero-2"}, {"createAccount", true}}), kind.key);
        EXPECT_NE(other.accountId, made.accountId);
        // The refused login made nothing.
        EXPECT_TRUE(IsError(api().Post(kind.path, {{kind.key, "nobody-yet"}, {"createAccount", false}}), 404,
                            "not_found"));

        // 128 characters is the longest id taken; the list below starts refusing at 129.
        const std::string longest(128, 'x');
        EXPECT_EQ(api().Post(kind.path, {{kind.key, longest}, {"createAccount", true}}).status, 200);
        // Refused in turn: empty, one character too long, a control character, a letter outside
        // ASCII, a number and null. In "tab\there" the escape is \t, so the id is "tab", a tab
        // character and "here". The last id ends in the two UTF-8 bytes of an accented e.
        for (const json& bad : {json(""), json(std::string(129, 'x')), json("tab\there"), json("caf\xc3\xa9"),
                                json(17), json(nullptr)}) {
            SCOPED_TRACE(bad.dump());
            EXPECT_TRUE(IsError(api().Post(kind.path, {{kind.key, bad}, {"createAccount", true}}), 400,
                                "bad_request", kind.key));
        }
        EXPECT_TRUE(IsError(api().Post(kind.path, {{"createAccount", true}}), 400, "bad_request", kind.key));
        // Text is not converted to a truth value: "yes" is refused, and the answer has to name
        // createAccount, not the id, which is valid here.
        EXPECT_TRUE(IsError(api().Post(kind.path, {{kind.key, "hero-3"}, {"createAccount", "yes"}}), 400,
                            "bad_request", "createAccount"));
    }
}

TEST_P(ServerApiTest, EmailAccountsLogInByTheirNormalisedAddress) {
    Serve();
    const Reply made =
        api().Post("/v1/auth/register", {{"email", " Hero@Example.COM "}, {"password", "correct horse"}});
    const Session hero = Api::Login(made, "register");
    EXPECT_EQ(made.Json()["newlyCreated"], true);
    // The password differs from the first one, so the conflict can come only from the address.
    EXPECT_TRUE(IsError(
        api().Post("/v1/auth/register", {{"email", "hero@example.com"}, {"password", "another horse"}}), 409,
        "email_taken"));

    for (const char* address : {"hero@example.com", "  HERO@example.com"}) {
        const Reply login = api().Post("/v1/auth/email", {{"email", address}, {"password", "correct horse"}});
        EXPECT_EQ(Api::Login(login, address).accountId, hero.accountId);
        EXPECT_EQ(login.Json()["newlyCreated"], false);
    }

    // The two passwords differ in their last letter alone, so a comparison that stopped early
    // would let this one in.
    const Reply wrong =
        api().Post("/v1/auth/email", {{"email", "hero@example.com"}, {"password", "correct horsf"}});
    EXPECT_TRUE(IsError(wrong, 401, "invalid_credentials"));
    EXPECT_EQ(Text(wrong.Json(), "message"), "Invalid e-mail or password.");
    // The password is the right one of another account and the address has no account. The body
    // must equal that of the wrong password byte for byte, or the answer would tell which
    // addresses are registered.
    const Reply unknown =
        api().Post("/v1/auth/email", {{"email", "villain@example.com"}, {"password", "correct horse"}});
    EXPECT_EQ(unknown.status, 401);
    EXPECT_EQ(unknown.body, wrong.body);

    // The shortest password is eight bytes.
    EXPECT_EQ(
        api().Post("/v1/auth/register", {{"email", "eight@example.com"}, {"password", "12345678"}}).status,
        200);

    // Both values are json, not strings, so that a row can carry a number. Null means that the
    // member is left out of the request, and field is the one the refusal has to name.
    struct Bad {
        json email, password;
        std::string field;
    };
    // Each row has one fault and is valid otherwise, so the field named in the answer is
    // unambiguous. The long address has 250 + 12 = 262 characters. Passwords fail at 7 and at 129
    // bytes, and the number 12345678 fails although its eight digits would do as text.
    for (const Bad& bad : std::vector<Bad>{
             {"no-at-sign.example.com", "correct horse", "email"},
             {"two@@example.com", "correct horse", "email"},
             {"a@b@example.com", "correct horse", "email"},
             {"hero@localhost", "correct horse", "email"},
             {std::string(250, 'h') + "@example.com", "correct horse", "email"},
             {"", "correct horse", "email"},
             {42, "correct horse", "email"},
             {nullptr, "correct horse", "email"},
             {"short@example.com", "1234567", "password"},
             {"long@example.com", std::string(129, 'p'), "password"},
             {"number@example.com", 12345678, "password"},
             {"missing@example.com", nullptr, "password"},
         }) {
        // Null members are dropped here, not sent as null, so the last row sends an e-mail address
        // alone. The trace is cut at 80 characters to keep the 262-character address from filling
        // the output.
        json body = json::object();
        if (!bad.email.is_null()) body["email"] = bad.email;
        if (!bad.password.is_null()) body["password"] = bad.password;
        SCOPED_TRACE(body.dump().substr(0, 80));
        EXPECT_TRUE(IsError(api().Post("/v1/auth/register", body), 400, "bad_request", bad.field));
    }
}

// A device id belongs to one account at a time. The test follows "phone-1" from account a, through
// a refused attempt by b, to b once the move is forced, and asks for the owner after each change.
TEST_P(ServerApiTest, LinkingADeviceMovesItOnlyWhenForced) {
    Serve();
    const Session a = api().LoginCustom("linker-a");
    const Session b = api().LoginCustom("linker-b");
    // Finds the owner by logging in with the device id. createAccount is false so that asking
    // cannot itself make an account for the device; the id therefore has to be linked before the
    // first call.
    auto deviceOwner = [&] {
        return Api::Login(api().Post("/v1/auth/device", {{"deviceId", "phone-1"}, {"createAccount", false}}),
                          "phone-1")
            .accountId;
    };

    const Reply linked =
        api().Post("/v1/account/link-device", {{"deviceId", "phone-1"}, {"forceLink", false}}, a.token);
    ASSERT_EQ(linked.status, 200) << linked.Describe();
    EXPECT_EQ(linked.Json(), json({{"linked", true}}));
    EXPECT_EQ(deviceOwner(), a.accountId);
    // Linking it to its own account again is no conflict.
    EXPECT_EQ(api()
                  .Post("/v1/account/link-device", {{"deviceId", "phone-1"}, {"forceLink", false}}, a.token)
                  .status,
              200);

    // The refusal alone is not enough: the owner is asked for again afterwards, because a server
    // that answered 409 after moving the device would pass the first check.
    EXPECT_TRUE(IsError(
        api().Post("/v1/account/link-device", {{"deviceId", "phone-1"}, {"forceLink", false}}, b.token), 409,
        "device_linked"));
    EXPECT_EQ(deviceOwner(), a.accountId);

    const Reply forced =
        api().Post("/v1/account/link-device", {{"deviceId", "phone-1"}, {"forceLink", true}}, b.token);
    EXPECT_EQ(forced.status, 200) << forced.Describe();
    EXPECT_EQ(deviceOwner(), b.accountId);

    // The first call carries no token and must fail for that reason although its body is valid.
    // The two after it carry a's token, so there the faulty field decides.
    EXPECT_TRUE(
        IsError(api().Post("/v1/account/link-device", {{"deviceId", "phone-2"}, {"forceLink", false}}), 401,
                "unauthorized"));
    EXPECT_TRUE(
        IsError(api().Post("/v1/account/link-device", {{"deviceId", ""}, {"forceLink", false}}, a.token), 400,
                "bad_request", "deviceId"));
    EXPECT_TRUE(IsError(
        api().Post("/v1/account/link-device", {{"deviceId", "phone-3"}, {"forceLink", "no"}}, a.token), 400,
        "bad_request", "forceLink"));
}

// --- the scripts ----------------------------------------------------------------------------

TEST_P(ServerApiTest, TheQuestCountFollowsTheServersDay) {
    // Serve() is no use here: it adds --today whenever the flags lack it, and the row that sets
    // the day through the environment alone needs that flag absent. The same options serve every
    // row, so all the servers start on one data folder, one after the other.
    ServerOptions options = OptionsFor(GetParam(), data());
    struct Day {
        std::vector<std::string> flags, env;
        int questAmount;
    };
    // The count is the number of days since 1 October 2018. From there to 1 October 2019 is 365
    // days, and 92 more reach 1 January 2020, which gives 457. The leap year 2020 adds 366 and the
    // first two months of 2021 add 59, which gives 882. The fourth row sets both sources, and the
    // flag wins over the environment.
    for (const Day& day : std::vector<Day>{
             {{"--today", "2020-01-01"}, {}, 457},
             {{"--today", "2020-01-02"}, {}, 458},
             {{}, {"VALKYN_TODAY=2020-01-02"}, 458},
             {{"--today", "2020-01-01"}, {"VALKYN_TODAY=2020-01-02"}, 457},
             {{"--today", "2018-10-02"}, {}, 1},
             {{"--today", "2021-03-01"}, {}, 882},
         }) {
        SCOPED_TRACE(::testing::PrintToString(day.flags) + ::testing::PrintToString(day.env));
        // Both lists are replaced in every round, so a day set by one row cannot linger into the
        // next. The server lives inside the loop body and ends before the next one starts on the
        // same folder.
        options.flags = day.flags;
        options.env = day.env;
        ServerProcess server(options);
        Api client(server.Url());
        // The id joins the count and the number of environment entries: 457 and 458 each occur
        // once with 0 and once with 1, so no two rows share an account even though they share the
        // data.
        const Session s = client.LoginCustom("day-" + std::to_string(day.questAmount) + "-" +
                                             std::to_string(day.env.size()));
        EXPECT_EQ(GeneralData(client, s.token), NewRecord(day.questAmount));
    }
}

TEST_P(ServerApiTest, ANewAccountHasTheEmptyRecord) {
    Serve();
    const Session s = api().LoginCustom("fresh");
    EXPECT_EQ(GeneralData(api(), s.token), NewRecord(457));
    // A script without an argument takes an empty body as well as {}.
    EXPECT_EQ(ScriptResult(api().Script(s.token, "getGeneralData", nullptr), "getGeneralData"),
              NewRecord(457));
    // GlobalKills covers every account, so a value of 0 also requires a store into which no other
    // test has written kills.
    EXPECT_EQ(ScriptResult(api().Script(s.token, "getStatistics"), "getStatistics"),
              json({{"GlobalKills", 0}, {"PlayerKills", 0}}));
    const Reply inventory = api().Get("/v1/inventory", s.token);
    ASSERT_EQ(inventory.status, 200) << inventory.Describe();
    EXPECT_EQ(inventory.Json()["GC"], 0);
}

TEST_P(ServerApiTest, CompletedLevelsJoinTheAccountsSets) {
    Serve();
    const Session s = api().LoginCustom("leveller");
    struct Call {
        std::string name;
        json levels;
    };
    // The calls overlap on purpose: 3 comes twice in one list and -2 in two separate calls. The
    // record has to hold each level once, in ascending order, with quests and tutorials apart. A
    // braced list of plain numbers becomes a JSON array, so {3, 1, 3} is sent as [3,1,3].
    for (const Call& call : std::vector<Call>{
             {"quest", {3, 1, 3}}, {"tutorial", {-2, -6}}, {"quest", {457, 2}}, {"tutorial", {-1, -2}}}) {
        const Reply r =
            api().Script(s.token, "completedLevel", {{"name", call.name}, {"levels", call.levels}});
        EXPECT_EQ(r.Json(), json({{"functionName", "completedLevel"}, {"functionResult", nullptr}}))
            << r.Describe();
    }
    json expected = NewRecord(457);
    expected["CompletedQuests"] = {1, 2, 3, 457};
    expected["CompletedTutorials"] = {-6, -2, -1};
    EXPECT_EQ(GeneralData(api(), s.token), expected);

    // The most one call takes: a thousand entries, here every quest and then some again.
    json thousand = json::array();
    // i % 457 runs through 0 to 456, so the entries go 1 to 457, start again at 1 and end with 1 +
    // 999 % 457 = 86. Every quest therefore comes at least twice in one call. One entry more, 1001
    // in all, is refused in the test of bad arguments.
    for (int i = 0; i < 1000; ++i)
        thousand.push_back(1 + i % 457);
    ScriptResult(api().Script(s.token, "completedLevel", {{"name", "quest"}, {"levels", thousand}}),
                 "completedLevel");
    // The old expectation is cleared because the new set swallows it: 1, 2, 3 and 457 are already
    // in the account and must not appear a second time. The tutorials stay as they were.
    expected["CompletedQuests"] = json::array();
    for (int q = 1; q <= 457; ++q)
        expected["CompletedQuests"].push_back(q);
    EXPECT_EQ(GeneralData(api(), s.token), expected);
}

TEST_P(ServerApiTest, TheDailyStreakGrowsAndResets) {
    Serve();
    const Session s = api().LoginCustom("streaker");
    struct Step {
        bool reset;
        int dailyId, streak, lastDailyId;
    };
    // An accepted call adds one whatever the distance between the ids: 5 and then 7 gives a streak
    // of 2. A reset sets the streak to 0 and ignores its dailyId, so the last id stays 7 and not
    // 9. The two last rows use 0 and 457, the lowest and highest ids taken on this day.
    for (const Step& step : std::vector<Step>{
             {false, 5, 1, 5}, {false, 7, 2, 7}, {true, 9, 0, 7}, {false, 0, 1, 0}, {false, 457, 2, 457}}) {
        SCOPED_TRACE("reset " + std::to_string(step.reset) + " dailyId " + std::to_string(step.dailyId));
        EXPECT_EQ(ScriptResult(api().Script(s.token, "addToStreak",
                                            {{"reset", step.reset}, {"dailyId", step.dailyId}}),
                               "addToStreak"),
                  nullptr);
        json record = GeneralData(api(), s.token);
        EXPECT_EQ(record["DailyQuestStreak"], step.streak);
        EXPECT_EQ(record["LastDailyId"], step.lastDailyId);
    }
}

TEST_P(ServerApiTest, StatisticsCountPerPlayerAndForEveryone) {
    Serve();
    const Session a = api().LoginCustom("killer-a");
    const Session b = api().LoginCustom("killer-b");
    // who points at a session declared above the table, so those sessions have to outlive it.
    struct Add {
        const Session* who;
        std::string name;
        int amount;
    };
    // Account a adds 10 + 0 + 1000 = 1010 kills and b adds 5, which makes 1015 for everyone. 1000
    // kills and 10 games are the most one call may add; the test of bad arguments refuses 1001 and
    // 11. Games are counted by the same script but do not appear in the answer of getStatistics.
    for (const Add& add : std::vector<Add>{{&a, "kills", 10},
                                           {&a, "kills", 0},
                                           {&a, "gamesPlayed", 2},
                                           {&a, "gamesPlayed", 10},
                                           {&a, "kills", 1000},
                                           {&b, "kills", 5},
                                           {&b, "gamesPlayed", 1}}) {
        EXPECT_EQ(ScriptResult(api().Script(add.who->token, "updateStatistic",
                                            {{"name", add.name}, {"amount", add.amount}}),
                               "updateStatistic"),
                  nullptr);
    }
    EXPECT_EQ(ScriptResult(api().Script(a.token, "getStatistics"), "getStatistics"),
              json({{"GlobalKills", 1015}, {"PlayerKills", 1010}}));
    EXPECT_EQ(ScriptResult(api().Script(b.token, "getStatistics"), "getStatistics"),
              json({{"GlobalKills", 1015}, {"PlayerKills", 5}}));
}

TEST_P(ServerApiTest, AddedGoldIsTheBalanceAndAKeyAddsItOnce) {
    Serve();
    const Session a = api().LoginCustom("miser-a");
    const Session b = api().LoginCustom("miser-b");
    struct Add {
        int amount;
        std::string key;
        int answer; // a repeated key answers what it answered the first time
    };
    // The answer is the balance after the addition, and the order of the rows matters. The third
    // use of "gold-1" comes when the balance is already 1112 and must still answer 1105, so the
    // first answer has to be remembered, not worked out again. The last two rows try the longest
    // key, 64 characters, and the kinds of character a key may hold.
    for (const Add& add : std::vector<Add>{{100, "", 100},
                                           {0, "", 100},
                                           {1000, "", 1100},
                                           {5, "gold-1", 1105},
                                           {5, "gold-1", 1105},
                                           {7, "gold-2", 1112},
                                           {5, "gold-1", 1105},
                                           {1, std::string(64, 'k'), 1113},
                                           {1, "Aa0_-z", 1114}}) {
        SCOPED_TRACE(std::to_string(add.amount) + " key " + add.key);
        const Reply r = api().Script(a.token, "addGold", {{"amount", add.amount}}, add.key);
        EXPECT_EQ(ScriptResult(r, "addGold"), json({{"GoldCoins", add.answer}}));
    }
    // 100 + 1000 + 5 + 7 + 1 + 1 = 1114: each key is counted once. The record and the inventory
    // have to agree on it.
    EXPECT_EQ(GeneralData(api(), a.token)["GoldCoins"], 1114);
    EXPECT_EQ(api().Get("/v1/inventory", a.token).Json()["GC"], 1114);

    // A key is the account's own: another account's same key is another write.
    EXPECT_EQ(ScriptResult(api().Script(b.token, "addGold", {{"amount", 7}}, "gold-1"), "addGold"),
              json({{"GoldCoins", 7}}));

    // A key names one request: used again for another argument or another script it is refused.
    struct Other {
        std::string path;
        json body;
    };
    // The first row changes only the amount, from 5 to 6; the others send the key to another
    // script and to another route. The kills of 0 and the unchanged 1114 checked below show that
    // the refused calls had no effect either.
    for (const Other& other : std::vector<Other>{
             {"/v1/scripts/addGold", {{"amount", 6}}},
             {"/v1/scripts/updateStatistic", {{"name", "kills"}, {"amount", 5}}},
             {"/v1/purchase", {{"itemId", "Spartan"}, {"price", 50}, {"currency", "GC"}}},
         }) {
        SCOPED_TRACE(other.path);
        EXPECT_TRUE(IsError(api().Post(other.path, other.body, a.token, {{"Idempotency-Key", "gold-1"}}), 409,
                            "idempotency_mismatch"));
    }
    EXPECT_EQ(ScriptResult(api().Script(a.token, "getStatistics"), "getStatistics")["PlayerKills"], 0);
    EXPECT_EQ(api().Get("/v1/inventory", a.token).Json()["GC"], 1114);

    // These fail on length, a space, a semicolon and a dot. The refusal names the header as its
    // field, and the balance afterwards shows that the gold in the same request was not added.
    for (const std::string& key : {std::string(65, 'k'), std::string("has space"), std::string("semi;colon"),
                                   std::string("dot.dot")}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(IsError(api().Script(a.token, "addGold", {{"amount", 1}}, key), 400, "bad_request",
                            "Idempotency-Key"));
    }
    EXPECT_EQ(GeneralData(api(), a.token)["GoldCoins"], 1114);
}

TEST_P(ServerApiTest, BadScriptArgumentsAreRefusedNamingTheField) {
    Serve();
    const Session s = api().LoginCustom("meddler");
    // Every entry is the valid level 1, so the list can be refused only for its length of 1001.
    json tooMany = json::array();
    for (int i = 0; i < 1001; ++i)
        tooMany.push_back(1);
    struct Bad {
        std::string script;
        std::string body;  // sent as it is
        std::string field; // "" where there is no field to name
    };
    // Bodies are raw text because several cannot be built as a JSON value: one number is too big
    // for 64 bits, one body is cut short and one is not JSON at all. In the cut one, the )" ends
    // the raw string, so the closing brace is absent. 9223372036854775807 is the largest signed
    // 64-bit value and checks that a limit test does not overflow. The level rows step just
    // outside 1 to 457 and -6 to -1.
    for (const Bad& bad : std::vector<Bad>{
             {"addGold", R"({"amount": -1})", "amount"},
             {"addGold", R"({"amount": 1001})", "amount"},
             {"addGold", R"({"amount": 9223372036854775807})", "amount"},
             {"addGold", R"({"amount": 99999999999999999999999})", "amount"},
             {"addGold", R"({"amount": "5"})", "amount"},
             {"addGold", R"({"amount": 1.5})", "amount"},
             {"addGold", R"({"amount": true})", "amount"},
             {"addGold", R"({"amount": null})", "amount"},
             {"addGold", R"({})", "amount"},
             {"addGold", R"([{"amount": 5}])", ""},
             {"addGold", R"({"amount": 5)", ""},
             {"addGold", R"(amount=5)", ""},
             {"updateStatistic", R"({"name": "deaths", "amount": 1})", "name"},
             {"updateStatistic", R"({"name": 5, "amount": 1})", "name"},
             {"updateStatistic", R"({"amount": 1})", "name"},
             {"updateStatistic", R"({"name": "kills", "amount": 1001})", "amount"},
             {"updateStatistic", R"({"name": "kills", "amount": -1})", "amount"},
             {"updateStatistic", R"({"name": "gamesPlayed", "amount": 11})", "amount"},
             {"updateStatistic", R"({"name": "kills"})", "amount"},
             {"completedLevel", R"({"name": "quest", "levels": [0]})", "levels"},
             {"completedLevel", R"({"name": "quest", "levels": [458]})", "levels"},
             {"completedLevel", R"({"name": "quest", "levels": [1, -1]})", "levels"},
             {"completedLevel", R"({"name": "tutorial", "levels": [0]})", "levels"},
             {"completedLevel", R"({"name": "tutorial", "levels": [-7]})", "levels"},
             {"completedLevel", R"({"name": "tutorial", "levels": [1]})", "levels"},
             {"completedLevel", R"({"name": "quest", "levels": []})", "levels"},
             {"completedLevel", R"({"name": "quest", "levels": "1"})", "levels"},
             {"completedLevel", R"({"name": "quest", "levels": ["1"]})", "levels"},
             {"completedLevel", R"({"name": "quest"})", "levels"},
             {"completedLevel", json{{"name", "quest"}, {"levels", tooMany}}.dump(), "levels"},
             {"completedLevel", R"({"name": "boss", "levels": [1]})", "name"},
             {"completedLevel", R"({"levels": [1]})", "name"},
             {"addToStreak", R"({"reset": "no", "dailyId": 1})", "reset"},
             {"addToStreak", R"({"dailyId": 1})", "reset"},
             {"addToStreak", R"({"reset": false, "dailyId": 458})", "dailyId"},
             {"addToStreak", R"({"reset": false, "dailyId": -1})", "dailyId"},
             {"addToStreak", R"({"reset": false, "dailyId": "3"})", "dailyId"},
             {"addToStreak", R"({"reset": false})", "dailyId"},
         }) {
        SCOPED_TRACE(bad.script + " " + bad.body.substr(0, 60));
        EXPECT_TRUE(IsError(api().PostRaw("/v1/scripts/" + bad.script, bad.body, "application/json", s.token),
                            400, "bad_request", bad.field));
    }
    // Nothing refused was written.
    EXPECT_EQ(GeneralData(api(), s.token), NewRecord(457));
    EXPECT_EQ(ScriptResult(api().Script(s.token, "getStatistics"), "getStatistics"),
              json({{"GlobalKills", 0}, {"PlayerKills", 0}}));
}

TEST_P(ServerApiTest, UnknownScriptsAreNotFound) {
    Serve();
    const Session s = api().LoginCustom("explorer");
    // Names have to match whole and in their exact case: two of these differ from a real script
    // only in capitals and one has a digit added. The token is valid, so the answer depends on the
    // name alone.
    for (const char* name : {"deleteEverything", "GetGeneralData", "getgeneraldata", "addGold2"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsError(api().Script(s.token, name), 404, "not_found"));
    }
}

// --- events ---------------------------------------------------------------------------------

TEST_P(ServerApiTest, EventsOfTheGamesNamesAreStored) {
    Serve();
    const Session s = api().LoginCustom("reporter");
    // Collects the ids handed out; insert().second is false when an id has been seen before, which
    // is how a duplicate is caught.
    std::set<int64_t> ids;
    json sixteen = json::object();
    for (int i = 0; i < 16; ++i)
        sixteen["k" + std::to_string(i)] = i;
    // Five shapes of body are dealt out in turn to the twelve names, so each shape is sent at
    // least twice. The null one stands for an event without a body, as opposed to an empty object.
    // Sixteen members and a text of 256 characters are the largest accepted here.
    const std::vector<json> bodies{json(), json::object(),
                                   json{{"level", "3"}, {"stars", 2}, {"won", true}, {"seconds", 12.5}},
                                   sixteen, json{{"longest", std::string(256, 'v')}}};
    const char* names[] = {
        "StartedTutorial", "FinishedTutorial", "FailedTutorial",    "StartedGameFromTutorial",
        "StartedGame",     "Defeat",           "Endgame",           "StartedQuest",
        "FailedQuest",     "FinishedQuest",    "PurchaseCharacter", "SelectedSkill"};
    int n = 0;
    for (const char* name : names) {
        const json& body = bodies[static_cast<size_t>(n++) % bodies.size()];
        json event{{"name", name}};
        if (!body.is_null()) event["body"] = body;
        SCOPED_TRACE(event.dump().substr(0, 80));
        const Reply r = api().Post("/v1/events", event, s.token);
        // This has to end the test on failure, since the next lines read eventId from the answer.
        ASSERT_EQ(r.status, 200) << r.Describe();
        ASSERT_TRUE(r.Json().contains("eventId") && r.Json()["eventId"].is_number_integer()) << r.Describe();
        EXPECT_TRUE(ids.insert(r.Json()["eventId"].get<int64_t>()).second)
            << "an event id twice: " << r.Describe();
    }

    json seventeen = sixteen;
    seventeen["k16"] = 16;
    // Sixteen members and 256 characters are each allowed, so only the total can be at fault: the
    // texts alone make 16 × 256 = 4096 bytes, and keys, quotes and commas take the body beyond
    // that.
    json overFourKiB = json::object();
    for (int i = 0; i < 16; ++i)
        overFourKiB["k" + std::to_string(i)] = std::string(256, 'w');
    struct Bad {
        json event;
        std::string field;
    };
    // Event names are matched with their case. A body has to be a flat object whose values are
    // texts, numbers or truth values: a list, a plain text, a nested object and a null member are
    // refused, each with "body" as the field. 257 characters and seventeen members are one more
    // than the sizes accepted above.
    for (const Bad& bad : std::vector<Bad>{
             {{{"name", "Hacked"}}, "name"},
             {{{"name", "startedgame"}}, "name"},
             {{{"name", 5}}, "name"},
             {{{"body", json::object()}}, "name"},
             {{{"name", "Defeat"}, {"body", json::array({1})}}, "body"},
             {{{"name", "Defeat"}, {"body", "text"}}, "body"},
             {{{"name", "Defeat"}, {"body", {{"nested", {{"a", 1}}}}}}, "body"},
             {{{"name", "Defeat"}, {"body", {{"list", json::array({1})}}}}, "body"},
             {{{"name", "Defeat"}, {"body", {{"nothing", nullptr}}}}, "body"},
             {{{"name", "Defeat"}, {"body", {{"long", std::string(257, 'v')}}}}, "body"},
             {{{"name", "Defeat"}, {"body", seventeen}}, "body"},
             {{{"name", "Defeat"}, {"body", overFourKiB}}, "body"},
         }) {
        SCOPED_TRACE(bad.event.dump().substr(0, 80));
        EXPECT_TRUE(IsError(api().Post("/v1/events", bad.event, s.token), 400, "bad_request", bad.field));
    }
    EXPECT_TRUE(IsError(api().Post("/v1/events", {{"name", "Defeat"}}), 401, "unauthorized"));
}

TEST_P(ServerApiTest, OversizedAndMalformedBodiesAreRefused) {
    Serve();
    const Session s = api().LoginCustom("stuffer");
    // Well-formed JSON with a padding text of 71,680 characters. The wrong size has to be noticed
    // before the members matter, which is why one body serves for four different routes.
    const std::string huge =
        json{{"amount", 1}, {"name", "Defeat"}, {"customId", "x"}, {"pad", std::string(70 * 1024, 'p')}}
            .dump();
    struct Case {
        std::string path, body;
        int status;
        std::string code;
    };
    // An empty body is refused here, unlike for a script that takes no argument. In the last row
    // the forty brackets are balanced, so the text parses as JSON, and its amount of 1 is valid;
    // it must still be refused. The balance of 0 read at the end shows that neither addGold row
    // had an effect.
    for (const Case& c : std::vector<Case>{
             {"/v1/scripts/addGold", huge, 413, "payload_too_large"},
             {"/v1/events", huge, 413, "payload_too_large"},
             {"/v1/auth/custom", huge, 413, "payload_too_large"},
             {"/v1/purchase", huge, 413, "payload_too_large"},
             {"/v1/events", "", 400, "bad_request"},
             {"/v1/events", "{\"name\": ", 400, "bad_request"},
             {"/v1/auth/custom", "[]", 400, "bad_request"},
             {"/v1/auth/custom", "\"customId\"", 400, "bad_request"},
             {"/v1/purchase", "", 400, "bad_request"},
             {"/v1/scripts/addGold",
              R"({"amount": 1, "deep": )" + std::string(40, '[') + std::string(40, ']') + "}", 400,
              "bad_request"},
         }) {
        SCOPED_TRACE(c.path + " " + c.body.substr(0, 30));
        EXPECT_TRUE(IsError(api().PostRaw(c.path, c.body, "application/json", s.token), c.status, c.code));
    }
    EXPECT_EQ(GeneralData(api(), s.token)["GoldCoins"], 0);
}

// One exchange on a plain socket, for requests the HTTP client will not make: sends `request` and
// answers what came back by the end of the answer, the connection's close or 10 s of silence.
std::string RawExchange(int port, const std::string& request) {
    // Every failure to open, connect or send ends in an empty answer instead of an exception. The
    // callers look for a status line at the start, so an empty answer fails their checks.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return "";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    // The limit applies to each recv, not to the whole exchange, so an answer arriving in small
    // pieces may take longer in total. When it runs out recv returns -1, which ends the loop below
    // like any other error.
    const timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string answer;
    // MSG_NOSIGNAL matters because the server may refuse and close early: writing to a closed
    // connection would otherwise raise SIGPIPE and end the whole test program. A send that takes
    // only part of the request counts as a failure.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        // recv gives 0 when the server closes and -1 on an error or the time limit; both end the
        // loop with what has arrived. A header may be split between two reads, so each round
        // searches the whole text so far.
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            answer.append(buffer, static_cast<size_t>(n));
            const size_t head = answer.find("\r\n\r\n");
            if (head == std::string::npos) continue;
            // Header names may come in any case, so the search runs on a lower-case copy, and its
            // offset is then used on the original. "content-length:" has 15 characters, and stoul
            // skips the blank after it and stops at the line end. With the blank line at 120 and a
            // length of 35, the answer is complete at 120 + 4 + 35 = 159 bytes. Without that
            // header, reading goes on until the close or the time limit.
            const size_t length = Lower(answer.substr(0, head)).find("content-length:");
            if (length != std::string::npos &&
                answer.size() >= head + 4 + std::stoul(answer.substr(length + 15)))
                break;
        }
    }
    ::close(fd);
    return answer;
}

TEST_P(ServerApiTest, BodiesWithoutALengthAreRefusedAtOnce) {
    Serve();
    // It ends after a header line, without the blank line that closes the headers, so each request
    // below can add lines of its own first.
    const std::string head =
        "POST /v1/auth/custom HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    // No body follows and the connection stays open: only an answer that does not wait for one comes.
    const std::string unmeasured = RawExchange(server().Port(), head + "\r\n");
    EXPECT_EQ(unmeasured.rfind("HTTP/1.1 411", 0), 0u) << unmeasured;

    // A chunked body could grow past every limit before a handler saw it: refused unread, and the
    // connection ends with the answer, so the chunks are never read as requests.
    const std::string body = R"({"customId": "chunked", "createAccount": true})";
    // Chunk sizes are written in hexadecimal: this body has 46 bytes, so the line reads "2e".
    // Sixteen characters leave plenty of room for that and the closing zero.
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    // A complete second request, placed right behind the zero-size chunk that ends the body. The
    // catalogue answers 200 without a token, so a 200 in the reply would mean that the server had
    // gone on to read the leftover bytes as a request.
    const std::string smuggled = "GET /v1/catalogue HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string chunked = RawExchange(server().Port(), head + "Transfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + body +
                                                                 "\r\n0\r\n\r\n" + smuggled);
    EXPECT_EQ(chunked.rfind("HTTP/1.1 411", 0), 0u) << chunked;
    EXPECT_EQ(chunked.find("HTTP/1.1 200"), std::string::npos) << chunked;
}

// --- gold and hero classes ------------------------------------------------------------------

TEST_P(ServerApiTest, TheCatalogueListsTheHeroClassesCheapestFirst) {
    Serve();
    const Reply r = api().Get("/v1/catalogue");
    ASSERT_EQ(r.status, 200) << r.Describe();
    // JSON arrays are equal only in the same order, so this compares the order of the items with
    // the content file as well. The price loop below then checks that this order really rises;
    // equal prices may stand side by side.
    const json expected = ContentFile("catalogue.json");
    EXPECT_EQ(r.Json(), expected);
    ASSERT_EQ(r.Json()["items"].size(), 9u);
    for (size_t i = 1; i < r.Json()["items"].size(); ++i)
        EXPECT_LE(r.Json()["items"][i - 1]["price"], r.Json()["items"][i]["price"]);
    for (json item : r.Json()["items"])
        EXPECT_NE(item["itemId"], "Valkyn");
}

TEST_P(ServerApiTest, PurchasesChargeOnceAndOnlyWhatIsAffordable) {
    Serve();
    const Session s = api().LoginCustom("shopper");
    // Builds a purchase body. An empty item name leaves itemId out, and the price is json so that
    // a row can send the text "50" where a number belongs.
    auto buy = [](const char* item, json price, const char* currency = "GC") {
        json body{{"price", price}, {"currency", currency}};
        if (*item) body["itemId"] = item;
        return body;
    };
    // The rows are one running story and cannot be reordered: each relies on the gold and the
    // classes left by those before it. balance is what the inventory must show after the step, for
    // refused steps too.
    struct Step {
        std::string what;
        json purchase; // null: add 100 gold instead
        std::string key;
        int status;
        std::string code, field;
        int balance;
    };
    // A default-constructed json is null, which marks a step that adds gold. The balance goes 100,
    // then 25 after the Scavenger at 75, then 125, then 75 after the Spartan at 50; every other
    // row leaves it alone.
    const json gold;
    // clang-format off
    for (const Step& step : std::vector<Step>{
             {"gold",                        gold,                            "",             200, "",                     "",         100},
             {"buys the Scavenger",          buy("Scavenger", 75),            "",             200, "",                     "",         25},
             {"cannot afford the Spartan",   buy("Spartan", 50),              "buy-spartan",  402, "insufficient_funds",   "",         25},
             {"gold",                        gold,                            "",             200, "",                     "",         125},
             {"another price",               buy("Spartan", 40),              "",             409, "price_mismatch",       "",         125},
             {"an unknown class",            buy("Dragon", 50),               "",             404, "not_found",            "",         125},
             {"another currency",            buy("Spartan", 50, "USD"),       "",             400, "bad_request",          "currency", 125},
             {"the price as text",           buy("Spartan", "50"),            "",             400, "bad_request",          "price",    125},
             {"no class",                    buy("", 50),                     "",             400, "bad_request",          "itemId",   125},
             {"the Scavenger again",         buy("Scavenger", 75),            "",             409, "already_owned",        "",         125},
             // The refused purchase kept no key: its retry is made afresh, and then answered again.
             {"the Spartan with the key",    buy("Spartan", 50),              "buy-spartan",  200, "",                     "",         75},
             {"the same key again",          buy("Spartan", 50),              "buy-spartan",  200, "",                     "",         75},
             {"the key for another class",   buy("Healer", 150),              "buy-spartan",  409, "idempotency_mismatch", "",         75},
             {"the Spartan with a new key",  buy("Spartan", 50),              "buy-spartan2", 409, "already_owned",        "",         75},
         }) {
        // clang-format on
        SCOPED_TRACE(step.what);
        if (step.purchase.is_null()) {
            ScriptResult(api().Script(s.token, "addGold", {{"amount", 100}}), "addGold");
        } else {
            httplib::Headers headers;
            // The header is sent only when the row has a key; an empty header would be a different
            // request from one without it.
            if (!step.key.empty()) headers.emplace("Idempotency-Key", step.key);
            const Reply r = api().Post("/v1/purchase", step.purchase, s.token, headers);
            if (step.status == 200)
                EXPECT_EQ(r.Json(), json({{"itemId", step.purchase["itemId"]}, {"GC", step.balance}}))
                    << r.Describe();
            else
                EXPECT_TRUE(IsError(r, step.status, step.code, step.field));
        }
        // Read after every step, so a refused or repeated purchase that still took gold is caught
        // at the row that caused it and not only at the end.
        EXPECT_EQ(api().Get("/v1/inventory", s.token).Json()["GC"], step.balance);
    }
    json inventory = api().Get("/v1/inventory", s.token).Json();
    std::vector<std::string> items = inventory["items"].get<std::vector<std::string>>();
    std::erase(items, "Valkyn"); // every account has it; whether the list names it is no matter here
    // The order of the inventory is not part of what is checked, so the names are sorted first.
    // The Characters list in the record is compared as it stands, and there the order counts.
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"Scavenger", "Spartan"})) << inventory.dump();
    json record = GeneralData(api(), s.token);
    EXPECT_EQ(record["Characters"], json({"Scavenger", "Spartan"}));
    EXPECT_EQ(record["GoldCoins"], 75);
}

// --- achievements and leaderboards ----------------------------------------------------------

TEST_P(ServerApiTest, AchievementsUnlockAndProgressToCompletion) {
    Serve();
    const Session s = api().LoginCustom("achiever");
    const Session other = api().LoginCustom("bystander");
    const json configured = ContentFile("gameservices.json")["achievements"];
    ASSERT_EQ(configured.size(), 23u);

    // Gives null when no entry has the id. Reading a member of that null gives null again, so a
    // vanished achievement shows up as failed comparisons below and not as a crash.
    auto entryOf = [&](json list, const std::string& id) {
        for (json e : list["achievements"])
            if (e["id"] == id) return e;
        return json();
    };
    const Reply fresh = api().Get("/v1/achievements", s.token);
    ASSERT_EQ(fresh.status, 200) << fresh.Describe();
    ASSERT_EQ(fresh.Json()["achievements"].size(), configured.size()) << fresh.Describe();
    // Compared index by index, so the server has to list the achievements in the order of the
    // content file.
    for (size_t i = 0; i < configured.size(); ++i) {
        json& e = fresh.Json()["achievements"][i];
        EXPECT_EQ(e["id"], configured[i]["id"]);
        EXPECT_EQ(e["name"], configured[i]["name"]);
        EXPECT_EQ(e["totalSteps"], configured[i]["steps"]);
        EXPECT_EQ(e["currentSteps"], 0);
        EXPECT_EQ(e["completed"], false);
        EXPECT_DOUBLE_EQ(e["percentage"].get<double>(), 0.0);
    }

    struct Step {
        std::string call, name;
        int steps; // progress only
        std::string id;
        int currentSteps;
        bool completed;
        double percentage;
    };
    // Unlocking fills all steps at once: Relic Hunter goes straight to 15. Leap Mastery needs 25,
    // so 10 gives 40 percent and 15 gives 60; adding 20 stops at 25 instead of 35, and one more
    // changes nothing. The Loremaster shows 1 percent after one step of its 100. Requests use the
    // shown name, answers carry the id too.
    for (const Step& step : std::vector<Step>{
             {"unlock", "Lay On Hands", 0, "lay_on_hands", 1, true, 100},
             {"unlock", "Relic Hunter", 0, "relic_hunter", 15, true, 100},
             {"progress", "Leap Mastery", 10, "leap_mastery", 10, false, 40},
             {"progress", "Leap Mastery", 5, "leap_mastery", 15, false, 60},
             {"progress", "Leap Mastery", 20, "leap_mastery", 25, true, 100},
             {"progress", "Leap Mastery", 1, "leap_mastery", 25, true, 100},
             {"progress", "The Loremaster", 1, "the_loremaster", 1, false, 1},
             {"progress", "Victory", 1, "victory", 1, true, 100},
         }) {
        SCOPED_TRACE(step.call + " " + step.name);
        json body{{"name", step.name}};
        if (step.call == "progress") body["steps"] = step.steps;
        const Reply r = api().Post("/v1/achievements/" + step.call, body, s.token);
        ASSERT_EQ(r.status, 200) << r.Describe();
        // The same values are expected in the direct answer and in a list fetched afterwards, so a
        // change that was reported but not stored would be noticed.
        for (json e : {r.Json(), entryOf(api().Get("/v1/achievements", s.token).Json(), step.id)}) {
            EXPECT_EQ(e["id"], step.id) << e.dump();
            EXPECT_EQ(e["name"], step.name) << e.dump();
            EXPECT_EQ(e["currentSteps"], step.currentSteps) << e.dump();
            EXPECT_EQ(e["completed"], step.completed) << e.dump();
            ASSERT_TRUE(e["percentage"].is_number()) << e.dump();
            EXPECT_NEAR(e["percentage"].get<double>(), step.percentage, 1e-9) << e.dump();
        }
    }

    EXPECT_TRUE(IsError(api().Post("/v1/achievements/unlock", {{"name", "Dragon Slayer"}}, s.token), 404,
                        "not_found"));
    EXPECT_TRUE(
        IsError(api().Post("/v1/achievements/progress", {{"name", "Dragon Slayer"}, {"steps", 1}}, s.token),
                404, "not_found"));
    // Leap Mastery is already complete by now, and the count of steps is still checked. Zero, a
    // negative number, 10001, text and a fraction are all refused.
    for (const json& steps : {json(0), json(10001), json(-1), json("3"), json(1.5)}) {
        SCOPED_TRACE(steps.dump());
        EXPECT_TRUE(IsError(
            api().Post("/v1/achievements/progress", {{"name", "Leap Mastery"}, {"steps", steps}}, s.token),
            400, "bad_request", "steps"));
    }
    EXPECT_TRUE(
        IsError(api().Post("/v1/achievements/unlock", json::object(), s.token), 400, "bad_request", "name"));
    EXPECT_TRUE(IsError(api().Get("/v1/achievements"), 401, "unauthorized"));

    // Another player's list is untouched.
    const Reply untouched = api().Get("/v1/achievements", other.token);
    ASSERT_EQ(untouched.Json()["achievements"].size(), configured.size()) << untouched.Describe();
    for (json e : untouched.Json()["achievements"]) {
        EXPECT_EQ(e["completed"], false) << e.dump();
        EXPECT_EQ(e["currentSteps"], 0) << e.dump();
    }
}

TEST_P(ServerApiTest, LeaderboardsKeepEachPlayersBestAndRankThem) {
    Serve();
    const Session a = api().LoginCustom("runner-a");
    const Session b = api().LoginCustom("runner-b");
    const Session c = api().LoginCustom("runner-c");
    const Session d = api().LoginCustom("runner-d");
    // The two spellings of one board. The requests mix them, and both have to reach the same
    // scores.
    const std::string name = "Stars collected in a game", id = "stars_in_a_game";
    // The name under which a player appears on a board is built from the account id, so the
    // expected entries can be written without asking the server.
    auto hero = [](const Session& s) { return "Hero " + std::to_string(s.accountId); };

    struct Submit {
        const Session* who;
        std::string board;
        int score, kept, rank;
    };
    // kept is the best score so far and rank the place after the call. The 50 from a leaves 100
    // standing, but a is now second behind the 200 from b. c equals the 100 from a and comes
    // third, so on a tie the player who had the score first stays ahead. A score of 0 counts as an
    // entry and gets rank 4.
    for (const Submit& submit : std::vector<Submit>{
             {&a, name, 100, 100, 1},
             {&b, id, 200, 200, 1},
             {&a, name, 50, 100, 2},
             {&c, id, 100, 100, 3},
             {&d, name, 0, 0, 4},
         }) {
        SCOPED_TRACE(hero(*submit.who) + " " + std::to_string(submit.score));
        const Reply r = api().Post("/v1/leaderboards/score",
                                   {{"board", submit.board}, {"score", submit.score}}, submit.who->token);
        ASSERT_EQ(r.status, 200) << r.Describe();
        EXPECT_TRUE(r.Json()["board"] == name || r.Json()["board"] == id) << r.Describe();
        EXPECT_EQ(r.Json()["score"], submit.kept) << r.Describe();
        EXPECT_EQ(r.Json()["rank"], submit.rank) << r.Describe();
    }

    struct Mine {
        const Session* who;
        std::string board;
        json score, rank;
    };
    // This player submits nothing. Asking for a score that does not exist is answered with 200 and
    // null for both score and rank, not with an error; a gets the same on a board where it has not
    // played.
    const Session e = api().LoginCustom("runner-e");
    for (const Mine& mine : std::vector<Mine>{{&a, id, 100, 2},
                                              {&b, name, 200, 1},
                                              {&c, id, 100, 3},
                                              {&e, id, nullptr, nullptr},
                                              {&a, "total_stars", nullptr, nullptr}}) {
        SCOPED_TRACE(hero(*mine.who) + " on " + mine.board);
        // The board's shown name contains blanks, which cannot stand as they are in a query.
        const Reply r = api().Get("/v1/leaderboards/score?board=" + QueryEncode(mine.board), mine.who->token);
        ASSERT_EQ(r.status, 200) << r.Describe();
        EXPECT_EQ(r.Json()["score"], mine.score) << r.Describe();
        EXPECT_EQ(r.Json()["rank"], mine.rank) << r.Describe();
    }

    auto entry = [&](int rank, const Session& s, int score) {
        return json{{"rank", rank}, {"player", hero(s)}, {"score", score}};
    };
    // The whole board as expected, from which the shorter lists below are cut.
    const json all = json::array({entry(1, b, 200), entry(2, a, 100), entry(3, c, 100), entry(4, d, 0)});
    struct List {
        std::string path;
        const Session* who;
        json entries;
    };
    // count means neighbours on each side: c is third, so a count of 1 gives ranks 2 to 4, while b
    // at the top has no one above and gets only two entries. Without a count, d in fourth place
    // still sees everyone. The top list needs no token, and an unplayed board gives an empty list.
    for (const List& list : std::vector<List>{
             {"/v1/leaderboards/top?board=" + id, nullptr, all},
             {"/v1/leaderboards/top?board=" + QueryEncode(name) + "&limit=2", nullptr,
              json::array({all[0], all[1]})},
             {"/v1/leaderboards/top?board=" + id + "&limit=100", nullptr, all},
             {"/v1/leaderboards/top?board=total_stars", nullptr, json::array()},
             {"/v1/leaderboards/around?board=" + id + "&count=1", &c, json::array({all[1], all[2], all[3]})},
             {"/v1/leaderboards/around?board=" + id + "&count=1", &b, json::array({all[0], all[1]})},
             {"/v1/leaderboards/around?board=" + id, &d, all},
             {"/v1/leaderboards/around?board=" + id + "&count=25", &a, all},
         }) {
        SCOPED_TRACE(list.path);
        const Reply r = api().Get(list.path, list.who ? list.who->token : "");
        ASSERT_EQ(r.status, 200) << r.Describe();
        EXPECT_EQ(r.Json()["entries"], list.entries) << r.Describe();
    }

    // The rows for limit and count step just past their ends: 100 and 25 were accepted above, 101
    // and 26 are not, and neither is 0. An absent board is a bad request naming the field, while
    // an unknown board is simply not found. All are sent with a's token, so that a 401 cannot hide
    // the reason.
    struct Bad {
        std::string path;
        bool post;
        json body;
        int status;
        std::string code, field;
    };
    // clang-format off
    for (const Bad& bad : std::vector<Bad>{
             {"/v1/leaderboards/score", true, {{"board", id}, {"score", -1}}, 400, "bad_request", "score"},
             {"/v1/leaderboards/score", true, {{"board", id}, {"score", 1000000001}}, 400, "bad_request", "score"},
             {"/v1/leaderboards/score", true, {{"board", id}, {"score", "5"}}, 400, "bad_request", "score"},
             {"/v1/leaderboards/score", true, {{"score", 5}}, 400, "bad_request", "board"},
             {"/v1/leaderboards/score", true, {{"board", "Most gold"}, {"score", 5}}, 404, "not_found", ""},
             {"/v1/leaderboards/top?board=" + id + "&limit=0", false, nullptr, 400, "bad_request", "limit"},
             {"/v1/leaderboards/top?board=" + id + "&limit=101", false, nullptr, 400, "bad_request", "limit"},
             {"/v1/leaderboards/top?board=" + id + "&limit=ten", false, nullptr, 400, "bad_request", "limit"},
             {"/v1/leaderboards/top", false, nullptr, 400, "bad_request", "board"},
             {"/v1/leaderboards/top?board=most_gold", false, nullptr, 404, "not_found", ""},
             {"/v1/leaderboards/around?board=" + id + "&count=0", false, nullptr, 400, "bad_request", "count"},
             {"/v1/leaderboards/around?board=" + id + "&count=26", false, nullptr, 400, "bad_request", "count"},
             {"/v1/leaderboards/score?board=most_gold", false, nullptr, 404, "not_found", ""},
         }) {
        // clang-format on
        SCOPED_TRACE(bad.path + " " + bad.body.dump());
        const Reply r = bad.post ? api().Post(bad.path, bad.body, a.token) : api().Get(bad.path, a.token);
        EXPECT_TRUE(IsError(r, bad.status, bad.code, bad.field));
    }
    // A refused score changed nothing.
    EXPECT_EQ(api().Get("/v1/leaderboards/score?board=" + id, a.token).Json()["score"], 100);
    EXPECT_TRUE(IsError(api().Get("/v1/leaderboards/score?board=" + id), 401, "unauthorized"));
    EXPECT_TRUE(IsError(api().Get("/v1/leaderboards/around?board=" + id), 401, "unauthorized"));
}

// --- tokens ---------------------------------------------------------------------------------

TEST_P(ServerApiTest, CallsWithoutAValidTokenAreUnauthorized) {
    Serve();
    const Session s = api().LoginCustom("holder");
    // Changes one character near the middle of a real token. A dot there is stepped over so that
    // the token keeps its parts, and the replacement is y when the character is already x, so the
    // result always differs from the original.
    std::string forged = s.token;
    size_t at = forged.size() / 2;
    if (forged[at] == '.') ++at;
    forged[at] = forged[at] == 'x' ? 'y' : 'x';
    // Keeps the real token up to and including its last dot and puts 43 letters A in place of what
    // follows.
    std::string otherSignature = s.token.substr(0, s.token.rfind('.') + 1) + std::string(43, 'A');

    struct Call {
        bool post;
        std::string path;
        json body;
    };
    // These requests are complete in themselves, so the only thing left to refuse is the token.
    const std::vector<Call> calls{
        {true, "/v1/scripts/getGeneralData", json::object()},
        {true, "/v1/scripts/addGold", {{"amount", 5}}},
        {false, "/v1/inventory", nullptr},
        {true, "/v1/purchase", {{"itemId", "Spartan"}, {"price", 50}, {"currency", "GC"}}},
        {false, "/v1/achievements", nullptr},
        {true, "/v1/events", {{"name", "Defeat"}}},
        {true, "/v1/leaderboards/score", {{"board", "total_stars"}, {"score", 5}}},
        {true, "/v1/account/link-device", {{"deviceId", "d"}, {"forceLink", false}}},
    };
    // Ten headers against eight calls, 80 requests in all. They cover no header, a scheme with
    // nothing after it, another scheme, invented and altered tokens, a real token with one letter
    // added, and a real token sent without "Bearer".
    for (const std::string& authorization :
         {std::string(), std::string("Bearer"), std::string("Bearer "), std::string("Bearer not-a-token"),
          std::string("Basic dXNlcjpwYXNz"), std::string("Bearer v1.AAAA.BBBB"), "Bearer " + forged,
          "Bearer " + otherSignature, "Bearer " + s.token + "x", s.token}) {
        for (const Call& call : calls) {
            SCOPED_TRACE(call.path + " with \"" + authorization + "\"");
            httplib::Headers headers;
            // The header is written by hand, and the token argument stays empty, because the
            // scheme itself is under test. An empty entry sends no header at all.
            if (!authorization.empty()) headers.emplace("Authorization", authorization);
            const Reply r =
                call.post ? api().Post(call.path, call.body, "", headers) : api().Get(call.path, "", headers);
            EXPECT_TRUE(IsError(r, 401, "unauthorized"));
        }
    }
    // The genuine token still works, and the untouched record shows that none of the refused gold,
    // purchase or script calls took effect.
    EXPECT_EQ(GeneralData(api(), s.token), NewRecord(457));
}

TEST_P(ServerApiTest, SessionTokensExpireAndRefreshTokensRenewThem) {
    // The short lifetime makes the expiry testable: the first read has to come within the two
    // seconds, and the sleep of 3.5 seconds below then goes well past them.
    Serve({"--session-ttl", "2"});
    const Reply login = api().Post("/v1/auth/custom", {{"customId", "sleeper"}, {"createAccount", true}});
    const Session s = Api::Login(login, "sleeper");
    EXPECT_EQ(login.Json()["expiresIn"], 2);
    EXPECT_EQ(GeneralData(api(), s.token), NewRecord(457));

    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_TRUE(IsError(api().Script(s.token, "getGeneralData"), 401, "unauthorized"));
    // The refresh token outlives the session token it came with: it is used here after the session
    // token has been refused, and gives a new session token for the same account.
    const Reply renewed = api().Post("/v1/auth/refresh", {{"refreshToken", s.refresh}});
    const Session next = Api::Login(renewed, "refresh");
    EXPECT_EQ(next.accountId, s.accountId);
    EXPECT_EQ(renewed.Json()["expiresIn"], 2);
    EXPECT_EQ(GeneralData(api(), next.token), NewRecord(457));
}

TEST_P(ServerApiTest, RefreshingRotatesTheRefreshToken) {
    Serve();
    const Session first = api().LoginCustom("rotator");
    const Session second =
        Api::Login(api().Post("/v1/auth/refresh", {{"refreshToken", first.refresh}}), "first refresh");
    EXPECT_EQ(second.accountId, first.accountId);
    EXPECT_NE(second.refresh, first.refresh);
    const Session third =
        Api::Login(api().Post("/v1/auth/refresh", {{"refreshToken", second.refresh}}), "second refresh");
    EXPECT_EQ(third.accountId, first.accountId);
    EXPECT_EQ(GeneralData(api(), third.token), NewRecord(457));

    // Both earlier refresh tokens have been exchanged already and cannot be used twice. A session
    // token is not accepted in place of a refresh token either, although it is a real token of
    // this account.
    for (const std::string& spent :
         {first.refresh, second.refresh, std::string("not-a-refresh-token"), first.token}) {
        SCOPED_TRACE(spent);
        EXPECT_TRUE(IsError(api().Post("/v1/auth/refresh", {{"refreshToken", spent}}), 401, "unauthorized"));
    }
}

TEST_P(ServerApiTest, LoggingOutEndsTheSessionAndOnlyIt) {
    Serve();
    // Two logins with one id give two sessions of the same account, which is what lets the test
    // tell ending a session from locking out the account.
    const Session leaving = api().LoginCustom("leaver");
    const Session staying = api().LoginCustom("leaver");
    // Refreshing carries the session on: the token from the login and the one from the refresh
    // both belong to it, so the logout below has to end both.
    const Session refreshed =
        Api::Login(api().Post("/v1/auth/refresh", {{"refreshToken", leaving.refresh}}), "refresh");
    EXPECT_EQ(GeneralData(api(), refreshed.token)["GoldCoins"], 0);

    // The session to end is named by its refresh token in the body; no session token is sent with
    // the call.
    const Reply out = api().Post("/v1/auth/logout", {{"refreshToken", refreshed.refresh}});
    ASSERT_EQ(out.status, 200) << out.Describe();
    EXPECT_EQ(out.Json(), json::object());
    // Every session token of the ended session stops working, the one from before the refresh too.
    for (const std::string& token : {leaving.token, refreshed.token})
        EXPECT_TRUE(IsError(api().Script(token, "getGeneralData"), 401, "unauthorized"));
    EXPECT_TRUE(
        IsError(api().Post("/v1/auth/refresh", {{"refreshToken", refreshed.refresh}}), 401, "unauthorized"));
    // The account's other session goes on.
    EXPECT_EQ(GeneralData(api(), staying.token)["GoldCoins"], 0);
    EXPECT_EQ(Api::Login(api().Post("/v1/auth/refresh", {{"refreshToken", staying.refresh}}), "other session")
                  .accountId,
              staying.accountId);
}

TEST_P(ServerApiTest, EveryCallReadsAndWritesOnlyItsOwnAccount) {
    Serve();
    const Session a = api().LoginCustom("owner-a");
    const Session b = api().LoginCustom("owner-b");
    // Account a gets something of each kind, gold, a class, levels, a streak, kills, an
    // achievement and a score, so that each of them can be looked for in b's answers.
    ScriptResult(api().Script(a.token, "addGold", {{"amount", 500}}), "addGold");
    ASSERT_EQ(api()
                  .Post("/v1/purchase", {{"itemId", "Spartan"}, {"price", 50}, {"currency", "GC"}}, a.token)
                  .status,
              200);
    ScriptResult(api().Script(a.token, "completedLevel", {{"name", "quest"}, {"levels", {1, 2}}}),
                 "completedLevel");
    ScriptResult(api().Script(a.token, "completedLevel", {{"name", "tutorial"}, {"levels", {-1}}}),
                 "completedLevel");
    ScriptResult(api().Script(a.token, "addToStreak", {{"reset", false}, {"dailyId", 4}}), "addToStreak");
    ScriptResult(api().Script(a.token, "updateStatistic", {{"name", "kills"}, {"amount", 7}}),
                 "updateStatistic");
    ASSERT_EQ(api().Post("/v1/achievements/unlock", {{"name", "Victory"}}, a.token).status, 200);
    ASSERT_EQ(api().Post("/v1/leaderboards/score", {{"board", "total_stars"}, {"score", 30}}, a.token).status,
              200);

    // 500 gold less 50 for the Spartan leaves 450.
    json expected = NewRecord(457);
    expected["GoldCoins"] = 450;
    expected["Characters"] = {"Spartan"};
    expected["CompletedQuests"] = {1, 2};
    expected["CompletedTutorials"] = {-1};
    expected["DailyQuestStreak"] = 1;
    expected["LastDailyId"] = 4;
    EXPECT_EQ(GeneralData(api(), a.token), expected);
    EXPECT_EQ(GeneralData(api(), b.token), NewRecord(457));
    // The 7 kills from a show in the shared total, the one value that is meant to cross between
    // accounts, while b's own count stays 0.
    EXPECT_EQ(ScriptResult(api().Script(b.token, "getStatistics"), "getStatistics"),
              json({{"GlobalKills", 7}, {"PlayerKills", 0}}));
    json inventory = api().Get("/v1/inventory", b.token).Json();
    EXPECT_EQ(inventory["GC"], 0);
    // Searching the whole text of the answer finds the class wherever it might appear, whatever
    // the shape of the inventory.
    EXPECT_EQ(inventory.dump().find("Spartan"), std::string::npos) << inventory.dump();
    const Reply achievements = api().Get("/v1/achievements", b.token);
    ASSERT_EQ(achievements.status, 200) << achievements.Describe();
    for (json e : achievements.Json()["achievements"])
        EXPECT_EQ(e["completed"], false) << e.dump();
    json score = api().Get("/v1/leaderboards/score?board=total_stars", b.token).Json();
    EXPECT_EQ(score["score"], nullptr) << score.dump();
    EXPECT_EQ(score["rank"], nullptr) << score.dump();
    // B's purchase is paid from B's balance, which is empty.
    EXPECT_TRUE(IsError(
        api().Post("/v1/purchase", {{"itemId", "Spartan"}, {"price", 50}, {"currency", "GC"}}, b.token), 402,
        "insufficient_funds"));
    EXPECT_EQ(GeneralData(api(), a.token)["GoldCoins"], 450);
}

TEST_P(ServerApiTest, FiveWrongPasswordsLockTheEmailLikeAnUnknownOne) {
    Serve({"--lockout-seconds", "3"});
    const Session made = Api::Login(
        api().Post("/v1/auth/register", {{"email", "locked@example.com"}, {"password", "right password"}}),
        "register");
    // The answer for an address without an account serves as the pattern: every refusal of the
    // locked account below must have the same body, so that neither the account nor its lock can
    // be told from outside.
    const Reply unknown =
        api().Post("/v1/auth/email", {{"email", "nobody@example.com"}, {"password", "right password"}});
    ASSERT_TRUE(IsError(unknown, 401, "invalid_credentials"));
    // The fifth failure sets the lock. The right password sent straight afterwards is refused with
    // the same answer as a wrong one.
    for (int i = 0; i < 5; ++i) {
        const Reply wrong =
            api().Post("/v1/auth/email", {{"email", "locked@example.com"}, {"password", "wrong password"}});
        EXPECT_EQ(wrong.status, 401) << wrong.Describe();
        EXPECT_EQ(wrong.body, unknown.body);
    }
    const Reply locked =
        api().Post("/v1/auth/email", {{"email", "locked@example.com"}, {"password", "right password"}});
    EXPECT_EQ(locked.status, 401) << locked.Describe();
    EXPECT_EQ(locked.body, unknown.body);

    // The wait begins after the last refused attempt, so four seconds outlast the three-second
    // lock whichever attempt started it. Waiting less than the lock would make the next login
    // fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    const Reply open =
        api().Post("/v1/auth/email", {{"email", "locked@example.com"}, {"password", "right password"}});
    EXPECT_EQ(Api::Login(open, "after the lock").accountId, made.accountId);
}

// --- the service ----------------------------------------------------------------------------

// One metric's samples: its labels as "k=v,k=v" (sorted) to the value.
std::map<std::string, double> Samples(const std::string& text, const std::string& metric) {
    // A later sample with the same labels replaces an earlier one, and a metric without labels is
    // stored under the empty key. For example, name{status="200",endpoint="/healthz"} 3 becomes
    // "endpoint=/healthz,status=200" with the value 3.
    std::map<std::string, double> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Skips comment lines, but only compares the start of the name, so a longer metric name
        // passes here and is sorted out further down by the character that follows.
        if (line.empty() || line[0] == '#' || line.rfind(metric, 0) != 0) continue;
        size_t at = metric.size();
        std::map<std::string, std::string> labels;
        if (at < line.size() && line[at] == '{') {
            ++at;
            while (at < line.size() && line[at] != '}') {
                // Each turn reads one label, written as key="value". Where the equals sign or the
                // opening quote is absent, the loop stops instead of running past the end of the
                // line.
                size_t eq = line.find('=', at);
                if (eq == std::string::npos || eq + 1 >= line.size() || line[eq + 1] != '"') break;
                std::string key = line.substr(at, eq - at), value;
                at = eq + 2;
                while (at < line.size() && line[at] != '"') {
                    // A backslash is dropped and the next character taken as it is, so an escaped
                    // quote does not end the value and a doubled backslash becomes one.
                    if (line[at] == '\\' && at + 1 < line.size()) ++at;
                    value += line[at++];
                }
                labels[key] = value;
                ++at;
                if (at < line.size() && line[at] == ',') ++at;
            }
            ++at;
        } else if (at >= line.size() || line[at] != ' ') {
            continue; // another metric with this one's name as its start
        }
        std::string key;
        // The map hands the labels out sorted by name, so the key does not depend on the order in
        // which the server writes them.
        for (const auto& [k, v] : labels)
            key += (key.empty() ? "" : ",") + k + "=" + v;
        // stod skips the blank before the number. Where no number follows it throws, which
        // GoogleTest reports as a failure of the running test.
        out[key] = std::stod(line.substr(at));
    }
    return out;
}

TEST_P(ServerApiTest, AClipIsTakenOnlyAsExactlyImageGif) {
    Serve();
    const Session hero = api().LoginCustom("clip-type-hero");
    // A GIF of one pixel.
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                          35);
    // The bytes are the same each time, so only the type can decide. Types that merely begin with
    // image/gif are refused, and so is the right type with a parameter added. The fixture text is
    // built with its length of 35 because it contains zero bytes, at which a plain C string would
    // end.
    for (const char* type : {"image/gifx", "image/gif-like", "image/gif2", "image/png", "text/plain", "image/gif; q=1"}) {
        const Reply r = api().PostRaw("/v1/clips", gif, type, hero.token);
        EXPECT_EQ(r.status, 415) << type << ": " << r.Describe();
        EXPECT_EQ(r.Json()["error"], "unsupported_media_type") << type;
    }
    // The same bytes pass under the exact type, which shows that the refusals above were not about
    // the picture.
    const Reply ok = api().PostRaw("/v1/clips", gif, "image/gif", hero.token);
    EXPECT_EQ(ok.status, 201) << ok.Describe();
}

TEST_P(ServerApiTest, HealthAndMetricsCountEveryEndpoint) {
    Serve();
    const Reply health = api().Get("/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.Json(), json({{"status", "ok"}}));

    const Session s = api().LoginCustom("counted");
    // The numbers expected below come from here: one login, three calls that succeed, two that
    // name an unknown script and one without a token. The last of them is the one the loop waits
    // for.
    for (int i = 0; i < 3; ++i)
        ScriptResult(api().Script(s.token, "addGold", {{"amount", 1}}), "addGold");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(api().Script(s.token, "noSuchScript").status, 404);
    EXPECT_EQ(api().Get("/v1/inventory").status, 401);

    // A request is counted as its answer goes out, so the last may be a moment behind it.
    std::string text;
    // Asks up to 100 times with 50 ms between, about five seconds. An absent sample reads as 0
    // through the map's operator[], so the comparison is simply false until the count appears.
    // After the last try the checks run on whatever text came last.
    for (int tries = 0; tries < 100; ++tries) {
        const Reply metrics = api().Get("/metrics");
        ASSERT_EQ(metrics.status, 200) << metrics.Describe();
        text = metrics.body;
        if (Samples(text, "valkyn_requests_total")["endpoint=/v1/inventory,status=401"] >= 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Not const, because operator[] is used for the lookups and adds a 0 for a key that is absent.
    // The expected 0 errors for the login is therefore met whether the server writes that sample
    // or leaves it out.
    auto requests = Samples(text, "valkyn_requests_total");
    EXPECT_EQ(requests["endpoint=/v1/auth/custom,status=200"], 1) << text;
    EXPECT_EQ(requests["endpoint=/v1/scripts/:name,status=200"], 3) << text;
    EXPECT_EQ(requests["endpoint=/v1/scripts/:name,status=404"], 2) << text;
    EXPECT_EQ(requests["endpoint=/v1/inventory,status=401"], 1) << text;
    auto errors = Samples(text, "valkyn_request_errors_total");
    EXPECT_EQ(errors["endpoint=/v1/scripts/:name"], 2) << text;
    EXPECT_EQ(errors["endpoint=/v1/inventory"], 1) << text;
    EXPECT_EQ(errors["endpoint=/v1/auth/custom"], 0) << text;
    // Three good calls and two unknown scripts make 5. Histogram buckets are cumulative, so the
    // one for +Inf has to equal the count.
    EXPECT_EQ(Samples(text, "valkyn_request_duration_seconds_count")["endpoint=/v1/scripts/:name"], 5)
        << text;
    EXPECT_EQ(Samples(text, "valkyn_request_duration_seconds_bucket")["endpoint=/v1/scripts/:name,le=+Inf"],
              5)
        << text;
    EXPECT_EQ(Samples(text, "valkyn_up")[""], 1) << text;
    // Scripts are counted under the route pattern. Were the raw name used as a label, every
    // invented script name would add another time series.
    for (const char* raw : {"addGold", "noSuchScript"})
        EXPECT_EQ(text.find(raw), std::string::npos) << raw << " in\n" << text;
}

TEST_P(ServerApiTest, TheLogIsJsonAndKeepsSecretsOut) {
    Serve();
    const Session mail = Api::Login(api().Post("/v1/auth/register", {{"email", "secret.hero@example.com"},
                                                                     {"password", "hunter2 hunter2"}}),
                                    "register");
    const Session custom = api().LoginCustom("logged");
    ScriptResult(api().Script(custom.token, "addGold", {{"amount", 3}}), "addGold");
    const Session renewed =
        Api::Login(api().Post("/v1/auth/refresh", {{"refreshToken", custom.refresh}}), "refresh");
    // The invented query value must stay out of the log, and the checks below also require that no
    // logged path contains a question mark.
    EXPECT_EQ(api().Get("/v1/leaderboards/top?board=total_stars&limit=3&secret=sauce").status, 200);
    // The server is stopped before its log is read, so that the lines of the last requests have
    // been written.
    ASSERT_EQ(server().Terminate(), 0);

    const std::string log = server().Log();
    // Covers the name part of the address, the password and both tokens of each session, including
    // those issued by the refresh.
    for (const std::string& secret :
         {std::string("secret.hero"), std::string("hunter2"), mail.token, mail.refresh, custom.token,
          custom.refresh, renewed.token, renewed.refresh, std::string("sauce")})
        EXPECT_EQ(log.find(secret), std::string::npos) << "\"" << secret << "\" is in the log:\n" << log;

    std::istringstream in(log);
    bool listening = false, addGold = false;
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        // With exceptions turned off, a line that is not JSON gives a discarded value instead of
        // throwing. That value is no object, so the check below fails and prints the line.
        json j = json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << "not a JSON object: " << line;
        // Set from the first line only, so a listening event that came later would not count.
        if (lines == 0) listening = Text(j, "event") == "listening";
        if (Text(j, "event") == "request" && Text(j, "path") == "/v1/scripts/addGold") {
            addGold = true;
            EXPECT_EQ(Text(j, "method"), "POST") << line;
            EXPECT_EQ(j["status"], 200) << line;
            EXPECT_EQ(j["account"], custom.accountId) << line;
            EXPECT_EQ(Text(j, "address"), "127.0.0.1") << line;
            EXPECT_TRUE(j.contains("ms") && j["ms"].is_number()) << line;
        }
        // Applies to every request line, not only to the script call: the query must be cut off
        // wherever a path is logged.
        if (Text(j, "event") == "request") {
            EXPECT_EQ(Text(j, "path").find('?'), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(listening) << "the first line is not the listening one:\n" << log;
    EXPECT_TRUE(addGold) << "the addGold request is not logged:\n" << log;
}

TEST_P(ServerApiTest, TerminatingOrInterruptingExitsCleanlyAndKeepsTheData) {
    Serve();
    const std::string id = "survivor";
    int gold = 0;
    // Both signals have to end the server with status 0 and lose nothing. The second round finds
    // the account and the 10 gold of the first, so the balance must reach 20; a store that started
    // empty would stop at 10.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const Session s = api().LoginCustom(id);
        gold = ScriptResult(api().Script(s.token, "addGold", {{"amount", 10}}), "addGold")["GoldCoins"]
                   .get<int>();
        EXPECT_EQ(server().Terminate(signal), 0) << server().Tail(20);
        server().Start();
        // The old client still points at the address from before the restart.
        Reconnect();
        EXPECT_EQ(GeneralData(api(), api().LoginCustom(id).token)["GoldCoins"], gold);
    }
    EXPECT_EQ(gold, 20);
}

TEST_P(ServerApiTest, ServesHttpsWithItsCertificate) {
    const std::string cert = (data() / "cert.pem").string(), key = (data() / "key.pem").string();
    // Makes a self-signed certificate for one day. -nodes leaves the key without a passphrase, so
    // the server can read it unattended. The alternative names list the loopback address as well
    // as localhost, because a client that verifies compares them with the host in its URL.
    ASSERT_EQ(RunApp({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-days", "1", "-subj", "/CN=localhost", "-addext",
                      "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", key, "-out", cert},
                     {}, (data() / "openssl.log").string(), 60),
              0);
    Serve({"--tls-cert", cert, "--tls-key", key});
    ASSERT_EQ(server().Url().rfind("https://", 0), 0u);
    // This client is given the certificate, which is self-signed and so acts as its own authority.
    // The fixture's api() is not used in this test.
    Api verified(server().Url(), cert);
    const Reply health = verified.Get("/healthz");
    EXPECT_EQ(health.status, 200) << health.Describe();
    const Session s = verified.LoginCustom("secure");
    EXPECT_EQ(ScriptResult(verified.Script(s.token, "addGold", {{"amount", 9}}), "addGold"),
              json({{"GoldCoins", 9}}));

    // Plain HTTP on the TLS port gets no answer.
    Api plain("http://127.0.0.1:" + std::to_string(server().Port()));
    // Whatever the failure looks like to the client, it must not be a normal answer.
    EXPECT_NE(plain.Get("/healthz").status, 200);
}

TEST_P(ServerApiTest, AnAddressBeyondLoopbackNeedsTlsOrConsent) {
    const std::string cert = (data() / "cert.pem").string(), key = (data() / "key.pem").string();
    ASSERT_EQ(RunApp({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-days", "1", "-subj", "/CN=localhost", "-keyout", key, "-out", cert},
                     {}, (data() / "openssl.log").string(), 60),
              0);
    ServerOptions options = OptionsFor(GetParam(), data());
    options.listen = "0.0.0.0:0";
    {
        // Without TLS or consent the server has to give up with status 2 and say something about
        // it, not start and serve plain HTTP.
        const auto [status, output] = ServerProcess::RunToRefusal(options);
        EXPECT_EQ(status, 2) << output;
        EXPECT_FALSE(output.empty());
    }
    struct Allowed {
        std::vector<std::string> flags, env;
    };
    // Three ways past the refusal: the flag, the environment variable, or a certificate with its
    // key. Both lists are replaced each round, so each way has to be enough by itself.
    for (const Allowed& allowed : std::vector<Allowed>{{{"--allow-plain-http"}, {}},
                                                       {{}, {"VALKYN_ALLOW_PLAIN_HTTP=1"}},
                                                       {{"--tls-cert", cert, "--tls-key", key}, {}}}) {
        SCOPED_TRACE(::testing::PrintToString(allowed.flags) + ::testing::PrintToString(allowed.env));
        options.flags = allowed.flags;
        options.env = allowed.env;
        ServerProcess open(options);
        EXPECT_EQ(Api(open.Url()).Get("/healthz").status, 200);
    }
}

TEST_P(ServerApiTest, ABadSettingStopsTheStartWithOneLineNamingIt) {
    const std::string badKey = (data() / "bad.key").string();
    {
        // The block closes the file, and so writes it out, before any server reads it. The mode
        // set afterwards keeps the file to its owner, so what remains wrong with it is its
        // content.
        std::ofstream out(badKey);
        out << "not sixty-four hex digits";
    }
    ::chmod(badKey.c_str(), 0600);
    // word is looked for in a lower-case copy of the output, so it has to be written in lower case
    // here.
    struct Bad {
        std::vector<std::string> flags;
        std::string word;
    };
    ServerOptions options = OptionsFor(GetParam(), data());
    // The first date has the right form but no such month or day, the second is no date at all.
    // The others are a negative lifetime, words where numbers belong, certificate files that do
    // not exist, a key file with the wrong content and a flag that is not known.
    for (const Bad& bad : std::vector<Bad>{
             {{"--today", "2020-13-45"}, "today"},
             {{"--today", "yesterday"}, "today"},
             {{"--session-ttl", "-5"}, "session"},
             {{"--rate-account", "many"}, "rate"},
             {{"--threads", "lots"}, "threads"},
             {{"--tls-cert", "/nonexistent/cert.pem", "--tls-key", "/nonexistent/key.pem"}, "tls"},
             {{"--token-key-file", badKey}, "token"},
             {{"--frobnicate"}, "frobnicate"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(bad.flags));
        options.flags = bad.flags;
        const auto [status, output] = ServerProcess::RunToRefusal(options);
        EXPECT_EQ(status, 2) << output;
        // Blank lines are left out of the count, so the message has to be exactly one line with
        // text in it. A stack trace or a list of options would fail here.
        std::istringstream in(output);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        EXPECT_EQ(lines.size(), 1u) << output;
        EXPECT_NE(Lower(output).find(bad.word), std::string::npos) << output;
    }
    // The flags of the last row have to be cleared, or the unknown flag would be a reason to
    // refuse and hide the one meant here: a listen address without a port.
    options.flags = {};
    options.listen = "127.0.0.1";
    const auto [status, output] = ServerProcess::RunToRefusal(options);
    EXPECT_EQ(status, 2) << output;
    EXPECT_NE(Lower(output).find("listen"), std::string::npos) << output;
}

// Gives the tests above their parameter, so each is run with both stores, with BackendName
// supplying the name of each run. A new backend added to this list gets the whole set of tests
// without further change to them.
INSTANTIATE_TEST_SUITE_P(Backends, ServerApiTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         BackendName);

} // namespace
} // namespace valkyn::test
