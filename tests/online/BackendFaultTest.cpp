// A server that is not there or misbehaves never stops the game: the frames go on while the
// call waits, the start-up falls back to the local record, and no local progress is lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/device/Preferences.h"
#include "game/misc/Session.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "tests/online/OnlineSupport.h"
#include "tests/support/GameHarness.h"

namespace {

using game::BackendHelper;
using game::GeneralSave;
using game::SaveSystem;
using valkyn::test::GameHarness;
using valkyn::test::Misbehaviour;
using valkyn::test::RunUntilAnswered;
using valkyn::test::TestServer;

constexpr const char* LOCAL = "Using local save data";
constexpr const char* FIXING = "Failed Gathering save data. Fixing";

struct FaultCase {
    const char* name;
    // Nobody listens on the port.
    bool closedPort;
    Misbehaviour fault;
    // Where it misbehaves; empty: everywhere.
    const char* where;
    // What the splash shows last.
    const char* status;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class BackendFaults : public ::testing::TestWithParam<FaultCase> {
protected:
    void TearDown() override { BackendHelper::Disconnect(); }
};

TEST_P(BackendFaults, TheGamePlaysOnFromItsOwnRecord) {
    const FaultCase& c = GetParam();
    GameHarness h;
    engine::Preferences::Reset();
    TestServer server;
    server.Misbehave(c.fault, c.where);
    BackendHelper::SetServerUrl(c.closedPort ? valkyn::test::ClosedPortUrl() : server.Url());
    BackendHelper::FixedDate = 20240301;
    SaveSystem::InitSaves();
    GeneralSave& local = *SaveSystem::CurrentGeneralSave;
    local.GoldCoins = 42;
    local.CompletedQuests = std::vector<int32_t>{2, 5};
    ASSERT_TRUE(SaveSystem::Save(local));

    int loads = 0;
    std::vector<std::string> status;
    BackendHelper::DataLoaded.Subscribe([&] { ++loads; });
    BackendHelper::StatusText.Subscribe([&](std::string text) { status.push_back(std::move(text)); });
    valkyn::test::MakeBackendHelper();
    // The frames go on while the calls wait: their answers arrive frames later.
    int framesWaiting = 0;
    ASSERT_TRUE(RunUntilAnswered(h, [&] { return loads > 0; }, 60, &framesWaiting));
    EXPECT_GE(framesWaiting, 2);
    h.Step(3);

    EXPECT_EQ(loads, 1);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), c.status);
    // A login that failed leaves the game offline for good.
    EXPECT_EQ(BackendHelper::Online, std::string(c.status) == FIXING);
    const GeneralSave& now = *SaveSystem::CurrentGeneralSave;
    EXPECT_EQ(now.GoldCoins, 42);
    EXPECT_EQ(*now.CompletedQuests, (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(now.QuestAmount, BackendHelper::DaysSinceFirstQuest());
    EXPECT_EQ(now.QuestAmount, 1978);

    // Play goes on: gold earned now is kept here whatever the server does with it.
    BackendHelper::AddGold(3);
    ASSERT_TRUE(RunUntilAnswered(h, [] { return BackendHelper::PendingCalls() == 0; }));
    EXPECT_EQ(SaveSystem::Load<GeneralSave>()->GoldCoins, 45);
    EXPECT_EQ(SaveSystem::Load<GeneralSave>()->CompletedQuests, (std::vector<int32_t>{2, 5}));
}

const FaultCase FAULTS[] = {
    {"not running", true, Misbehaviour::None, "", LOCAL},
    {"refusing", false, Misbehaviour::Refuse, "", LOCAL},
    {"answering 500", false, Misbehaviour::ServerError, "", LOCAL},
    {"garbage at the login", false, Misbehaviour::Garbage, "", LOCAL},
    {"dropping the login mid answer", false, Misbehaviour::DropMidAnswer, "/v1/auth/", LOCAL},
    {"answering the login after 30 s", false, Misbehaviour::AnswerAfter30s, "/v1/auth/", LOCAL},
    {"refusing the data", false, Misbehaviour::Refuse, "getGeneralData", FIXING},
    {"data answered 500", false, Misbehaviour::ServerError, "getGeneralData", FIXING},
    {"garbage for data", false, Misbehaviour::Garbage, "getGeneralData", FIXING},
    {"dropping the data mid answer", false, Misbehaviour::DropMidAnswer, "getGeneralData", FIXING},
    {"answering the data after 30 s", false, Misbehaviour::AnswerAfter30s, "getGeneralData", FIXING},
};

INSTANTIATE_TEST_SUITE_P(Servers, BackendFaults, ::testing::ValuesIn(FAULTS), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// Records the server sends that no file could hold are refused like such a file: the start-up
// takes the local record.
TEST(BackendRecords, ARecordNoFileCouldHoldIsRefusedAtStartUp) {
    const char* records[] = {
        R"({"GoldCoins":-5})",
        R"({"QuestAmount":-3})",
        R"({"CompletedQuests":[0]})",
        R"({"CompletedTutorials":[-7]})",
        R"({"GoldCoins":"lots"})",
        R"([1,2,3])",
    };
    for (const char* record : records) {
        SCOPED_TRACE(record);
        GameHarness h;
        engine::Preferences::Reset();
        TestServer server;
        server.SetRecord(record);
        BackendHelper::SetServerUrl(server.Url());
        SaveSystem::InitSaves();
        SaveSystem::CurrentGeneralSave->GoldCoins = 42;
        std::vector<std::string> status;
        BackendHelper::StatusText.Subscribe([&](std::string text) { status.push_back(std::move(text)); });
        int loads = 0;
        BackendHelper::DataLoaded.Subscribe([&] { ++loads; });
        valkyn::test::MakeBackendHelper();
        ASSERT_TRUE(RunUntilAnswered(h, [&] { return loads > 0; }));
        EXPECT_EQ(status.back(), FIXING);
        EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, 42);
        EXPECT_TRUE(h.LogContains("refused"));
        BackendHelper::Disconnect();
    }
}

// A session that ends (a new game, the window closing) cuts the call under way: its answer is
// never handled, and the next game starts with nothing pending.
TEST(BackendWorker, AnEndedSessionHandlesNoLateAnswer) {
    GameHarness h;
    engine::Preferences::Reset();
    TestServer server;
    server.Misbehave(Misbehaviour::AnswerAfter30s, "getGeneralData");
    BackendHelper::SetServerUrl(server.Url());
    SaveSystem::InitSaves();
    int loads = 0;
    BackendHelper::DataLoaded.Subscribe([&] { ++loads; });
    valkyn::test::MakeBackendHelper();
    ASSERT_TRUE(RunUntilAnswered(h, [&] { return server.RequestsTo("/v1/scripts/getGeneralData").size() == 1; }));
    EXPECT_EQ(BackendHelper::PendingCalls(), 1);
    BackendHelper::Disconnect();
    EXPECT_EQ(BackendHelper::PendingCalls(), 0);
    server.ReleaseSlowAnswers();
    h.Step(30);
    EXPECT_EQ(loads, 0);
}

// A session token the server no longer takes is renewed once with the refresh token and the call
// made again; when the renewal is refused too, the call fails and later ones fail at once,
// without troubling the server.
TEST(BackendWorker, AnExpiredSessionIsRenewedOnce) {
    for (bool renewable : {true, false}) {
        SCOPED_TRACE(renewable ? "renewed" : "over");
        GameHarness h;
        engine::Preferences::Reset();
        TestServer server;
        server.Misbehave(renewable ? Misbehaviour::ExpireFirstSession : Misbehaviour::ExpireEverything, "/");
        BackendHelper::SetServerUrl(server.Url());
        SaveSystem::InitSaves();
        SaveSystem::CurrentGeneralSave->GoldCoins = 7;
        int loads = 0;
        BackendHelper::DataLoaded.Subscribe([&] { ++loads; });
        valkyn::test::MakeBackendHelper();
        ASSERT_TRUE(RunUntilAnswered(h, [&] { return loads > 0; }));
        BackendHelper::AddKills(3);
        ASSERT_TRUE(RunUntilAnswered(h, [] { return BackendHelper::PendingCalls() == 0; }));
        const std::vector<std::string> expected =
            renewable ? std::vector<std::string>{"/v1/auth/custom", "/v1/scripts/getGeneralData", "/v1/auth/refresh",
                                                 "/v1/scripts/getGeneralData", "/v1/scripts/addGold",
                                                 "/v1/scripts/updateStatistic"}
                      : std::vector<std::string>{"/v1/auth/custom", "/v1/scripts/getGeneralData", "/v1/auth/refresh"};
        EXPECT_EQ(server.Paths(), expected);
        const auto refresh = server.RequestsTo("/v1/auth/refresh");
        ASSERT_EQ(refresh.size(), 1u);
        EXPECT_EQ(valkyn::test::BodyOf(refresh[0]), (nlohmann::json{{"refreshToken", "refresh-1"}}));
        if (renewable) {
            EXPECT_EQ(server.RequestsTo("/v1/scripts/updateStatistic").at(0).Authorization, "Bearer v1.second");
            // The server lacked the 7 coins kept here: they stay and are sent to it.
            EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, 7);
            EXPECT_EQ(valkyn::test::BodyOf(server.RequestsTo("/v1/scripts/addGold").at(0)), (nlohmann::json{{"amount", 7}}));
        } else {
            EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, 7);
        }
    }
}

} // namespace
