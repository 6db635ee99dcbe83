// A whole run's reports reach the real valkyn-server and are read back through its API (and
// its database, for what the API does not show); the window's in-process server and a server
// process of its own give the same results for the same play.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/Backend.h"
#include "engine/device/Device.h"
#include "engine/device/Preferences.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/progression/QuestHelper.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/Player.h"
#include "tests/online/OnlineSupport.h"
#include "tests/support/GameHarness.h"

namespace {

using game::BackendHelper;
using game::GameState;
using game::HexInfo;
using game::HexInfoType;
using game::PlayerSave;
using game::SaveSystem;
using nlohmann::json;
using valkyn::test::GameHarness;
using valkyn::test::RunUntilAnswered;

int At(int c, int h) { return GameHarness::CellAt(c, h); }

// Builds a level already under way: player on one cell, one enemy on another, turns already
// counted. The kills are written into the save, so a test knows what the level will report without
// fighting for them. In PlayARun one PlayTurn from this board ends in Victory.
PlayerSave NearTheExit(int level, int kills) {
    PlayerSave save = GameHarness::FreshRun(level);
    save.Started = true;
    save.TurnsThisGame = 3;
    save.KillsThisGame = kills;
    save.HexInfos = std::vector<HexInfo>{GameHarness::Record(HexInfoType::Player, At(0, 16)),
                                         GameHarness::Record(HexInfoType::Enemy, At(0, 2))};
    // Puts the two records in HexId order, whichever of the two cells has the lower id.
    std::sort(save.HexInfos->begin(), save.HexInfos->end(), [](const HexInfo& a, const HexInfo& b) { return a.HexId < b.HexId; });
    return save;
}

// Runs the game until no backend call is pending. The result must be checked: false means calls
// were still open when the wait ended.
bool Settle(GameHarness& h) { return RunUntilAnswered(h, [] { return BackendHelper::PendingCalls() == 0; }); }

// What the server holds for the player after the play.
struct Held {
    // The numbers start at -1, which no count can be, so a value that was not read back differs
    // from a real 0.
    int64_t Gold = -1;
    std::vector<int64_t> Quests;
    int64_t PlayerKills = -1;
    int64_t GamesPlayed = -1;
    // Name and body of every event, in order.
    std::vector<json> Events;
    // What the game's own getStatistics answered.
    int64_t GameSawPlayerKills = -1;
    // Compares member by member, so a field added here also becomes part of the comparison between
    // the two servers.
    bool operator==(const Held&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Held. A
// failed EXPECT_EQ then prints the values and not raw bytes.
void PrintTo(const Held& h, std::ostream* os) {
    *os << "gold " << h.Gold << ", quests " << json(h.Quests).dump() << ", kills " << h.PlayerKills << ", games "
        << h.GamesPlayed << ", events " << json(h.Events).dump() << ", the game saw " << h.GameSawPlayerKills;
}

// The play: a level won with 4 kills, a level lost with 2, tried again, a quest won with 1.
void PlayARun(GameHarness& h) {
    // The kills given here and below, 4, 2 and 1, are what the tests add up to 7.
    h.StartLevel(NearTheExit(3, 4));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    ASSERT_TRUE(h.PlayTurn(75));
    ASSERT_EQ(h.Gm()->State, GameState::Victory);

    h.StartLevel(NearTheExit(6, 2));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    // The defeat is forced by hand: health goes to zero and the state is switched, so no enemy has
    // to win a fight. The saved level 6 is the one named in the expected Defeat event.
    h.Hero()->Health->CurrentHealth = 0;
    h.Gm()->UpdateState(GameState::Defeat);
    h.Step(1);
    // Trying again accounts for the expected StartedGame event with restarted set to true.
    h.Gm()->TryAgain();
    h.Step(3);

    game::QuestHelper::Init(3);
    PlayerSave quest = game::QuestHelper::CreateQuestSave(game::QuestHelper::Quests.front());
    // Takes just the board from NearTheExit; its level and kill count are dropped, and the quest's
    // own kills are set below.
    quest.HexInfos = NearTheExit(1, 0).HexInfos;
    quest.Started = true;
    quest.TurnsThisGame = 2;
    quest.KillsThisGame = 1;
    // Moves the quest to its last stage, so a single victory finishes it and brings both the
    // FinishedQuest event and the entry in the completed quests.
    quest.Quest.CurrentStage = quest.Quest.TotalLevels;
    h.StartLevel(quest);
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    ASSERT_TRUE(h.PlayTurn(75));
    ASSERT_EQ(h.Gm()->State, GameState::Victory);
    // Reports may still be on their way when the last level ends; reading the server before they
    // are answered could miss some.
    ASSERT_TRUE(Settle(h));
}

// Reads back what the server keeps for this device's account.
Held ReadBack(GameHarness& h, const std::string& url, const std::filesystem::path& database) {
    // This function returns a value, so the ASSERT_ macros cannot be used in it. A failed step is
    // recorded with ADD_FAILURE and the partly filled Held goes back.
    Held held;
    httplib::Client api(url);
    // A plain HTTP client logs in beside the game. With createAccount false, an account the game
    // never made shows up as a failed login and not as a new, empty record.
    const auto login = api.Post("/v1/auth/custom", json{{"customId", engine::Device::DeviceId()}, {"createAccount", false}}.dump(),
                                "application/json");
    if (!login || login->status != 200) {
        ADD_FAILURE() << "the device's account cannot log in";
        return held;
    }
    const httplib::Headers auth{{"Authorization", "Bearer " + json::parse(login->body)["sessionToken"].get<std::string>()}};
    const auto data = api.Post("/v1/scripts/getGeneralData", auth, "{}", "application/json");
    const auto stats = api.Post("/v1/scripts/getStatistics", auth, "{}", "application/json");
    if (!data || !stats) {
        ADD_FAILURE() << "the scripts did not answer";
        return held;
    }
    const json record = json::parse(data->body)["functionResult"];
    held.Gold = record["GoldCoins"].get<int64_t>();
    held.Quests = record["CompletedQuests"].get<std::vector<int64_t>>();
    held.PlayerKills = json::parse(stats->body)["functionResult"]["PlayerKills"].get<int64_t>();

    // The games played and the events are kept but not served: the database shows them.
    sqlite3* db = nullptr;
    // Opened read-only, so the check cannot change what the server has stored.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, "SELECT games_played FROM accounts WHERE custom_id = ?", -1, &q, nullptr);
        // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the string need not
        // outlive this line.
        sqlite3_bind_text(q, 1, engine::Device::DeviceId().c_str(), -1, SQLITE_TRANSIENT);
        // When no account has this device id there is no row, and GamesPlayed stays at -1.
        if (sqlite3_step(q) == SQLITE_ROW) held.GamesPlayed = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
        // The statement handle is used again once the first query is finalized. Sorting by event
        // id matters, as the expected events are compared in order.
        sqlite3_prepare_v2(db,
                           "SELECT e.name, e.body FROM events e JOIN accounts a ON a.id = e.account_id "
                           "WHERE a.custom_id = ? ORDER BY e.id",
                           -1, &q, nullptr);
        sqlite3_bind_text(q, 1, engine::Device::DeviceId().c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(q) == SQLITE_ROW) {
            const auto* body = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
            // The column pointers last only until the next step, so both texts are copied into
            // JSON here. A NULL body becomes JSON null, and a malformed one becomes a discarded
            // value without throwing.
            held.Events.push_back(json{{"name", reinterpret_cast<const char*>(sqlite3_column_text(q, 0))},
                                       {"body", body ? json::parse(body, nullptr, false) : json()}});
        }
        sqlite3_finalize(q);
    }
    // Stands outside the branch because SQLite usually hands back a handle even when opening
    // fails, and closing a null handle does nothing.
    sqlite3_close(db);

    // Asks once more through the game's own client, to check its reading of the answer as well as
    // the server's. Without an answer the field stays at -1.
    std::optional<game::Statistics> seen;
    BackendHelper::GetStatistics([&seen](std::optional<game::Statistics> s) { seen = s; });
    if (RunUntilAnswered(h, [&seen] { return seen.has_value(); })) held.GameSawPlayerKills = seen->PlayerKills;
    return held;
}

// The first level, which is won, leaves no event. What remains follows the play: defeat on level
// 6, the restart, then quest 1 finished.
const std::vector<json> EXPECTED_EVENTS = {
    json::parse(R"({"name":"Defeat","body":{"class":"Valkyn","level":6}})"),
    json::parse(R"({"name":"StartedGame","body":{"class":"Valkyn","restarted":true}})"),
    json::parse(R"({"name":"FinishedQuest","body":{"class":"Valkyn","id":1}})"),
};

// Takes VALKYN_SERVER_URL out of the environment for each test and puts it back afterwards, so a
// server set on the developer's machine plays no part.
class RealServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* v = std::getenv("VALKYN_SERVER_URL")) _savedUrl = v;
        ::unsetenv("VALKYN_SERVER_URL");
    }
    void TearDown() override {
        // Placed here so that the game is also disconnected when an ASSERT_ ends a test early.
        BackendHelper::Disconnect();
        if (_savedUrl) ::setenv("VALKYN_SERVER_URL", _savedUrl->c_str(), 1);
    }
    std::optional<std::string> _savedUrl;
};

TEST_F(RealServer, AWholeRunsReportsArriveAndTheStatisticsShowThem) {
    // Declared before the harness, so it is destroyed after it and the server outlives the game.
    valkyn::test::ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty()) << "valkyn-server did not start";
    GameHarness h;
    engine::Preferences::Reset();
    BackendHelper::SetServerUrl(server.Url());
    SaveSystem::InitSaves();
    // Gold earned here that never reached the server stays, and is sent to it.
    SaveSystem::CurrentGeneralSave->GoldCoins = 500;
    int loads = 0;
    // Subscribed before the helper is made, so the first load cannot slip by uncounted.
    BackendHelper::DataLoaded.Subscribe([&loads] { ++loads; });
    valkyn::test::MakeBackendHelper();
    ASSERT_TRUE(RunUntilAnswered(h, [&loads] { return loads > 0; }));
    ASSERT_TRUE(BackendHelper::Online);
    // The account is new to this server, so the gold can only have come from the local save;
    // loading the server's record must not overwrite it.
    EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, 500);

    PlayARun(h);
    const int localGold = SaveSystem::CurrentGeneralSave->GoldCoins;
    // At least a coin for the level and three for each of the quest's stages.
    EXPECT_GE(localGold, 500 + 1 + 3 * game::QuestHelper::Quests.front().TotalLevels);
    const Held held = ReadBack(h, server.Url(), server.Database());
    EXPECT_EQ(held.Gold, localGold);
    EXPECT_EQ(held.Quests, std::vector<int64_t>{1});
    // The kills of the lost level count as well: 4 from the victory, 2 from the defeat, 1 from the
    // quest.
    EXPECT_EQ(held.PlayerKills, 4 + 2 + 1);
    EXPECT_EQ(held.GameSawPlayerKills, 7);
    // Not one per StartLevel: the play calls it three times and the count is 2.
    EXPECT_EQ(held.GamesPlayed, 2);
    EXPECT_EQ(held.Events, EXPECTED_EVENTS);
}

TEST_F(RealServer, TheWindowsOwnServerAndAServerProcessHoldTheSame) {
    // Each server has its own block, so the first game and its backend are destroyed before the
    // second starts.
    std::optional<Held> inProcess, process;
    {
        GameHarness h;
        engine::Preferences::Reset();
        SaveSystem::InitSaves();
        int loads = 0;
        BackendHelper::DataLoaded.Subscribe([&loads] { ++loads; });
        // As the window does: no server named, so one of its own under the data folder.
        valkyn::WindowBackend backend(std::nullopt, engine::Device::DataFolder());
        ASSERT_FALSE(backend.Url().empty());
        backend.Attach();
        ASSERT_TRUE(RunUntilAnswered(h, [&loads] { return loads > 0; }));
        ASSERT_TRUE(BackendHelper::Online);
        PlayARun(h);
        inProcess = ReadBack(h, backend.Url(), engine::Device::DataFolder() / "server" / "valkyn.db");
    }
    {
        valkyn::test::ValkynServerProcess server;
        ASSERT_FALSE(server.Url().empty());
        GameHarness h;
        engine::Preferences::Reset();
        SaveSystem::InitSaves();
        int loads = 0;
        BackendHelper::DataLoaded.Subscribe([&loads] { ++loads; });
        valkyn::WindowBackend backend(server.Url(), engine::Device::DataFolder());
        EXPECT_EQ(backend.Url(), server.Url());
        backend.Attach();
        ASSERT_TRUE(RunUntilAnswered(h, [&loads] { return loads > 0; }));
        PlayARun(h);
        process = ReadBack(h, server.Url(), server.Database());
        // Only the in-process server keeps its data under the game's folder.
        EXPECT_FALSE(std::filesystem::exists(engine::Device::DataFolder() / "server"));
    }
    // Equality alone would also hold if both runs went wrong in the same way, so the first is
    // checked against fixed values too.
    EXPECT_EQ(*inProcess, *process);
    EXPECT_EQ(inProcess->Events, EXPECTED_EVENTS);
    EXPECT_EQ(inProcess->GamesPlayed, 2);
}

} // namespace
