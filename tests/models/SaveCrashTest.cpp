// A process killed at any moment while saving leaves a file that loads: the old record or the
// new one, never a torn mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/device/Device.h"
#include "game/models/SaveSystem.h"
#include "game/misc/Session.h"
#include "tests/models/SampleSaves.h"

using namespace game;
namespace fs = std::filesystem;

namespace {

TEST(SaveCrashTest, EveryFileLeftByAKilledSaverLoads) {
    fs::path dir = fs::temp_directory_path() / ("valkyn-crash-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::Device::SetDataFolder(dir);

    // Two records of different sizes, so that a torn write could not pass for either.
    PlayerSave small = valkyn::test::RunSave();
    PlayerSave large = valkyn::test::QuestRunSave();
    // A playable board as large as one gets: the hero at the start, lava on every other cell
    // but the exit.
    large.HexInfos = std::vector<HexInfo>{HexInfo{.HexId = 5, .HexInfoType = game::HexInfoType::Player}};
    for (int32_t id = 1; id <= 79; ++id)
        if (id != 5 && id != 75) large.HexInfos->push_back(HexInfo{.HexId = id, .HexInfoType = game::HexInfoType::Lava});
    ASSERT_TRUE(SaveSystem::Save(small));

    std::mt19937 rng(20261223);
    std::uniform_int_distribution<int> pause(0, 15000);
    const int ROUNDS = 60;
    for (int round = 0; round < ROUNDS; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (unsigned i = 0;; ++i)
                SaveSystem::Save(i % 2 ? large : small);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;

        PlayerSave loaded;
        ASSERT_NO_THROW(loaded = SaveSystem::ReadFile<PlayerSave>(SaveSystem::GetPath<PlayerSave>()))
            << "round " << round;
        EXPECT_TRUE(loaded == small || loaded == large) << "round " << round;
    }

    // The temporaries of killed writes go at the next start.
    game::Session::Begin();
    SaveSystem::InitSaves();
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    EXPECT_TRUE(SaveSystem::CurrentPlayerSave.has_value());
    game::Session::Begin();
    fs::remove_all(dir);
}

} // namespace
