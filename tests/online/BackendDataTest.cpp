// The backend client in the game: the start-up's data, the merge with the server's record, the
// reports of the level outcomes and the events' bodies, against a server of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/device/Device.h"
#include "engine/device/Preferences.h"
#include "game/board/MapManager.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/progression/QuestHelper.h"
#include "game/turn/GameManager.h"
#include "game/ui/SelectSkill.h"
#include "game/units/Health.h"
#include "game/units/Player.h"
#include "tests/online/OnlineSupport.h"
#include "tests/support/GameHarness.h"

namespace {

using game::BackendHelper;
using game::GameState;
using game::GeneralSave;
using game::HexInfo;
using game::HexInfoType;
using game::PlayerEvents;
using game::PlayerSave;
using game::SaveSystem;
using nlohmann::json;
using valkyn::test::BodyOf;
using valkyn::test::GameHarness;
using valkyn::test::SeenRequest;
using valkyn::test::TestServer;

// gtest builds a new fixture for each test, but BackendHelper, SaveSystem and Preferences are used
// through static members that outlive it, so every test sets up the state it depends on. The order
// is: build the harness, call Listen, name the server, call InitSaves, adjust the saves, then
// start up.
class BackendData : public ::testing::Test {
protected:
    // This runs after the test body has ended, including when a failed ASSERT left it early. By
    // then the harness and server, which are locals of the body, are already destroyed.
    void TearDown() override { BackendHelper::Disconnect(); }

    // After the harness began its game: what the start-up hears.
    void Listen() {
        // Called once per harness, so a test that loops over cases begins each one with fresh
        // preferences.
        engine::Preferences::Reset();
        // StartUp waits for this count to rise above zero. A count left from the previous case of
        // a loop would end that wait before the new start-up had answered.
        _loads = 0;
        _status.clear();
        // The handlers capture the fixture, so they may run only while the test is alive. They
        // must be subscribed before StartUp, which would otherwise have no way to notice
        // DataLoaded.
        BackendHelper::DataLoaded.Subscribe([this] { ++_loads; });
        BackendHelper::StatusText.Subscribe([this](std::string text) { _status.push_back(std::move(text)); });
    }
    // Makes the helper and runs the game until DataLoaded is heard. False means it was not heard,
    // so callers wrap it in ASSERT_TRUE. The server's address and the local saves have to be in
    // place first, because the start-up uses both.
    bool StartUp(GameHarness& h) {
        valkyn::test::MakeBackendHelper();
        return valkyn::test::RunUntilAnswered(h, [this] { return _loads > 0; });
    }
    // Every call sent has been answered and its handler run.
    static bool Settle(GameHarness& h) {
        // DataLoaded does not mean the traffic is over: the merge test still counts three pending
        // calls at that moment. Tests therefore settle before they read what the server has seen.
        return valkyn::test::RunUntilAnswered(h, [] { return BackendHelper::PendingCalls() == 0; });
    }

    // Times DataLoaded was raised since Listen. The offline test expects exactly one.
    int _loads = 0;
    // Status lines in the order they were raised, so that a test can compare the whole sequence.
    std::vector<std::string> _status;
};

int At(int c, int h) { return GameHarness::CellAt(c, h); }

// A level in progress with the hero one hop below the exit, the level's kills so far given.
PlayerSave NearTheExit(int level, int kills) {
    // The level number and the kills come back in the reports: NearTheExit(6, 4) leads to
    // "level":6 in the Defeat event and to "kills 4" in the statistic.
    PlayerSave save = GameHarness::FreshRun(level);
    save.Started = true;
    save.TurnsThisGame = 3;
    save.KillsThisGame = kills;
    // The board holds only the hero and one distant enemy. Winning takes a single turn and kills
    // nobody, so the kills reported are exactly those passed in.
    save.HexInfos = std::vector<HexInfo>{GameHarness::Record(HexInfoType::Player, At(0, 16)),
                                         GameHarness::Record(HexInfoType::Enemy, At(0, 2))};
    // The records are put in ascending HexId order here, so the list above can be written in any
    // order, whatever ids CellAt gives.
    std::sort(save.HexInfos->begin(), save.HexInfos->end(), [](const HexInfo& a, const HexInfo& b) { return a.HexId < b.HexId; });
    return save;
}

// The two conditions vary separately: whether the client is given an address, and whether the
// device reports a network.
struct OfflineCase {
    const char* name;
    bool serverNamed;
    bool reachable;
};

// A first launch with no network on 1 January 2020: the local record, 457 quests, no call made.
TEST_F(BackendData, AFirstLaunchOfflineOnNewYearsDay2020HasQuestAmount457) {
    // Either lack is enough to keep the game offline. The first case has a network but no address,
    // the second an address but no network, and both must end in the same record and status lines.
    const OfflineCase cases[] = {{"no server named", false, true}, {"a server, no network", true, false}};
    for (const OfflineCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        Listen();
        // Created even when its address is not given to the client, so that the check for no
        // requests applies to both cases.
        TestServer server;
        if (c.serverNamed) BackendHelper::SetServerUrl(server.Url());
        // A cast to a reference throws std::bad_cast if the device is of another type, so the test
        // cannot go on with a flag that was not set.
        dynamic_cast<engine::HeadlessDevice&>(engine::Device::Backend()).reachable = c.reachable;
        // The date is written as year, month and day digits. Fixing it makes the quest count below
        // the same on whatever day the test runs.
        BackendHelper::FixedDate = 20200101;
        SaveSystem::InitSaves();
        ASSERT_TRUE(StartUp(h));
        // A few more frames give a second DataLoaded or a late request the chance to show up in
        // the checks that follow.
        h.Step(5);
        EXPECT_FALSE(BackendHelper::Online);
        EXPECT_EQ(_loads, 1);
        EXPECT_EQ(SaveSystem::CurrentGeneralSave->QuestAmount, 457);
        EXPECT_EQ(_status, (std::vector<std::string>{"Gathering save data", "Using local save data"}));
        EXPECT_TRUE(server.Requests().empty());
        // The catalogue made from it runs from quest 1 to 456 (the newest is today's).
        game::QuestHelper::Init(SaveSystem::CurrentGeneralSave->QuestAmount);
        // Must stop the test here, since front() and back() on an empty list are undefined.
        ASSERT_FALSE(game::QuestHelper::Quests.empty());
        EXPECT_EQ(game::QuestHelper::Quests.front().Id, 1);
        EXPECT_EQ(game::QuestHelper::Quests.back().Id, 456);
        // Turns the network back on after the case that switched it off, so that what runs next
        // does not find the device unreachable.
        dynamic_cast<engine::HeadlessDevice&>(engine::Device::Backend()).reachable = true;
    }
}

// Quests and lessons completed here that the server lacks join its record, and "completedLevel"
// goes out for them before DataLoaded: a call made in DataLoaded's handler reaches the server
// after them.
TEST_F(BackendData, TheMergeReportsLocalCompletionsBeforeDataLoaded) {
    GameHarness h;
    Listen();
    TestServer server;
    server.SetRecord(R"({"CompletedQuests":[3],"CompletedTutorials":[-5],"DailyQuestStreak":1,"LastDailyId":3,
                        "QuestAmount":2000,"GoldCoins":9,"Characters":["Spartan"]})");
    BackendHelper::SetServerUrl(server.Url());
    SaveSystem::InitSaves();
    SaveSystem::CurrentGeneralSave->CompletedQuests = std::vector<int32_t>{3, 7, 12};
    SaveSystem::CurrentGeneralSave->CompletedTutorials = std::vector<int32_t>{-6, -5};
    int pendingAtLoad = -1;
    size_t arrivedAtLoad = 0;
    BackendHelper::DataLoaded.Subscribe([&] {
        pendingAtLoad = BackendHelper::PendingCalls();
        arrivedAtLoad = server.RequestsTo("/v1/scripts/completedLevel").size();
        BackendHelper::TriggerEvent(PlayerEvents::StartedGame);
    });
    ASSERT_TRUE(StartUp(h));
    EXPECT_TRUE(BackendHelper::Online);
    // Both reports are under way (or there already) beside the record's own answer.
    EXPECT_GE(pendingAtLoad + static_cast<int>(arrivedAtLoad), 3);
    ASSERT_TRUE(Settle(h));

    const std::vector<std::string> paths = server.Paths();
    const std::vector<std::string> expected{"/v1/auth/custom", "/v1/scripts/getGeneralData", "/v1/scripts/completedLevel",
                                            "/v1/scripts/completedLevel", "/v1/events"};
    EXPECT_EQ(paths, expected);
    const auto levels = server.RequestsTo("/v1/scripts/completedLevel");
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(BodyOf(levels[0]), json::parse(R"({"name":"quest","levels":[7,12]})"));
    EXPECT_EQ(BodyOf(levels[1]), json::parse(R"({"name":"tutorial","levels":[-6]})"));
    // The login is the device's own id, and the account is made the first time.
    const auto login = server.RequestsTo("/v1/auth/custom");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(BodyOf(login[0]), (json{{"customId", engine::Device::DeviceId()}, {"createAccount", true}}));
    // Every call after it carries the session.
    EXPECT_EQ(server.RequestsTo("/v1/events").at(0).Authorization, "Bearer v1.first");

    const GeneralSave& merged = *SaveSystem::CurrentGeneralSave;
    EXPECT_EQ(*merged.CompletedQuests, (std::vector<int32_t>{3, 7, 12}));
    EXPECT_EQ(*merged.CompletedTutorials, (std::vector<int32_t>{-5, -6}));
    EXPECT_EQ(merged.GoldCoins, 9);
    EXPECT_EQ(merged.DailyQuestStreak, 1);
    EXPECT_EQ(merged.LastDailyId, 3);
    EXPECT_EQ(*merged.Characters, std::vector<std::string>{"Spartan"});
    EXPECT_EQ(_status, (std::vector<std::string>{"Gathering save data"}));
}

// Gold is never fewer than the player has seen: the server's when it holds more (earned on
// another device), the local total when it holds less (its data was lost), and then what it
// lacks is sent to it.
TEST_F(BackendData, TheMergeNeverTakesGoldAway) {
    struct Case {
        int local;
        int server;
        int merged;
        // The "addGold" amounts sent after the merge.
        std::vector<int> sent;
    };
    for (const Case& c : {Case{50, 10, 50, {40}}, Case{5, 300, 300, {}}, Case{2500, 0, 2500, {1000, 1000, 500}}}) {
        SCOPED_TRACE(std::to_string(c.local) + " here, " + std::to_string(c.server) + " there");
        GameHarness h;
        Listen();
        TestServer server;
        server.SetRecord(R"({"GoldCoins":)" + std::to_string(c.server) + R"(,"QuestAmount":900})");
        BackendHelper::SetServerUrl(server.Url());
        SaveSystem::InitSaves();
        SaveSystem::CurrentGeneralSave->GoldCoins = c.local;
        ASSERT_TRUE(StartUp(h));
        EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, c.merged);
        // A count behind today's is today's.
        EXPECT_EQ(SaveSystem::CurrentGeneralSave->QuestAmount, std::max(900, BackendHelper::DaysSinceFirstQuest()));
        // Missing members are a new record's.
        EXPECT_TRUE(SaveSystem::CurrentGeneralSave->CompletedQuests->empty());
        ASSERT_TRUE(Settle(h));
        std::vector<int> sent;
        for (const SeenRequest& r : server.RequestsTo("/v1/scripts/addGold")) sent.push_back(BodyOf(r)["amount"].get<int>());
        EXPECT_EQ(sent, c.sent);
    }
}

// The call is stored as a function because it may run only after the case's own start-up. What it
// should send is kept as text, not as parsed JSON, which would lose the order of the members.
struct EventCase {
    const char* name;
    std::function<void()> send;
    std::string expected;
};

// An event without a key has no body at all; with one, "class" (the chosen hero class) comes
// first, then the keys in the order given.
TEST_F(BackendData, EventBodiesFollowTheKeysGiven) {
    // The cases cover values of different types: a bool, a string, a double and a 64-bit integer.
    // Each must appear in its own JSON form, so true, 12.5 and 14 stand without quotes.
    const EventCase cases[] = {
        {"no key", [] { BackendHelper::TriggerEvent(PlayerEvents::StartedGameFromTutorial); }, R"({"name":"StartedGameFromTutorial"})"},
        {"one key", [] { BackendHelper::TriggerEvent(PlayerEvents::StartedGame, "restarted", true); },
         R"({"name":"StartedGame","body":{"class":"IceMage","restarted":true}})"},
        {"two keys", [] { BackendHelper::TriggerEvent(PlayerEvents::FinishedTutorial, "level", std::string("Leaping"), "timeElapsed", 12.5); },
         R"({"name":"FinishedTutorial","body":{"class":"IceMage","level":"Leaping","timeElapsed":12.5}})"},
        {"a number", [] { BackendHelper::TriggerEvent(PlayerEvents::Defeat, "level", int64_t{14}); },
         R"({"name":"Defeat","body":{"class":"IceMage","level":14}})"},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        Listen();
        TestServer server;
        BackendHelper::SetServerUrl(server.Url());
        SaveSystem::InitSaves();
        // Source of the "class" in the expected bodies. Tests that leave the gear set alone expect
        // "Valkyn" instead.
        SaveSystem::CurrentSettingsSave->GearSet = game::GearSet::IceMage;
        ASSERT_TRUE(StartUp(h));
        c.send();
        ASSERT_TRUE(Settle(h));
        const auto events = server.RequestsTo("/v1/events");
        // Also shows that the start-up sends no event of its own.
        ASSERT_EQ(events.size(), 1u);
        // The text itself: the order of the members is part of what is sent.
        EXPECT_EQ(events[0].Body, c.expected);
    }
}

// The quest events: a lost quest says "Id", a restarted and a won one "id"; a lost run says
// its level; each outcome reports the level's kills and the games played.
TEST_F(BackendData, TheOutcomesReportKillsGamesAndTheirEvents) {
    struct Case {
        const char* name;
        bool quest;
        bool win;
        bool restart;
        std::vector<std::string> scripts;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"run lost", false, false, false, {"updateStatistic kills 4", "updateStatistic gamesPlayed 1"}, {R"({"name":"Defeat","body":{"class":"Valkyn","level":6}})"}},
        {"run lost, try again", false, false, true, {"updateStatistic kills 4", "updateStatistic gamesPlayed 1"},
         {R"({"name":"Defeat","body":{"class":"Valkyn","level":6}})", R"({"name":"StartedGame","body":{"class":"Valkyn","restarted":true}})"}},
        {"quest lost, try again", true, false, true, {"updateStatistic kills 4", "updateStatistic gamesPlayed 1"},
         {R"({"name":"FailedQuest","body":{"class":"Valkyn","Id":1}})", R"({"name":"StartedQuest","body":{"class":"Valkyn","id":1,"restarted":true}})"}},
        {"level won", false, true, false, {"updateStatistic kills 4", "addGold"}, {}},
        {"quest won", true, true, false, {"updateStatistic kills 4", "completedLevel", "updateStatistic gamesPlayed 1", "addGold"},
         {R"({"name":"FinishedQuest","body":{"class":"Valkyn","id":1}})"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        Listen();
        TestServer server;
        BackendHelper::SetServerUrl(server.Url());
        SaveSystem::InitSaves();
        ASSERT_TRUE(StartUp(h));
        ASSERT_TRUE(Settle(h));
        const size_t before = server.Requests().size();

        PlayerSave save = NearTheExit(6, 4);
        if (c.quest) {
            game::QuestHelper::Init(3);
            PlayerSave quest = game::QuestHelper::CreateQuestSave(game::QuestHelper::Quests.front());
            quest.HexInfos = save.HexInfos;
            // A quest under way, its class bonus given and the Valkyn's rise spent.
            quest.AppliedClassAbilities = true;
            quest.UsedRessurrection = true;
            quest.KillsThisGame = 4;
            quest.Started = true;
            quest.TurnsThisGame = 2;
            quest.Quest.CurrentStage = quest.Quest.TotalLevels;
            save = quest;
        }
        h.StartLevel(save);
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        if (c.win) {
            ASSERT_TRUE(h.PlayTurn(75));
            ASSERT_EQ(h.Gm()->State, GameState::Victory);
        } else {
            h.Hero()->Health->CurrentHealth = 0;
            h.Gm()->UpdateState(GameState::Defeat);
            h.Step(1);
            if (c.restart) h.Gm()->TryAgain();
        }
        ASSERT_TRUE(Settle(h));

        std::vector<std::string> scripts, events;
        const auto seen = server.Requests();
        for (size_t i = before; i < seen.size(); ++i) {
            const SeenRequest& r = seen[i];
            if (r.Path == "/v1/events") {
                events.push_back(r.Body);
            } else if (r.Path == "/v1/scripts/updateStatistic") {
                const json body = BodyOf(r);
                scripts.push_back("updateStatistic " + body.value("name", "?") + " " + std::to_string(body.value("amount", -1)));
            } else if (r.Path.rfind("/v1/scripts/", 0) == 0) {
                scripts.push_back(r.Path.substr(12));
            }
        }
        EXPECT_EQ(scripts, c.scripts);
        EXPECT_EQ(events, c.events);
        if (c.quest && c.win) {
            EXPECT_EQ(BodyOf(server.RequestsTo("/v1/scripts/completedLevel").at(0)), json::parse(R"({"name":"quest","levels":[1]})"));
        }
    }
}

// Gold of nothing is still an award: written, sent, told.
TEST_F(BackendData, AddGoldOfNothingStillWritesSendsAndTells) {
    GameHarness h;
    Listen();
    TestServer server;
    BackendHelper::SetServerUrl(server.Url());
    SaveSystem::InitSaves();
    ASSERT_TRUE(StartUp(h));
    ASSERT_TRUE(Settle(h));
    // Changed in memory only. The 11 found on disk at the end can therefore come only from a write
    // made after this line.
    SaveSystem::CurrentGeneralSave->GoldCoins = 11;
    const std::string path = SaveSystem::GetPath<GeneralSave>();
    // Without the old file, the Load below succeeds only if AddGold wrote a new one.
    std::filesystem::remove(path);
    std::vector<int32_t> told;
    BackendHelper::GoldUpdated.Subscribe([&told](int32_t total) { told.push_back(total); });
    BackendHelper::AddGold(0);
    ASSERT_TRUE(Settle(h));
    ASSERT_TRUE(SaveSystem::Load<GeneralSave>());
    EXPECT_EQ(SaveSystem::Load<GeneralSave>()->GoldCoins, 11);
    // Listeners are told the new total, 11, and not the amount added, 0.
    EXPECT_EQ(told, std::vector<int32_t>{11});
    const auto gold = server.RequestsTo("/v1/scripts/addGold");
    ASSERT_EQ(gold.size(), 1u);
    EXPECT_EQ(BodyOf(gold[0]), json::parse(R"({"amount":0})"));
    // Sent once however often it is retried.
    EXPECT_EQ(gold[0].IdempotencyKey.size(), 32u);
}

// A large award reaches the server whole, in calls of at most 1,000.
TEST_F(BackendData, AllOfALargeAwardIsSentInParts) {
    GameHarness h;
    Listen();
    TestServer server;
    BackendHelper::SetServerUrl(server.Url());
    SaveSystem::InitSaves();
    ASSERT_TRUE(StartUp(h));
    ASSERT_TRUE(Settle(h));
    BackendHelper::AddGold(20500);
    ASSERT_TRUE(Settle(h));
    EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, 20500);
    int64_t sent = 0;
    size_t calls = 0;
    for (const SeenRequest& r : server.RequestsTo("/v1/scripts/addGold")) {
        const int64_t amount = BodyOf(r)["amount"].get<int64_t>();
        EXPECT_LE(amount, 1000);
        sent += amount;
        ++calls;
    }
    EXPECT_EQ(sent, 20500);
    EXPECT_EQ(calls, 21u);
}

// The general record's reports go out only while online: a completed lesson, the daily streak.
TEST_F(BackendData, SaveGeneralReportsOnlyWhileOnline) {
    // Both passes start up in the same way and have a session. They differ only in the Online
    // flag, so that flag alone decides whether anything is sent.
    for (bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        GameHarness h;
        Listen();
        TestServer server;
        BackendHelper::SetServerUrl(server.Url());
        SaveSystem::InitSaves();
        ASSERT_TRUE(StartUp(h));
        ASSERT_TRUE(Settle(h));
        // The player chose to play offline on the splash.
        if (!online) BackendHelper::Online = false;
        const size_t before = server.Requests().size();
        SaveSystem::SaveGeneral("tutorial", {-4}, false, 0);
        // The third argument becomes "reset" and the fourth "dailyId": true and 0 here, false and
        // 17 in the next call.
        SaveSystem::SaveGeneral("streak", {}, true, 0);
        SaveSystem::SaveGeneral("streak", {}, false, 17);
        ASSERT_TRUE(Settle(h));
        std::vector<json> sent;
        const auto seen = server.Requests();
        // Path and body are put into one object, so a single comparison covers the order, the
        // target and the content.
        for (size_t i = before; i < seen.size(); ++i) sent.push_back(json{{"path", seen[i].Path}, {"body", BodyOf(seen[i])}});
        const std::vector<json> expected =
            online ? std::vector<json>{json::parse(R"({"path":"/v1/scripts/completedLevel","body":{"name":"tutorial","levels":[-4]}})"),
                                       json::parse(R"({"path":"/v1/scripts/addToStreak","body":{"reset":true,"dailyId":0}})"),
                                       json::parse(R"({"path":"/v1/scripts/addToStreak","body":{"reset":false,"dailyId":17}})")}
                   : std::vector<json>{};
        EXPECT_EQ(sent, expected);
    }
}

// A skill taken on the rune's screen is an event with the skill's name.
TEST_F(BackendData, ASkillTakenOnTheRuneIsSent) {
    GameHarness h;
    Listen();
    TestServer server;
    BackendHelper::SetServerUrl(server.Url());
    SaveSystem::InitSaves();
    ASSERT_TRUE(StartUp(h));
    // The rune is given a single skill to offer, so the card to click is known in advance.
    h.StartLevel(GameHarness::RuneLevel(4, 5, {game::SkillType::ImprovedLeap}));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    ASSERT_TRUE(h.StepOnTheRune());
    h.ClickButton(game::SelectSkill::CardName(game::SkillType::ImprovedLeap));
    h.Step(2);
    // Confirms that the click really took the skill, so a missing event afterwards points to the
    // reporting and not to the screen.
    ASSERT_TRUE(game::GameManager::SkillSelected);
    ASSERT_TRUE(Settle(h));
    const auto events = server.RequestsTo("/v1/events");
    // Exactly one event since the server began: neither the start-up nor the level's start adds
    // another.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Body, R"({"name":"SelectedSkill","body":{"class":"Valkyn","skill":"ImprovedLeap"}})");
}

// A purchase: the price leaves the local gold and the class joins the record, or nothing
// changes and the player reads why.
TEST_F(BackendData, BuyingAClassChangesTheRecordOnlyOnSuccess) {
    struct Case {
        const char* name;
        valkyn::test::Misbehaviour fault;
        bool bought;
        std::string message;
    };
    const Case cases[] = {
        {"bought", valkyn::test::Misbehaviour::None, true, "Spartan"},
        {"refused", valkyn::test::Misbehaviour::Refuse, false, "Something went wrong."},
        {"server fault", valkyn::test::Misbehaviour::ServerError, false, "Something went wrong."},
        {"cut off", valkyn::test::Misbehaviour::DropMidAnswer, false, "The server's answer was cut off."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        Listen();
        TestServer server;
        server.SetRecord(R"({"GoldCoins":80,"QuestAmount":900})");
        server.Misbehave(c.fault, "/v1/purchase");
        BackendHelper::SetServerUrl(server.Url());
        SaveSystem::InitSaves();
        game::BackendHelper* helper = valkyn::test::MakeBackendHelper();
        ASSERT_TRUE(valkyn::test::RunUntilAnswered(h, [this] { return _loads > 0; }));
        std::vector<std::pair<bool, std::string>> results;
        std::vector<int32_t> gold;
        BackendHelper::CharacterPurchaseResult.Subscribe([&](bool ok, std::string what) { results.emplace_back(ok, what); });
        BackendHelper::GoldUpdated.Subscribe([&](int32_t total) { gold.push_back(total); });
        helper->BuyCharacter("Spartan", 50);
        ASSERT_TRUE(Settle(h));
        EXPECT_EQ(results, (std::vector<std::pair<bool, std::string>>{{c.bought, c.message}}));
        EXPECT_EQ(gold, c.bought ? std::vector<int32_t>{30} : std::vector<int32_t>{});
        const auto onDisk = SaveSystem::Load<GeneralSave>();
        ASSERT_TRUE(onDisk);
        EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, c.bought ? 30 : 80);
        EXPECT_EQ(onDisk->Characters.value_or(std::vector<std::string>{}),
                  c.bought ? std::vector<std::string>{"Spartan"} : std::vector<std::string>{});
        const auto purchase = server.RequestsTo("/v1/purchase");
        ASSERT_EQ(purchase.size(), 1u);
        EXPECT_EQ(BodyOf(purchase[0]), json::parse(R"({"itemId":"Spartan","price":50,"currency":"GC"})"));
        EXPECT_FALSE(purchase[0].IdempotencyKey.empty());
    }
}

} // namespace
