// What the server sends is read like a file; where the server is comes from the player's
// settings in a fixed order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "app/Backend.h"
#include "game/online/BackendClient.h"
#include "game/online/ServerRecords.h"
#include "tests/support/TempFolder.h"

namespace {

using game::ServerRecords;

// Wraps a record in the envelope the getGeneralData script answers with, so a case has to spell
// out just the record.
std::string Answer(const std::string& record) { return R"({"functionName":"getGeneralData","functionResult":)" + record + "}"; }

// Builds a JSON list of n quest ids running from 1 to 30000 and then starting over. For n = 10001
// the ids are 1 to 10001, different and within the catalogue, so the list can be refused for its
// length alone.
std::string LongList(size_t n) {
    std::string list = "[";
    for (size_t i = 0; i < n; ++i) list += (i ? "," : "") + std::to_string(i % 30000 + 1);
    return list + "]";
}

// The body is a std::string because some cases are put together at run time.
struct RefusedCase {
    const char* name;
    std::string body;
};

// Refusal concerns the whole answer: one bad field and no record comes back, just a reason.
// Several cases sit right past a limit: 2147483648 is one more than a signed 32-bit integer holds,
// and quest id 36501 is the first one past the catalogue. The deeply nested case must come back as
// a refusal too, not exhaust the stack.
TEST(ServerRecords, RecordsNoFileCouldHoldAreRefused) {
    const RefusedCase cases[] = {
        {"not JSON", "{\"functionResult\": {"},
        {"not an object", "[1,2]"},
        {"no record", R"({"functionName":"getGeneralData"})"},
        {"a record that is a list", Answer("[]")},
        {"negative gold", Answer(R"({"GoldCoins":-1})")},
        {"gold past 32 bits", Answer(R"({"GoldCoins":2147483648})")},
        {"gold as text", Answer(R"({"GoldCoins":"12"})")},
        {"gold as a fraction", Answer(R"({"GoldCoins":1.5})")},
        {"a negative quest count", Answer(R"({"QuestAmount":-3})")},
        {"quest id 0", Answer(R"({"CompletedQuests":[0]})")},
        {"a quest id past the catalogue's end", Answer(R"({"CompletedQuests":[36501]})")},
        {"a lesson that does not exist", Answer(R"({"CompletedTutorials":[-7]})")},
        {"a quest list of 10,001", Answer(R"({"CompletedQuests":)" + LongList(10001) + "}")},
        {"a list that is not one", Answer(R"({"CompletedQuests":{"1":true}})")},
        {"a streak of -1", Answer(R"({"DailyQuestStreak":-1})")},
        {"a class that is a number", Answer(R"({"Characters":[3]})")},
        {"too many classes", Answer(R"({"Characters":)" + std::string("[") + [] {
             // Writes the same known class 65 times. Repeats are otherwise merely dropped, as the
             // next test shows, so this refusal must come from the length of the list as sent.
             std::string s;
             for (int i = 0; i < 65; ++i) s += (i ? "," : "") + std::string("\"Spartan\"");
             return s;
         }() + "]}")},
        {"nested past reason", Answer(std::string(5000, '[') + std::string(5000, ']'))},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is today's quest count, the value the range checks measure against.
        const ServerRecords::General read = ServerRecords::ReadGeneral(c.body, 1978);
        EXPECT_FALSE(read.Record.has_value());
        EXPECT_FALSE(read.Refused.empty());
    }
}

TEST(ServerRecords, AReadableRecordIsTakenWithItsValuesInRange) {
    const ServerRecords::General read = ServerRecords::ReadGeneral(
        Answer(R"({"CompletedQuests":[1,4,4,9],"CompletedTutorials":[-6,-1],"DailyQuestStreak":3,"LastDailyId":1990,
                   "QuestAmount":2500,"GoldCoins":77,"Characters":["Spartan","Valkyn","Goblin","Spartan","IceMage"]})"),
        1978);
    // The reason for a refusal is printed if the record is missing; the checks below need one to
    // read from.
    ASSERT_TRUE(read.Record) << read.Refused;
    const game::GeneralSave& r = *read.Record;
    // The second 4 is dropped and the order of the rest is kept.
    EXPECT_EQ(*r.CompletedQuests, (std::vector<int32_t>{1, 4, 9}));
    EXPECT_EQ(*r.CompletedTutorials, (std::vector<int32_t>{-6, -1}));
    EXPECT_EQ(r.DailyQuestStreak, 3);
    EXPECT_EQ(r.GoldCoins, 77);
    // A server clock far ahead of ours: the count stops one day past today, the daily id with it.
    EXPECT_EQ(r.QuestAmount, 1979);
    EXPECT_EQ(r.LastDailyId, 1979);
    // Valkyn is everyone's, an unknown class cannot be played, repeats count once; each change
    // has its line (the quest count, the daily id, the repeated quest, the unknown class, the
    // repeated class).
    EXPECT_EQ(*r.Characters, (std::vector<std::string>{"Spartan", "IceMage"}));
    EXPECT_EQ(read.Adjusted.size(), 5u);

    // Nothing given: a new record's values, with today's quest count.
    const ServerRecords::General empty = ServerRecords::ReadGeneral(Answer("{}"), 1978);
    // An empty record is accepted, whereas an answer with no functionResult at all is refused in
    // the test above.
    ASSERT_TRUE(empty.Record);
    // Compares the whole save with a default one, so a field that ReadGeneral fills with something
    // other than its default fails here, apart from the quest count.
    game::GeneralSave expected;
    expected.QuestAmount = 1978;
    EXPECT_EQ(*empty.Record, expected);
}

// A quest count or streak out of reason is brought into range, never a reason to lose the rest of
// the record: a count of 0, missing or null is today's; one of a thousand years stops one day
// past today; a streak longer than the quests there have been is brought down.
TEST(ServerRecords, TheQuestCountAndStreakAreBroughtIntoRange) {
    // The last field is the number of adjustments reported, which tells a silent default from a
    // corrected value.
    struct Case {
        const char* name;
        std::string record;
        int32_t questAmount;
        int32_t streak;
        int32_t lastDailyId;
        size_t lines;
    };
    // With today at 1978, a count of 0 becomes 1978 and is reported, while a missing or null count
    // becomes 1978 without a line. 365000 stops at 1979, and the daily id 1970 beside it is in
    // range and stays. A streak of 30000 comes down to 1978. A negative count or streak is another
    // matter: the tests above refuse the record for it.
    const Case cases[] = {
        {"a count of 0", R"({"QuestAmount":0,"GoldCoins":5})", 1978, 0, 0, 1},
        {"no count", R"({"GoldCoins":5})", 1978, 0, 0, 0},
        {"a null count", R"({"QuestAmount":null,"GoldCoins":5})", 1978, 0, 0, 0},
        {"a thousand years", R"({"QuestAmount":365000,"LastDailyId":1970,"GoldCoins":5})", 1979, 0, 1970, 1},
        {"a streak of 30,000", R"({"QuestAmount":1978,"DailyQuestStreak":30000,"LastDailyId":1977,"GoldCoins":5})", 1978,
         1978, 1977, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerRecords::General read = ServerRecords::ReadGeneral(Answer(c.record), 1978);
        ASSERT_TRUE(read.Record) << read.Refused;
        EXPECT_EQ(read.Record->QuestAmount, c.questAmount);
        EXPECT_EQ(read.Record->DailyQuestStreak, c.streak);
        EXPECT_EQ(read.Record->LastDailyId, c.lastDailyId);
        // Each case carries 5 gold, to show that adjusting one field leaves the others as sent.
        EXPECT_EQ(read.Record->GoldCoins, 5);
        EXPECT_EQ(read.Adjusted.size(), c.lines);
    }
}

TEST(ServerRecords, StatisticsMessagesAndPurchasesAreChecked) {
    // Both counters must be present and not negative: the bad answers include one with GlobalKills
    // at -1 and one without PlayerKills.
    EXPECT_EQ(ServerRecords::ReadStatistics(R"({"functionResult":{"GlobalKills":10,"PlayerKills":3}})")->PlayerKills, 3);
    for (const char* bad : {R"({"functionResult":{"GlobalKills":-1,"PlayerKills":3}})", R"({"functionResult":{"GlobalKills":1}})",
                            R"({"functionResult":null})", "nonsense"})
        EXPECT_FALSE(ServerRecords::ReadStatistics(bad).has_value()) << bad;
    EXPECT_EQ(ServerRecords::ReadMessage(R"({"error":"x","message":"Invalid e-mail or password."})"), "Invalid e-mail or password.");
    // Inside the raw string the \n is a JSON escape, so the parsed message holds a real line
    // break. A message must be a single line, and one of 400 letters is also turned down.
    EXPECT_FALSE(ServerRecords::ReadMessage(R"({"message":"line\nbreak"})").has_value());
    EXPECT_FALSE(ServerRecords::ReadMessage(R"({"message":")" + std::string(400, 'a') + "\"}").has_value());
    EXPECT_TRUE(ServerRecords::ReadPurchase(R"({"itemId":"Spartan","GC":10})", "Spartan"));
    // A purchase counts only if the answer names the item that was asked for; the gold it gives
    // must not be negative either.
    EXPECT_FALSE(ServerRecords::ReadPurchase(R"({"itemId":"Witch","GC":10})", "Spartan"));
    EXPECT_FALSE(ServerRecords::ReadPurchase(R"({"itemId":"Spartan","GC":-10})", "Spartan"));
}

TEST(ServerAddress, OnlyHttpAndHttpsAddressesAreTaken) {
    // The expected pair is the scheme, host and port together, then the path prefix; nullopt means
    // the address must be refused.
    struct Case {
        const char* url;
        std::optional<std::pair<std::string, std::string>> parsed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8480", std::pair<std::string, std::string>{"http://127.0.0.1:8480", ""}},
        {"https://play.example.org/", std::pair<std::string, std::string>{"https://play.example.org", ""}},
        {"https://play.example.org/valkyn/", std::pair<std::string, std::string>{"https://play.example.org", "/valkyn"}},
        {"http://[::1]:8480", std::pair<std::string, std::string>{"http://[::1]:8480", ""}},
        {"", std::nullopt},
        {"127.0.0.1:8480", std::nullopt},
        {"ftp://example.org", std::nullopt},
        {"http://", std::nullopt},
        {"http://host:0", std::nullopt},
        {"http://host:99999", std::nullopt},
        {"http://host:80a", std::nullopt},
        {"http://user@host", std::nullopt},
        {"http://host/?q=1", std::nullopt},
        {"http://ho st", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto parsed = game::ServerAddress::Parse(c.url);
        // Has to be an ASSERT_: the code below reads c.parsed whenever parsed has a value, so the
        // two must agree first.
        ASSERT_EQ(parsed.has_value(), c.parsed.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->SchemeHostPort, c.parsed->first);
            EXPECT_EQ(parsed->PathPrefix, c.parsed->second);
        }
    }
}

// The command line over the environment over the data folder's file; none: the window's own.
TEST(ServerChoice, CommandLineThenEnvironmentThenFile) {
    // A null environment leaves the variable unset and a null file means none is written. An empty
    // url stands for no server chosen, which is an error just where the error field says so.
    struct Case {
        const char* name;
        std::optional<std::string> commandLine;
        const char* environment;
        const char* file;
        std::string url;
        bool error;
    };
    // Wherever an error is expected, the URL must be empty too. The loopback check looks at the
    // whole host: LocalHost passes whatever its case and keeps its spelling, while
    // 127.0.0.1.example.org is another machine. The allowance in the file must be a JSON boolean,
    // so the text "yes" does not count.
    const Case cases[] = {
        {"nothing", std::nullopt, nullptr, nullptr, "", false},
        {"the file", std::nullopt, nullptr, R"({"server":"https://file.example:1"})", "https://file.example:1", false},
        {"the environment over the file", std::nullopt, "https://env.example:2", R"({"server":"https://file.example:1"})",
         "https://env.example:2", false},
        {"the command line over both", std::string("https://cli.example"), "https://env.example:2",
         R"({"server":"https://file.example:1"})", "https://cli.example", false},
        // Plain HTTP to another machine would carry the password in clear.
        {"plain HTTP to another machine", std::nullopt, nullptr, R"({"server":"http://file.example:1"})", "", true},
        {"plain HTTP in the environment", std::nullopt, "http://10.0.0.7:8480", nullptr, "", true},
        {"plain HTTP allowed by the file", std::nullopt, nullptr, R"({"server":"http://file.example:1","allowPlainHttp":true})",
         "http://file.example:1", false},
        {"an allowance that is not true or false", std::nullopt, nullptr,
         R"({"server":"http://file.example:1","allowPlainHttp":"yes"})", "", true},
        {"plain HTTP on this machine", std::nullopt, "http://127.0.0.1:8480", nullptr, "http://127.0.0.1:8480", false},
        {"plain HTTP to localhost", std::nullopt, nullptr, R"({"server":"http://LocalHost:9"})", "http://LocalHost:9", false},
        {"plain HTTP to the IPv6 loopback", std::string("http://[::1]:8480"), nullptr, nullptr, "http://[::1]:8480", false},
        {"a name that only starts like the loopback", std::string("http://127.0.0.1.example.org"), nullptr, nullptr, "", true},
        {"a file that is not JSON", std::nullopt, nullptr, "server = x", "", true},
        {"a file without a server", std::nullopt, nullptr, R"({"url":"http://a.example"})", "", true},
        {"a file naming no URL", std::nullopt, nullptr, R"({"server":"a.example"})", "", true},
        {"an environment naming no URL", std::nullopt, "file:///etc/passwd", nullptr, "", true},
    };
    const char* saved = std::getenv("VALKYN_SERVER_URL");
    // Copied into a string at once, because the pointer from getenv may stop being valid when the
    // loop changes the variable.
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::unsetenv(valkyn::PLAIN_HTTP_VARIABLE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the settings file of an earlier one cannot be picked up.
        valkyn::test::TempFolder data("valkyn-server-choice");
        // Set or cleared in every round; otherwise the value of the previous case would carry
        // over.
        if (c.environment) ::setenv("VALKYN_SERVER_URL", c.environment, 1);
        else ::unsetenv("VALKYN_SERVER_URL");
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before ChooseServer reads it.
        if (c.file) std::ofstream(data.path() / valkyn::BACKEND_SETTINGS_FILE) << c.file;
        const valkyn::ServerChoice choice = valkyn::ChooseServer(c.commandLine, data.path());
        EXPECT_EQ(choice.Url, c.url);
        // Fails both for an error that was not expected and for one that did not come, and prints
        // the message received.
        EXPECT_EQ(!choice.Error.empty(), c.error) << choice.Error;
    }
    // The environment's allowance covers the command line and the environment's own URL.
    {
        // The folder stays empty, so the allowance can come from nowhere but the environment
        // variable.
        valkyn::test::TempFolder data("valkyn-server-choice");
        ::setenv(valkyn::PLAIN_HTTP_VARIABLE, "1", 1);
        const valkyn::ServerChoice choice = valkyn::ChooseServer(std::string("http://lan.example:8480"), data.path());
        EXPECT_EQ(choice.Url, "http://lan.example:8480");
        // The choice also records that plain HTTP was allowed, besides giving the URL.
        EXPECT_TRUE(choice.PlainHttp);
        ::unsetenv(valkyn::PLAIN_HTTP_VARIABLE);
    }
    // Leaves the variable as it was found, unset if it was unset, for the tests that run later in
    // this process.
    if (before) ::setenv("VALKYN_SERVER_URL", before->c_str(), 1);
    else ::unsetenv("VALKYN_SERVER_URL");
}

} // namespace
