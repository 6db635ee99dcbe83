// Gold a player has seen is never lost to the server: a report the real valkyn-server did not
// take (an error, a quit before it went, no server at all, a server whose data was reset, a
// kill between the local write and the send) reaches it later, and at the end the server and
// the game both hold every coin earned.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/Backend.h"
#include "engine/GameObject.h"
#include "engine/device/Device.h"
#include "engine/device/Preferences.h"
#include "game/misc/Session.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/online/Outbox.h"
#include "tests/online/OnlineSupport.h"
#include "tests/online/Relaunch.h"
#include "tests/support/GameHarness.h"
#include "tests/support/TempFolder.h"

namespace {

using game::BackendHelper;
using game::SaveSystem;
using nlohmann::json;
using valkyn::test::GameHarness;
using valkyn::test::RunUntilAnswered;
using valkyn::test::TempFolder;
using valkyn::test::ValkynServerProcess;
using valkyn::test::FaultyProxy;
using valkyn::test::Launches;
using valkyn::test::LocalGold;
using valkyn::test::ServerGold;

class Outbox : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* v = std::getenv("VALKYN_SERVER_URL")) _savedUrl = v;
        ::unsetenv("VALKYN_SERVER_URL");
    }
    void TearDown() override {
        BackendHelper::Disconnect();
        if (_savedUrl) ::setenv("VALKYN_SERVER_URL", _savedUrl->c_str(), 1);
    }
    TempFolder _folder{"valkyn-outbox"};
    std::optional<std::string> _savedUrl;
};

// One 500 on "addGold": the report stays and goes again; the next win's gold joins it.
TEST_F(Outbox, AReportTheServerFailedGoesAgain) {
    ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty());
    FaultyProxy proxy(server.Url());
    Launches game(_folder.path());
    ASSERT_TRUE(game.Start(proxy.Url()));
    ASSERT_TRUE(BackendHelper::Online);
    proxy.FailNext("/v1/scripts/addGold", 1);
    BackendHelper::AddGold(3);
    ASSERT_TRUE(game.Settle());
    EXPECT_EQ(proxy.Failed(), 1);
    BackendHelper::AddGold(3);
    ASSERT_TRUE(game.Settle());
    EXPECT_EQ(ServerGold(server.Url()), 6);

    ASSERT_TRUE(game.Start(proxy.Url()));
    EXPECT_EQ(LocalGold(), 6);
    EXPECT_EQ(ServerGold(server.Url()), 6);
}

// Quitting while the server has not yet answered: the quit waits about a second, the report
// stays in the data folder, and the next start sends it before the record is fetched.
TEST_F(Outbox, AReportNotAnsweredAtQuitGoesAtTheNextStart) {
    ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty());
    FaultyProxy proxy(server.Url());
    Launches game(_folder.path());
    ASSERT_TRUE(game.Start(proxy.Url()));
    proxy.Hold("/v1/scripts/addGold");
    BackendHelper::AddGold(3);
    ASSERT_TRUE(RunUntilAnswered(game.Harness(), [&] { return proxy.Held() > 0; }));
    const auto quitting = std::chrono::steady_clock::now();
    game.Quit();
    const auto took = std::chrono::steady_clock::now() - quitting;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(std::filesystem::exists(_folder.path() / game::Outbox::FILE_NAME));
    proxy.LetGo();
    EXPECT_EQ(ServerGold(server.Url()), 0);

    ASSERT_TRUE(game.Start(proxy.Url()));
    EXPECT_EQ(LocalGold(), 3);
    EXPECT_EQ(ServerGold(server.Url()), 3);
    EXPECT_EQ(BackendHelper::ReportsWaiting(), 0u);
    EXPECT_FALSE(std::filesystem::exists(_folder.path() / game::Outbox::FILE_NAME));
}

// A win while the game's own server could not start: the gold reaches the server next time.
TEST_F(Outbox, AnOfflineWinReachesTheServerLater) {
    ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty());
    Launches game(_folder.path());
    ASSERT_TRUE(game.Start(server.Url()));
    BackendHelper::AddGold(3);
    ASSERT_TRUE(game.Settle());

    ASSERT_TRUE(game.Start(""));
    EXPECT_FALSE(BackendHelper::Online);
    BackendHelper::AddGold(3);
    game.Step(3);
    EXPECT_EQ(LocalGold(), 6);
    EXPECT_EQ(BackendHelper::ReportsWaiting(), 1u);

    ASSERT_TRUE(game.Start(server.Url()));
    ASSERT_TRUE(game.Settle());
    EXPECT_EQ(LocalGold(), 6);
    EXPECT_EQ(ServerGold(server.Url()), 6);
}

// The server's data was reset (a fresh account for the device): the merge keeps the gold and
// sends what the server lacks.
TEST_F(Outbox, AServerWhoseDataWasResetIsGivenTheGoldBack) {
    Launches game(_folder.path());
    {
        ValkynServerProcess first;
        ASSERT_FALSE(first.Url().empty());
        ASSERT_TRUE(game.Start(first.Url()));
        BackendHelper::AddGold(3);
        BackendHelper::AddGold(3);
        ASSERT_TRUE(game.Settle());
        EXPECT_EQ(ServerGold(first.Url()), 6);
        game.Quit();
    }
    ValkynServerProcess fresh;
    ASSERT_FALSE(fresh.Url().empty());
    ASSERT_TRUE(game.Start(fresh.Url()));
    EXPECT_EQ(LocalGold(), 6);
    ASSERT_TRUE(game.Settle());
    EXPECT_EQ(ServerGold(fresh.Url()), 6);
    // And the next start agrees.
    ASSERT_TRUE(game.Start(fresh.Url()));
    ASSERT_TRUE(game.Settle());
    EXPECT_EQ(LocalGold(), 6);
    EXPECT_EQ(ServerGold(fresh.Url()), 6);
}

// More gold on the server than here (another device of the account): the server's, with what
// is still on its way to it.
TEST_F(Outbox, MoreGoldOnTheServerIsTaken) {
    ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty());
    Launches game(_folder.path());
    ASSERT_TRUE(game.Start(server.Url()));
    BackendHelper::AddGold(10);
    ASSERT_TRUE(game.Settle());
    SaveSystem::CurrentGeneralSave->GoldCoins = 4;
    ASSERT_TRUE(SaveSystem::Save(*SaveSystem::CurrentGeneralSave));
    game.Quit();
    ASSERT_TRUE(game.Start(server.Url()));
    ASSERT_TRUE(game.Settle());
    EXPECT_EQ(LocalGold(), 10);
    EXPECT_EQ(ServerGold(server.Url()), 10);
}

// A report the server refuses for good (an amount it never takes) is not sent for ever: the
// gold is taken back and the player told.
TEST_F(Outbox, GoldTheServerRefusesIsTakenBackAndTold) {
    ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty());
    Launches game(_folder.path());
    ASSERT_TRUE(game.Start(""));
    SaveSystem::CurrentGeneralSave->GoldCoins = 5007;
    ASSERT_TRUE(SaveSystem::Save(*SaveSystem::CurrentGeneralSave));
    game.Quit();
    // Written by a run that queued an amount the server never takes.
    std::ofstream(_folder.path() / game::Outbox::FILE_NAME)
        << R"({"reports":[{"key":"refusedkey1","script":"addGold","argument":{"amount":5000}}]})";

    ASSERT_TRUE(game.Start(server.Url()));
    ASSERT_TRUE(game.Settle());
    // The 7 the server lacked go to it; the 5000 it refused are gone.
    EXPECT_EQ(LocalGold(), 7);
    EXPECT_EQ(ServerGold(server.Url()), 7);
    const std::vector<std::string> told = BackendHelper::TakeNotices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("refused 5000 gold coins"), std::string::npos) << told[0];
}

// The game is killed (kill -9) after the gold was written here and before the server had it:
// the next start delivers it.
TEST_F(Outbox, AKillBetweenTheLocalWriteAndTheSendLosesNothing) {
    int toChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The game of the killed run: a process of its own, on the same data folder.
        ::close(toChild[1]);
        std::string url;
        char c;
        while (::read(toChild[0], &c, 1) == 1 && c != '\n') url += c;
        {
            Launches game(_folder.path());
            if (game.Start(url)) BackendHelper::AddGold(3);
            for (;;) {
                game.Step(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
    ::close(toChild[0]);
    ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty());
    FaultyProxy proxy(server.Url());
    proxy.Hold("/v1/scripts/addGold");
    const std::string line = proxy.Url() + "\n";
    ASSERT_EQ(::write(toChild[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(toChild[1]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (proxy.Held() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(proxy.Held(), 1) << "the killed game never sent its gold";
    proxy.LetGo();
    engine::Device::SetDataFolder(_folder.path());
    EXPECT_EQ(ServerGold(server.Url()), 0);

    Launches game(_folder.path());
    ASSERT_TRUE(game.Start(proxy.Url()));
    ASSERT_TRUE(game.Settle());
    EXPECT_EQ(LocalGold(), 3);
    EXPECT_EQ(ServerGold(server.Url()), 3);
}

// The game's own server cannot start with its data (here a database that is not one): the data
// is kept aside as server.damaged-<UTC>, a fresh server starts, the player is told, and the
// account on it is rebuilt from the local record.
TEST_F(Outbox, TheGamesOwnDamagedServerIsSetAsideAndTheAccountRebuilt) {
    Launches game(_folder.path());
    ASSERT_TRUE(game.Start(""));
    SaveSystem::CurrentGeneralSave->GoldCoins = 6;
    ASSERT_TRUE(SaveSystem::Save(*SaveSystem::CurrentGeneralSave));
    game.Quit();
    std::filesystem::create_directories(_folder.path() / "server");
    std::ofstream(_folder.path() / "server" / "valkyn.db") << std::string(8192, 'x');

    engine::Device::SetDataFolder(_folder.path());
    game::Session::Begin();
    SaveSystem::InitSaves();
    std::optional<valkyn::WindowBackend> backend;
    backend.emplace(std::nullopt, _folder.path());
    ASSERT_FALSE(backend->Url().empty()) << "no fresh server started";
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(_folder.path()))
        aside += entry.path().filename().string().rfind("server.damaged-", 0) == 0;
    EXPECT_EQ(aside, 1);
    const auto told = SaveSystem::TakeSetAsideFiles();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].MovedTo.find("server.damaged-"), std::string::npos);

    ASSERT_TRUE(game.Start(backend->Url()));
    ASSERT_TRUE(game.Settle());
    EXPECT_EQ(LocalGold(), 6);
    EXPECT_EQ(ServerGold(backend->Url()), 6);
    game.Quit();
    backend.reset();
}

// The device id went missing while the record here holds progress: the login makes a new
// account, and the game says so and where to reach the old one; the gold goes to the new one.
TEST_F(Outbox, AMissingDeviceIdIsToldAndTheGoldKept) {
    ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty());
    Launches game(_folder.path());
    ASSERT_TRUE(game.Start(server.Url()));
    EXPECT_TRUE(BackendHelper::TakeNotices().empty());
    BackendHelper::AddGold(3);
    ASSERT_TRUE(game.Settle());
    game.Quit();
    std::filesystem::remove(_folder.path() / "device-id");

    ASSERT_TRUE(game.Start(server.Url()));
    ASSERT_TRUE(game.Settle());
    const std::vector<std::string> told = BackendHelper::TakeNotices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("device id was missing"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("Account panel"), std::string::npos) << told[0];
    EXPECT_EQ(LocalGold(), 3);
    EXPECT_EQ(ServerGold(server.Url()), 3);
}

} // namespace
