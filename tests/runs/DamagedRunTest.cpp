// What the player sees of a run that could not be used, a level that could not be built, and
// the tome's heal, which comes once per level however often the app is reopened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/device/Device.h"
#include "engine/device/FileIO.h"
#include "engine/ui/Text.h"
#include "game/board/MapManager.h"
#include "game/models/SaveFormat.h"
#include "game/models/SaveSystem.h"
#include "game/turn/GameManager.h"
#include "game/ui/SaveNotice.h"
#include "game/units/Health.h"
#include "game/units/Player.h"
#include "tests/models/SampleSaves.h"
#include "tests/support/TempFolder.h"
#include "tests/support/GameHarness.h"
#include "tools/PlayTool.h"

namespace {

namespace fs = std::filesystem;
using game::GameState;
using game::PlayerSave;
using game::SaveSystem;
using ::testing::HasSubstr;
using valkyn::test::GameHarness;

std::vector<fs::path> Damaged(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("player.valkyn.damaged-", 0) == 0) found.push_back(e.path());
    return found;
}

// The notice is found under the overlay: hidden objects are not found by name.
game::SaveNotice* Notice() {
    engine::GameObject* canvas = engine::GameObject::Find("GameCanvas");
    engine::Transform* at = canvas ? canvas->transform().Find("SaveNotice") : nullptr;
    return at ? at->gameObject()->GetComponent<game::SaveNotice>() : nullptr;
}

std::string NoticeText() {
    engine::GameObject* text = engine::GameObject::Find("SaveNoticeText");
    return text ? text->GetComponent<engine::Text>()->text : "";
}

PlayerSave Lesson() {
    PlayerSave save = GameHarness::FreshRun(static_cast<int32_t>(game::TutorialType::Leaping));
    save.Started = true;
    return save;
}

TEST(DamagedRun, TheNoticeNamesWhereTheFileWentAndClosesOnOk) {
    GameHarness h;
    const fs::path dir = engine::Device::DataFolder();
    engine::WriteFileAtomic(dir / PlayerSave::FILE_NAME, game::SaveFormat::Encode(Lesson()));
    h.StartLevel(std::nullopt);
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    const std::vector<fs::path> damaged = Damaged(dir);
    ASSERT_EQ(damaged.size(), 1u);
    ASSERT_NE(Notice(), nullptr);
    EXPECT_TRUE(Notice()->gameObject()->activeSelf());
    EXPECT_THAT(NoticeText(), HasSubstr(damaged[0].string()));
    EXPECT_THAT(NoticeText(), HasSubstr("lesson"));

    h.ClickButton("SaveNoticeOkBtn");
    h.Step(3);
    EXPECT_FALSE(Notice()->gameObject()->activeSelf());
    EXPECT_EQ(h.Gm()->State, GameState::PlayerTurn);

    // The news was given once: the next level's scene does not repeat it.
    h.StartLevel(SaveSystem::CurrentPlayerSave);
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    EXPECT_FALSE(Notice()->gameObject()->activeSelf());
}

TEST(DamagedRun, ALevelThatCannotBeBuiltSetsItsRunAsideAndStartsANewOne) {
    GameHarness h;
    const fs::path dir = engine::Device::DataFolder();
    SaveSystem::InitSaves();
    // Past the load's check, as a record made in memory is: the file holds the same run.
    SaveSystem::Save(Lesson());
    h.StartLevel(Lesson());
    ASSERT_TRUE(h.RunUntil(
        [&] { return h.Gm() && h.Gm()->State == GameState::PlayerTurn && game::MapManager::Initialized; }));
    EXPECT_EQ(h.Map()->Level, 1);
    ASSERT_NE(h.Hero(), nullptr);
    const std::vector<fs::path> damaged = Damaged(dir);
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(game::SaveSystem::ReadFile<PlayerSave>(damaged[0].string()), Lesson());
    EXPECT_THAT(NoticeText(), HasSubstr(damaged[0].string()));
    EXPECT_THAT(NoticeText(), HasSubstr("could not be built"));
    // The new run is the one on disk now.
    ASSERT_TRUE(SaveSystem::Load<PlayerSave>().has_value());
    EXPECT_EQ(SaveSystem::Load<PlayerSave>()->Level, 1);
}

TEST(DamagedRun, AFileHoldingAnotherRunIsNotSetAsideWhenALevelFails) {
    GameHarness h;
    const fs::path dir = engine::Device::DataFolder();
    SaveSystem::InitSaves();
    SaveSystem::Save(valkyn::test::RunSave());
    h.StartLevel(Lesson());
    ASSERT_TRUE(h.RunUntil(
        [&] { return h.Gm() && h.Gm()->State == GameState::PlayerTurn && game::MapManager::Initialized; }));
    EXPECT_TRUE(Damaged(dir).empty());
    EXPECT_EQ(h.Map()->Level, 1);
}

// A folder of the test's own.
class Folder : public valkyn::test::TempFolder {
public:
    Folder() : TempFolder("valkyn-tome") {}
};

// The hero carries the tome with one heart of three, at a level not played yet: a fresh level
// heals one heart, a board restored from the save was healed when it was built.
TEST(TomeHeal, OncePerLevelHoweverOftenTheAppIsReopened) {
    struct Case {
        const char* name;
        bool board;
        int heartsAtEveryLaunch;
    };
    for (const Case& c : {Case{"fresh level", false, 2}, Case{"restored board", true, 1}}) {
        SCOPED_TRACE(c.name);
        Folder folder;
        PlayerSave save = valkyn::test::RunSave();
        save.Level = 16;
        save.HoldingTome = true;
        save.MaxHealth = 3;
        save.CurrentHealth = 1;
        save.TurnsThisGame = 0;
        if (!c.board) save.HexInfos.reset();
        engine::WriteFileAtomic(folder.path() / PlayerSave::FILE_NAME, game::SaveFormat::Encode(save));
        for (int launch = 1; launch <= 3; ++launch) {
            tools::PlaySession session(1, folder.path());
            session.Begin();
            ASSERT_NE(game::Player::Instance.Get(), nullptr);
            EXPECT_EQ(game::Player::Instance->Health->CurrentHealth, c.heartsAtEveryLaunch)
                << "launch " << launch;
        }
    }
}

} // namespace
