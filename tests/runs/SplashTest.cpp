// The splash screen: where it leaves for, the daily streak it checks when the data is in, and
// how it waits for a backend that never answers until the player starts offline.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/ui/Text.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/progression/QuestHelper.h"
#include "game/scenes/MainMenuScene.h"
#include "game/scenes/SplashScene.h"
#include "game/ui/SplashScreen.h"
#include "tests/support/GameHarness.h"

namespace {

using game::BackendHelper;
using game::GeneralSave;
using game::PlayerSave;
using game::SaveSystem;
using game::SplashScreen;
using valkyn::test::GameHarness;

// 1 November 2018: 31 days after the first quest, so the catalogue is small.
constexpr int32_t FIXED_DATE = 20181101;
// The offline test expects the quest amount to be raised to this number, while the streak cases
// start above it, at 36, so that no raise happens there.
constexpr int32_t DAYS = 31;
constexpr int FRAMES_PER_SECOND = 60;

// gtest builds a new fixture for each test. The harness member is constructed before the
// constructor body runs and destroyed after the destructor body, so the static backend settings
// are made and undone while the harness exists.
class SplashTest : public ::testing::Test {
protected:
    SplashTest() {
        game::SplashScene::Register();
        game::MainMenuScene::Register();
        BackendHelper::FixedDate = FIXED_DATE;
        BackendHelper::SetServerUrl("");
    }
    // The backend state is static and outlives a test, so each one clears it behind itself. Locals
    // of the test body, such as a fake server, are already gone by the time this runs.
    ~SplashTest() override {
        BackendHelper::Disconnect();
        BackendHelper::SetServerUrl("");
    }

    static std::string Showing() { return engine::SceneManager::ActiveSceneName(); }
    // Turns seconds into a frame budget, so 2.0 gives 120 frames, and returns true as soon as
    // another scene is active. It does not say which scene that is; callers check the name
    // themselves.
    bool RunUntilLeft(float seconds) {
        return h.RunUntil([] { return Showing() != game::SplashScene::NAME; }, static_cast<int>(seconds * FRAMES_PER_SECOND));
    }
    // Dereferences the instance without a null check, so call it only while the splash scene is
    // loaded.
    static SplashScreen& Splash() { return *SplashScreen::Instance.Get(); }
    static std::string TextOf(const char* name) {
        engine::GameObject* obj = engine::GameObject::Find(name);
        auto* text = obj ? obj->GetComponent<engine::Text>() : nullptr;
        return text ? text->text : "<none>";
    }

    GameHarness h;
};

// With no run, nothing is written before the scene loads. Otherwise the record is saved first, and
// `scene` is where the splash must then go.
struct LeaveCase {
    const char* name;
    std::optional<PlayerSave> run;
    std::string scene;
};

PlayerSave StartedRun() {
    PlayerSave run = GameHarness::FreshRun(3);
    run.Started = true;
    return run;
}

// What a lesson leaves behind: its level number, never started.
PlayerSave LessonRecord() {
    // A record exists on disk in this case, yet the expected scene is the same as with no record:
    // it is the Started flag that decides.
    PlayerSave run = GameHarness::FreshRun(-6);
    run.Started = false;
    return run;
}

class SplashLeaves : public SplashTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(SplashLeaves, ForTheGameSceneOnlyWhenARunWasStarted) {
    if (GetParam().run) {
        ASSERT_TRUE(SaveSystem::Save(*GetParam().run));
    }
    h.LoadScene(game::SplashScene::NAME);
    // Stops a tenth of a second short of the end of the logo, so the chosen scene can be read from
    // the splash while its instance is still there.
    h.RunFor(SplashScreen::LOGO_SECONDS - 0.1f);
    EXPECT_EQ(Showing(), game::SplashScene::NAME) << "the logo plays its seven seconds";
    EXPECT_TRUE(Splash().DataFinished()) << "offline, the local data is in at once";
    EXPECT_EQ(Splash().SceneToLoad(), GetParam().scene);
    // Only about 0.1 seconds of logo remain, so two seconds is slack for the change of scene.
    ASSERT_TRUE(RunUntilLeft(2.0f));
    EXPECT_EQ(Showing(), GetParam().scene);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplashLeaves,
                         ::testing::Values(LeaveCase{"NoRun", std::nullopt, "MainMenu"},
                                           LeaveCase{"StartedRun", StartedRun(), "GameScene"},
                                           LeaveCase{"LessonRecord", LessonRecord(), "MainMenu"}),
                         [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

TEST_F(SplashTest, ShowsTheLoadingTextsWithDotsThatMoveEveryThreeTenths) {
    h.LoadScene(game::SplashScene::NAME);
    h.Step(2);
    EXPECT_EQ(TextOf("DebugText"), SplashScreen::GATHERING_QUESTS);
    EXPECT_TRUE(GameHarness::Showing("LoadingText"));
    std::vector<std::string> dots;
    // Read half way between two moves.
    h.RunFor(SplashScreen::ELLIPSIS_INTERVAL * 0.5f);
    // With the half step before the loop, the samples fall near 0.45, 0.75, 1.05, 1.35 and 1.65
    // seconds, each between two moves, so a frame of drift does not change what is read.
    for (int i = 0; i < 5; ++i) {
        h.RunFor(SplashScreen::ELLIPSIS_INTERVAL);
        dots.push_back(TextOf("ElipseText"));
    }
    // The cycle has four states; the fifth sample shows it wrapping from three dots through the
    // empty text back to one.
    EXPECT_EQ(dots, (std::vector<std::string>{".", "..", "...", "", "."}));
    ASSERT_TRUE(RunUntilLeft(SplashScreen::LOGO_SECONDS + 1.0f));
}

struct StreakCase {
    const char* name;
    // The last daily quest won, counted back from the newest quest.
    int32_t daysBehind;
    int32_t streakAfter;
};

class SplashStreak : public SplashTest, public ::testing::WithParamInterface<StreakCase> {};

TEST_P(SplashStreak, IsKeptTheDayAfterTheLastDailyQuestAndEndsADayLater) {
    GeneralSave general;
    // More quests than the day count, so the offline fallback leaves the amount as it is.
    general.QuestAmount = DAYS + 5;
    // Ids count from 0, so 36 quests end at id 35. A player one day behind last won 34 and keeps
    // the streak of 4; two days behind is 33, and the streak drops to 0.
    const int32_t newest = general.QuestAmount - 1;
    general.LastDailyId = newest - GetParam().daysBehind;
    general.DailyQuestStreak = 4;
    ASSERT_TRUE(SaveSystem::Save(general));
    h.LoadScene(game::SplashScene::NAME);
    // Thirty frames are half a second, far less than the logo takes, so the splash instance is
    // still valid each time the condition reads it.
    ASSERT_TRUE(h.RunUntil([] { return Splash().DataFinished(); }, 30));
    ASSERT_FALSE(game::QuestHelper::Quests.empty());
    EXPECT_EQ(game::QuestHelper::Quests.back().Id, newest);
    EXPECT_EQ(SaveSystem::CurrentGeneralSave->DailyQuestStreak, GetParam().streakAfter);
    // Reads the file again because a streak changed only in memory would pass the check above and
    // come back at the next start.
    const GeneralSave onDisk = SaveSystem::ReadFile<GeneralSave>(SaveSystem::GetPath<GeneralSave>());
    EXPECT_EQ(onDisk.DailyQuestStreak, GetParam().streakAfter) << "the general record on disk";
}

INSTANTIATE_TEST_SUITE_P(Cases, SplashStreak,
                         ::testing::Values(StreakCase{"WonYesterday", 1, 4}, StreakCase{"WonToday", 0, 4},
                                           StreakCase{"MissedYesterday", 2, 0}, StreakCase{"MissedAWeek", 7, 0}),
                         [](const ::testing::TestParamInfo<StreakCase>& info) { return std::string(info.param.name); });

// A server that takes the connection and starts an answer it never finishes: one header line
// every tenth of a second, so the client's wait for the next line never runs out.
class EndlessAnswer {
public:
    // If bind or listen fails, the constructor returns with no thread and port 0, which the
    // destructor copes with. The thread starts last, once the port is known and the members it
    // uses are initialised.
    EndlessAnswer() {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one, which getsockname then reads back for Url().
        at.sin_port = 0;
        if (::bind(_listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(_listener, 8) != 0) return;
        socklen_t length = sizeof at;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&at), &length);
        _port = ntohs(at.sin_port);
        _thread = std::thread([this] { Serve(); });
    }
    // The order matters: Serve() uses the client list without a lock, so the list may be read and
    // its sockets closed only after the join. The poll timeout keeps that wait to about a tenth of
    // a second.
    ~EndlessAnswer() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
        for (int c : _clients) ::close(c);
        if (_listener >= 0) ::close(_listener);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }
    int Connections() const { return _accepted; }

private:
    void Serve() {
        while (!_stop) {
            pollfd p{_listener, POLLIN, 0};
            // The 100 ms timeout sets the pace of the header lines and also bounds how long a stop
            // request goes unnoticed.
            if (::poll(&p, 1, 100) > 0) {
                const int c = ::accept(_listener, nullptr, nullptr);
                if (c >= 0) {
                    _clients.push_back(c);
                    ++_accepted;
                    const char* start = "HTTP/1.1 200 OK\r\n";
                    (void)!::send(c, start, std::char_traits<char>::length(start), MSG_NOSIGNAL);
                }
            }
            // The blank line that ends HTTP headers is never sent, so the client keeps reading
            // headers. MSG_NOSIGNAL turns a send to a closed connection into an error instead of a
            // signal that would end the test process.
            for (int c : _clients) (void)!::send(c, "X-Wait: 1\r\n", 11, MSG_NOSIGNAL);
        }
    }

    int _listener = -1;
    int _port = 0;
    std::thread _thread;
    std::vector<int> _clients;
    std::atomic<bool> _stop{false};
    // Atomic because the test thread polls the count while the server thread raises it.
    std::atomic<int> _accepted{0};
};

TEST_F(SplashTest, WithABackendThatNeverAnswersItWaitsUntilThePlayerStartsOffline) {
    EndlessAnswer server;
    BackendHelper::SetServerUrl(server.Url());
    h.LoadScene(game::SplashScene::NAME);
    // The client logs in from its own thread, by the clock: an optimised build plays hundreds of
    // frames before that thread has even read the remembered password, so the wait is in real
    // time, with the game standing still at its first frames.
    h.Step(2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.Connections() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(server.Connections(), 0) << "the client logs in";
    // Up to 15 seconds of play the button stays away.
    while (engine::Time::realtimeSinceStartup + 0.2 < SplashScreen::OFFLINE_BUTTON_AFTER) {
        h.Step(1);
        ASSERT_FALSE(GameHarness::Showing("OfflineBtn")) << "at " << engine::Time::realtimeSinceStartup << " s";
    }
    h.RunFor(0.5f);
    EXPECT_TRUE(GameHarness::Showing("OfflineBtn"));
    // And then it waits, as long as it takes.
    h.RunFor(30.0f);
    EXPECT_EQ(Showing(), game::SplashScene::NAME);
    EXPECT_FALSE(Splash().DataFinished());
    EXPECT_TRUE(BackendHelper::Online);
    h.ClickButton("OfflineBtn");
    h.Step(2);
    EXPECT_FALSE(BackendHelper::Online);
    EXPECT_TRUE(Splash().DataFinished());
    ASSERT_TRUE(RunUntilLeft(1.0f));
    EXPECT_EQ(Showing(), "MainMenu");
    EXPECT_EQ(SaveSystem::CurrentGeneralSave->QuestAmount, DAYS) << "the local data, raised to the day count";
}

} // namespace
