// The achievements and the leaderboards against the real valkyn-server: an unlock refused or
// unsent falls back to the local pane and reaches the server at the next synchronisation, once;
// steps counted offline are not lost and not counted twice; two players' runs rank on the boards
// in the right order, the total stars add up across runs, and the quests board counts distinct
// quests.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/device/Device.h"
#include "engine/device/Preferences.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/online/GameServices.h"
#include "game/progression/AchievementHelper.h"
#include "game/progression/QuestHelper.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/Player.h"
#include "game/misc/Session.h"
#include "game/scenes/MainMenuScene.h"
#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "tests/online/OnlineSupport.h"
#include "tests/support/GameHarness.h"

namespace {

using game::AchievementHelper;
using game::AchievementType;
using game::BackendHelper;
using game::GameServices;
using game::GameState;
using game::SaveSystem;
using nlohmann::json;
using valkyn::test::GameHarness;
using valkyn::test::RunUntilAnswered;

// Waits until no call is pending. It says only that each call was answered, not that it succeeded:
// a refused one counts as settled too, which the refusal test relies on.
bool Settle(GameHarness& h) { return RunUntilAnswered(h, [] { return BackendHelper::PendingCalls() == 0; }); }

// Logs the game in to the server as this data folder's device, as the window does.
bool GoOnline(GameHarness& h, const std::string& url) {
    // The order matters: the address and the saves must be in place before MakeBackendHelper,
    // whose start-up logs in and merges the local record with the server's.
    engine::Preferences::Reset();
    BackendHelper::SetServerUrl(url);
    SaveSystem::InitSaves();
    int loads = 0;
    // Listening starts before the helper exists, so a DataLoaded raised early in its start-up is
    // still counted.
    const uint64_t token = BackendHelper::DataLoaded.Subscribe([&loads] { ++loads; });
    valkyn::test::MakeBackendHelper();
    const bool loaded = RunUntilAnswered(h, [&loads] { return loads > 0; });
    // The handler holds a reference to the local counter, so it must be gone before this function
    // returns; a later DataLoaded would otherwise write to a dead variable.
    BackendHelper::DataLoaded.Unsubscribe(token);
    // DataLoaded is raised after an offline start as well, with the local record, so it alone does
    // not prove a login. Online is what tells the two apart.
    return loaded && BackendHelper::Online;
}

// What the server holds for this device's account, by the API's own answers.
class Account {
public:
    // Logs in separately from the game, so that what it reads is the server's own state and not
    // the client's copy. Create it after GoOnline: with createAccount false the login finds only
    // an account that the game has already made.
    explicit Account(const std::string& url) : _api(url) {
        const auto login = _api.Post("/v1/auth/custom", json{{"customId", engine::Device::DeviceId()}, {"createAccount", false}}.dump(),
                                     "application/json");
        if (!login || login->status != 200) {
            // A constructor cannot use ASSERT, which returns from a void function, so the failure
            // is recorded by hand. The object then stays without a session token.
            ADD_FAILURE() << "the device's account cannot log in";
            return;
        }
        _auth = {{"Authorization", "Bearer " + json::parse(login->body)["sessionToken"].get<std::string>()}};
    }
    // id → (completed, steps)
    std::map<std::string, std::pair<bool, int>> Achievements() {
        // A failed request gives an empty map. Callers index the result with operator[], which
        // reads an id that is not there as (false, 0).
        std::map<std::string, std::pair<bool, int>> out;
        const auto r = _api.Get("/v1/achievements", _auth);
        if (!r || r->status != 200) return out;
        const json list = json::parse(r->body)["achievements"];
        for (const json& a : list)
            out[a["id"].get<std::string>()] = {a["completed"].get<bool>(), a["currentSteps"].get<int>()};
        return out;
    }
    // No value stands both for a failed request and for a player without a score, which the server
    // reports as a null score.
    std::optional<int64_t> Score(const std::string& board) {
        // The name becomes part of the query string, so it goes through Encode first.
        const auto r = _api.Get("/v1/leaderboards/score?board=" + GameServices::Encode(board), _auth);
        if (!r || r->status != 200) return std::nullopt;
        const json j = json::parse(r->body);
        return j["score"].is_null() ? std::nullopt : std::optional<int64_t>(j["score"].get<int64_t>());
    }

private:
    httplib::Client _api;
    httplib::Headers _auth;
};

class AchievementServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string because the pointer from getenv need not stay valid once the
        // variable is unset on the next line.
        if (const char* v = std::getenv("VALKYN_SERVER_URL")) _savedUrl = v;
        ::unsetenv("VALKYN_SERVER_URL");
    }
    void TearDown() override {
        // Kept here and not in the tests, since TearDown also runs after an ASSERT has ended a
        // test early. The variable is put back only if it was set before.
        BackendHelper::Disconnect();
        if (_savedUrl) ::setenv("VALKYN_SERVER_URL", _savedUrl->c_str(), 1);
    }
    std::optional<std::string> _savedUrl;
};

TEST_F(AchievementServer, AnUnlockTheServerRefusesShowsTheLocalPaneAndAnAcceptedOneToo) {
    valkyn::test::TestServer refusing;
    // The refusal covers the achievement paths only. The login goes to /v1/auth/custom and still
    // succeeds, so the game is online when the unlock is turned down.
    refusing.Misbehave(valkyn::test::Misbehaviour::Refuse, "/v1/achievements");
    GameHarness h;
    ASSERT_TRUE(GoOnline(h, refusing.Url()));
    std::vector<AchievementType> panes;
    const uint64_t token = AchievementHelper::UnlockedPaneRequested.Subscribe([&panes](AchievementType t) { panes.push_back(t); });
    AchievementHelper::UnlockAchievement(AchievementHelper::Pair(AchievementType::Chivalry));
    ASSERT_TRUE(Settle(h));
    h.Step(2);
    AchievementHelper::UnlockedPaneRequested.Unsubscribe(token);
    // Comparing the whole list checks the count as well as the type: a second pane for the same
    // unlock would fail here.
    EXPECT_EQ(panes, std::vector<AchievementType>{AchievementType::Chivalry});
    EXPECT_TRUE(h.LogContains("Failed triggering social achievement. Fell back to local."));
    EXPECT_TRUE(AchievementHelper::Entry(AchievementType::Chivalry)->Achieved) << "kept locally";
    const auto unlocks = refusing.RequestsTo("/v1/achievements/unlock");
    // A single request also shows that the refused unlock is not sent again on its own.
    ASSERT_EQ(unlocks.size(), 1u);
    EXPECT_EQ(valkyn::test::BodyOf(unlocks[0]), json({{"name", "Chivalry"}}));
}

TEST_F(AchievementServer, ARunPlayedOfflineSynchronisesEveryUnlockAndStepOnce) {
    valkyn::test::ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty()) << "valkyn-server did not start";
    GameHarness h;
    // Offline: no server at all.
    SaveSystem::InitSaves();
    AchievementHelper::UnlockAchievement(AchievementHelper::Pair(AchievementType::GodsWork));
    AchievementHelper::ProgressAchievement(AchievementHelper::Pair(AchievementType::LeapMastery), 5);
    // Ten steps complete this achievement, while the five of LeapMastery above leave that one
    // open, so the synchronisation has both a finished and a partial entry to carry, besides the
    // plain unlock.
    AchievementHelper::ProgressAchievement(AchievementHelper::Pair(AchievementType::ShieldMastery), 10);
    ASSERT_TRUE(AchievementHelper::Entry(AchievementType::ShieldMastery)->Achieved);

    // The app again, now with the server: the records come from the settings file.
    game::Session::Begin();
    ASSERT_TRUE(GoOnline(h, server.Url()));
    // GoOnline runs InitSaves again after the new session began, so finding the 5 here shows that
    // the steps were read back from the file.
    ASSERT_EQ(AchievementHelper::Entry(AchievementType::LeapMastery)->Current, 5);
    Account account(server.Url());
    // Going online does not send the achievements by itself; that is left to SyncAchievements
    // below.
    EXPECT_FALSE(account.Achievements()["gods_work"].first) << "the server has heard nothing yet";

    bool synced = false;
    AchievementHelper::SyncAchievements([&synced] { synced = true; });
    ASSERT_TRUE(RunUntilAnswered(h, [&synced] { return synced; }));
    // The callback marks the end of the synchronisation, but other calls may still be pending, so
    // the server is read only after these are answered too.
    ASSERT_TRUE(Settle(h));
    auto held = account.Achievements();
    // A plain unlock counts as one step on the server, hence the 1 beside the completed flag.
    EXPECT_EQ(held["gods_work"], std::make_pair(true, 1));
    EXPECT_EQ(held["shield_mastery"], std::make_pair(true, 10));
    EXPECT_EQ(held["leap_mastery"], std::make_pair(false, 5));
    EXPECT_EQ(held["lay_on_hands"], std::make_pair(false, 0));
    EXPECT_EQ(AchievementHelper::Entry(AchievementType::LayOnHands), nullptr) << "untouched on both sides: no entry";

    // Online, a step goes at once; synchronising again counts nothing twice.
    AchievementHelper::ProgressAchievement(AchievementHelper::Pair(AchievementType::LeapMastery), 1);
    // Cleared before the second round, or the wait below would end at once on the first round's
    // true.
    synced = false;
    AchievementHelper::SyncAchievements([&synced] { synced = true; });
    ASSERT_TRUE(RunUntilAnswered(h, [&synced] { return synced; }));
    ASSERT_TRUE(Settle(h));
    held = account.Achievements();
    // The first synchronisation sent 5 and the single step went at once, making 6. Had the second
    // synchronisation sent the first five again, the server would hold 11.
    EXPECT_EQ(held["leap_mastery"], std::make_pair(false, 6));
    EXPECT_EQ(AchievementHelper::Entry(AchievementType::LeapMastery)->Current, 6);
    EXPECT_EQ(held["gods_work"], std::make_pair(true, 1));
}

TEST_F(AchievementServer, StepsTheServerHasFromElsewhereComeDownWithoutAFloatingText) {
    valkyn::test::ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty());
    GameHarness h;
    ASSERT_TRUE(GoOnline(h, server.Url()));
    {
        // Another device of the same account.
        Account other(server.Url());
        // Account offers only reads, so this block logs in with a client of its own. Writing
        // straight to the API leaves the running game unaware of the progress until it
        // synchronises.
        httplib::Client api(server.Url());
        const auto login = api.Post("/v1/auth/custom", json{{"customId", engine::Device::DeviceId()}, {"createAccount", false}}.dump(),
                                    "application/json");
        ASSERT_TRUE(login && login->status == 200);
        const httplib::Headers auth{{"Authorization", "Bearer " + json::parse(login->body)["sessionToken"].get<std::string>()}};
        ASSERT_EQ(api.Post("/v1/achievements/progress", auth, R"({"name":"Death By Fire","steps":4})", "application/json")->status, 200);
        ASSERT_EQ(api.Post("/v1/achievements/unlock", auth, R"({"name":"Victory"})", "application/json")->status, 200);
    }
    int texts = 0;
    // Listens only around the synchronisation, so the zero expected below speaks for the progress
    // brought down by it and nothing else.
    const uint64_t token = AchievementHelper::AchievementTextShown.Subscribe([&texts](const std::string&, bool) { ++texts; });
    bool synced = false;
    AchievementHelper::SyncAchievements([&synced] { synced = true; });
    ASSERT_TRUE(RunUntilAnswered(h, [&synced] { return synced; }));
    AchievementHelper::AchievementTextShown.Unsubscribe(token);
    EXPECT_EQ(texts, 0);
    ASSERT_NE(AchievementHelper::Entry(AchievementType::Victory), nullptr);
    EXPECT_TRUE(AchievementHelper::Entry(AchievementType::Victory)->Achieved);
    EXPECT_EQ(AchievementHelper::Entry(AchievementType::Victory)->Current, 1);
    EXPECT_EQ(AchievementHelper::Entry(AchievementType::DeathByFire)->Current, 4);
    // Reads the file and not the record in memory, so it proves the merge was saved. The two
    // entries are the two achievements written above; the untouched ones get none.
    const auto disk = SaveSystem::ReadFile<game::SettingsSave>(SaveSystem::GetPath<game::SettingsSave>());
    EXPECT_EQ(disk.Achievements->size(), 2u) << "written";
}

// A quest won through the turn engine, as a player wins it.
void WinQuest(GameHarness& h, int index) {
    // The index is a position in QuestHelper::Quests, not a quest id, so QuestHelper::Init must
    // have run and made enough quests.
    game::PlayerSave quest = game::QuestHelper::CreateQuestSave(game::QuestHelper::Quests[static_cast<size_t>(index)]);
    quest.HexInfos = std::vector<game::HexInfo>{GameHarness::Record(game::HexInfoType::Player, GameHarness::CellAt(0, 16)),
                                                GameHarness::Record(game::HexInfoType::Enemy, GameHarness::CellAt(0, 2))};
    // Puts the records in ascending HexId order, whichever of the two cells has the lower id.
    std::sort(quest.HexInfos->begin(), quest.HexInfos->end(), [](const auto& a, const auto& b) { return a.HexId < b.HexId; });
    quest.Started = true;
    quest.TurnsThisGame = 2;
    quest.KillsThisGame = 1;
    // Puts the quest on its last level, so that winning this one level wins the whole quest.
    quest.Quest.CurrentStage = quest.Quest.TotalLevels;
    h.StartLevel(quest);
    // ASSERT needs a void function, which is why this helper returns nothing. A failure here
    // leaves the helper, not the test that called it.
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    ASSERT_TRUE(h.PlayTurn(75));
    ASSERT_EQ(h.Gm()->State, GameState::Victory);
}

TEST_F(AchievementServer, TwoPlayersRankInOrderTheTotalAddsUpAndQuestsCountOnce) {
    valkyn::test::ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty());
    std::map<std::string, std::string> heroOf;
    {
        // Each player has a block with a harness of its own, while the server outlives both, so
        // the boards hold the two players' scores together at the end.
        GameHarness first;
        ASSERT_TRUE(GoOnline(first, server.Url()));
        // Two runs ending one right after the other: the second waits for the first's sum.
        AchievementHelper::ReportRunStars(10);
        // Sent without waiting for the first report. The total must still come to 10 + 5 = 15; a
        // sum begun from the old total would lose one of the runs.
        AchievementHelper::ReportRunStars(5);
        // A count of 3 gives the quests with ids 1 and 2, as the newest is left out; those are the
        // positions 0 and 1 used below.
        game::QuestHelper::Init(3);
        WinQuest(first, 0);
        WinQuest(first, 0);
        WinQuest(first, 1);
        ASSERT_TRUE(Settle(first));
        Account a(server.Url());
        EXPECT_EQ(a.Score(GameServices::STARS_IN_A_GAME), 10) << "the best run";
        EXPECT_EQ(a.Score(GameServices::TOTAL_STARS), 15);
        EXPECT_EQ(a.Score(GameServices::QUESTS_COMPLETED), 2) << "quest 1 twice counts once";
        // The achievement and the board count differently: three wins make three steps, but quest
        // 1 won twice and quest 2 once make two distinct quests.
        EXPECT_EQ(AchievementHelper::Entry(AchievementType::RelicHunter)->Current, 3) << "every quest won is a step";
        EXPECT_EQ(a.Achievements()["relic_hunter"].second, 3);
        BackendHelper::Disconnect();
    }
    {
        GameHarness second;
        ASSERT_TRUE(GoOnline(second, server.Url()));
        AchievementHelper::ReportRunStars(12);
        ASSERT_TRUE(Settle(second));
        // Here the first report is settled before the second goes out, the plain case beside the
        // back-to-back one above: 12 + 1 = 13.
        AchievementHelper::ReportRunStars(1);
        ASSERT_TRUE(Settle(second));
        Account b(server.Url());
        EXPECT_EQ(b.Score(GameServices::TOTAL_STARS), 13);
        // This player won no quest, so the board has no score at all rather than a zero.
        EXPECT_EQ(b.Score(GameServices::QUESTS_COMPLETED), std::nullopt);
    }
    httplib::Client api(server.Url());
    // Asks without a session, so the top of a board can be read by someone not logged in. A failed
    // request leaves the list empty and fails the comparisons below.
    auto top = [&api](const std::string& board) {
        std::vector<int64_t> scores;
        const auto r = api.Get("/v1/leaderboards/top?board=" + GameServices::Encode(board));
        if (r && r->status == 200) {
            const json entries = json::parse(r->body)["entries"];
            for (const json& e : entries) scores.push_back(e["score"].get<int64_t>());
        }
        return scores;
    };
    // The two star boards rank the players in opposite order: the second leads here with 12
    // against 10, the first leads the total with 15 against 13. An order carried over from one
    // board to the other would show.
    EXPECT_EQ(top(GameServices::STARS_IN_A_GAME), (std::vector<int64_t>{12, 10}));
    EXPECT_EQ(top(GameServices::TOTAL_STARS), (std::vector<int64_t>{15, 13}));
    // One entry only, as the player without a quest must not be listed.
    EXPECT_EQ(top(GameServices::QUESTS_COMPLETED), (std::vector<int64_t>{2}));
}

// Copes with an object or a Text that is not there, so a wait can call it each time while the view
// is still being built.
std::string TextOf(const char* name) {
    engine::GameObject* o = engine::GameObject::Find(name);
    const engine::Text* t = o ? o->GetComponent<engine::Text>() : nullptr;
    return t ? t->text : "";
}

TEST_F(AchievementServer, TheLeadersButtonShowsTheBoardsWithThePlayersRank) {
    valkyn::test::ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty());
    GameHarness h;
    game::MainMenuScene::Register();
    ASSERT_TRUE(GoOnline(h, server.Url()));
    // Set after GoOnline, whose InitSaves loads the settings record. With the welcome marked as
    // shown, the test can press the menu's button straight away.
    SaveSystem::CurrentSettingsSave->ShownWelcomeMessage = true;
    AchievementHelper::ReportRunStars(7);
    ASSERT_TRUE(Settle(h));
    h.LoadScene(game::MainMenuScene::NAME);
    h.Step(2);
    h.ClickButton("LeaderboardBtn");
    h.RunFor(0.3f);
    ASSERT_TRUE(RunUntilAnswered(h, [] { return GameHarness::Showing("AchievementRow1"); }));
    h.ClickButton("AchievementsLeaderboardsBtn");
    h.Step(2);
    ASSERT_TRUE(GameHarness::Showing("LeaderboardsView"));
    EXPECT_EQ(TextOf("BoardName"), GameServices::STARS_IN_A_GAME);
    // The player's line is filled from the server's answer, so the test waits for the word "rank"
    // before comparing. The top and the surrounding entries may arrive separately, hence the
    // Settle that follows.
    ASSERT_TRUE(RunUntilAnswered(h, [] { return TextOf("BoardPlayer").find("rank") != std::string::npos; }));
    ASSERT_TRUE(Settle(h));
    h.Step(2);
    EXPECT_EQ(TextOf("BoardPlayer"), "You: rank 1, score 7");
    EXPECT_NE(TextOf("BoardTop").find("1.  Hero "), std::string::npos) << TextOf("BoardTop");
    EXPECT_NE(TextOf("BoardAround").find("  7"), std::string::npos) << TextOf("BoardAround");
    h.ClickButton("BoardQuestsBtn");
    h.Step(2);
    // Both texts are watched because either may still be waiting for its answer: the player's line
    // may be blank, or the top still reads "Loading...".
    ASSERT_TRUE(RunUntilAnswered(h, [] { return !TextOf("BoardPlayer").empty() && TextOf("BoardTop") != "Loading..."; }));
    EXPECT_EQ(TextOf("BoardName"), GameServices::QUESTS_COMPLETED);
    // Only stars were reported in this test, so the quests board is empty, and both the board and
    // the player's line must say so.
    EXPECT_EQ(TextOf("BoardTop"), "No scores yet.");
    EXPECT_EQ(TextOf("BoardPlayer"), "You have no score here yet.");
    h.ClickButton("LeaderboardsCloseBtn");
    h.Step(2);
    EXPECT_FALSE(GameHarness::Showing("LeaderboardsView"));
    // Closing the boards goes back to the achievements window they were opened from, not to the
    // menu.
    EXPECT_TRUE(GameHarness::Showing("AchievementsWindow"));
}

TEST_F(AchievementServer, TwoLostRunsPutTheirStarsOnBothStarBoards) {
    valkyn::test::ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty());
    GameHarness h;
    ASSERT_TRUE(GoOnline(h, server.Url()));
    // The lower run comes second on purpose: it must add to the total without replacing the best
    // run.
    for (const int stars : {4, 3}) {
        game::PlayerSave save = GameHarness::FreshRun(5);
        save.Started = true;
        save.TurnsThisGame = 2;
        save.TotalStars = stars;
        save.HexInfos = std::vector<game::HexInfo>{GameHarness::Record(game::HexInfoType::Enemy, GameHarness::CellAt(0, 2)),
                                                   GameHarness::Record(game::HexInfoType::Player, GameHarness::CellAt(0, 16))};
        std::sort(save.HexInfos->begin(), save.HexInfos->end(), [](const auto& a, const auto& b) { return a.HexId < b.HexId; });
        h.StartLevel(save);
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        // Confirms that the level took the stars over from the save, since the reports after the
        // defeat are judged by that number.
        ASSERT_EQ(h.Gm()->Counters.TotalStars, stars);
        // The defeat is brought about directly, with no enemy turn played, so nothing on the board
        // can change the stars before they are reported.
        h.Hero()->Health->CurrentHealth = 0;
        h.Gm()->UpdateState(GameState::Defeat);
        h.Step(2);
        // Settled inside the loop, so the first run's stars are on the server before the second
        // run begins.
        ASSERT_TRUE(Settle(h));
    }
    Account account(server.Url());
    // The best of 4 and 3 is 4, and their sum is 7.
    EXPECT_EQ(account.Score(GameServices::STARS_IN_A_GAME), 4);
    EXPECT_EQ(account.Score(GameServices::TOTAL_STARS), 7);
}

} // namespace
