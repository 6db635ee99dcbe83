// Every panel the game scene shows is passed by the bots and by `auto` as a player would: the
// rate prompt over a won level's panel, a quest stage won or lost, the last stage's panel, the
// notice of a damaged save. Each case held the run (or threw) before the panels said their ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/device/FileIO.h"
#include "engine/device/Preferences.h"
#include "game/board/MapManager.h"
#include "game/misc/RatingRequests.h"
#include "game/misc/Session.h"
#include "game/models/SaveFormat.h"
#include "game/models/SaveSystem.h"
#include "game/progression/QuestHelper.h"
#include "game/turn/GameManager.h"
#include "game/ui/RunPanel.h"
#include "tests/support/GameHarness.h"
#include "tests/support/TempFolder.h"
#include "tools/PlayTool.h"
#include "tools/SimRun.h"

namespace {

using game::GameState;
using game::HexInfoType;
using game::PlayerSave;
using valkyn::test::GameHarness;

// The hero one hop below the exit on an empty board.
PlayerSave NearTheExit(PlayerSave save) {
    save.Started = true;
    save.TurnsThisGame = 2;
    save.HexInfos = std::vector<game::HexInfo>{GameHarness::Record(HexInfoType::Player, GameHarness::CellAt(0, 16))};
    return save;
}

PlayerSave Level9() { return NearTheExit(GameHarness::FreshRun(9)); }

// The first quest of a small catalogue, made once: a second Init would go on drawing.
const game::Quest& FirstQuest() {
    static const game::Quest quest = [] {
        game::Session::Begin();
        game::QuestHelper::Init(4);
        return game::QuestHelper::Quests.front();
    }();
    return quest;
}

PlayerSave QuestStage(int stage) {
    PlayerSave save = NearTheExit(game::QuestHelper::CreateQuestSave(FirstQuest()));
    save.Quest.CurrentStage = stage;
    // A quest under way: its class bonus was given, and no rise is left to change a fall.
    save.AppliedClassAbilities = true;
    save.UsedRessurrection = true;
    return save;
}

PlayerSave LastQuestStage() { return QuestStage(FirstQuest().TotalLevels); }

// What a lesson's record left behind is set aside as damaged at start: the notice shows.
PlayerSave DamagedLesson() {
    PlayerSave save = GameHarness::FreshRun(static_cast<int32_t>(game::TutorialType::Leaping));
    save.Started = true;
    return save;
}

enum class Driver { Greedy, Random, Auto };

struct PanelCase {
    const char* name;
    std::function<PlayerSave()> save;
    Driver driver;
    // Brings the panel up once the run is under way (for auto), when the save alone does not.
    std::function<void()> then;
    // What shows the panel was met and passed.
    std::function<void(const nlohmann::ordered_json& outcome, const tools::SimResult& sim)> check;
};

class PanelPass : public ::testing::TestWithParam<PanelCase> {};

TEST_P(PanelPass, IsGotThroughAsAPlayerWould) {
    const PanelCase& c = GetParam();
    if (c.driver != Driver::Auto) {
        // The monkey seldom finds the exit at once: seeds are tried until one of its runs gets
        // there, and none of them may stall on the way.
        const int seeds = c.driver == Driver::Greedy ? 1 : 40;
        for (int seed = 1; seed <= seeds; ++seed) {
            valkyn::test::TempFolder folder("valkyn-panels");
            engine::WriteFileAtomic(folder.path() / PlayerSave::FILE_NAME, game::SaveFormat::Encode(c.save()));
            tools::SimSettings settings;
            settings.seed = static_cast<uint64_t>(seed) + 2;
            settings.check = true;
            settings.policy = c.driver == Driver::Greedy ? tools::SimPolicy::Greedy : tools::SimPolicy::Random;
            settings.maxTurns = c.driver == Driver::Greedy ? 6 : 60;
            tools::SimRun run(settings, folder.path());
            const tools::SimResult r = run.Play();
            EXPECT_NE(r.end, "stall") << r.detail;
            EXPECT_NE(r.end, "violation") << r.detail;
            EXPECT_NE(r.end, "crash") << r.detail;
            if (seed < seeds && r.level < 10 && c.driver == Driver::Random) continue;
            c.check({}, r);
            return;
        }
        return;
    }
    valkyn::test::TempFolder folder("valkyn-panels");
    engine::WriteFileAtomic(folder.path() / PlayerSave::FILE_NAME, game::SaveFormat::Encode(c.save()));
    tools::PlaySession session(3, folder.path());
    session.Begin();
    if (c.then) c.then();
    EXPECT_NO_THROW(session.Run({tools::PlayCommand{tools::PlayCommand::Kind::Auto, 4, {}}}));
    c.check(session.Outcome(), {});
}

int RatingRequestsMade() {
    return engine::Preferences::GetInt(game::RatingRequests::COUNT_KEY, 0);
}

bool QuestPanelShows() { return GameHarness::Showing("VictoryQuestMenu"); }

INSTANTIATE_TEST_SUITE_P(
    Panels, PanelPass,
    ::testing::Values(
        PanelCase{"RatePromptOverLevel9Won_Greedy", Level9, Driver::Greedy, nullptr,
                  [](const auto&, const tools::SimResult& r) {
                      EXPECT_GE(r.level, 10);
                      EXPECT_EQ(RatingRequestsMade(), 1) << "the prompt showed";
                      EXPECT_FALSE(GameHarness::Showing("RateMenu"));
                  }},
        PanelCase{"RatePromptOverLevel9Won_Random", Level9, Driver::Random, nullptr,
                  [](const auto&, const tools::SimResult& r) {
                      EXPECT_GE(r.level, 10) << r.end << " " << r.detail;
                      EXPECT_EQ(RatingRequestsMade(), 1) << "the prompt showed";
                  }},
        PanelCase{"RatePromptOverLevel9Won_Auto", Level9, Driver::Auto, nullptr,
                  [](const nlohmann::ordered_json& o, const auto&) {
                      EXPECT_GE(o["level"].get<int>(), 10);
                      EXPECT_EQ(RatingRequestsMade(), 1) << "the prompt showed";
                  }},
        PanelCase{"QuestStageWon_Auto", [] { return QuestStage(1); }, Driver::Auto, nullptr,
                  [](const auto&, const auto&) {
                      ASSERT_NE(game::MapManager::Instance.Get(), nullptr);
                      EXPECT_GE(game::MapManager::Instance->Quest.CurrentStage, 2);
                  }},
        PanelCase{"LastQuestStageWon_Auto", LastQuestStage, Driver::Auto, nullptr,
                  [](const nlohmann::ordered_json& o, const auto&) {
                      EXPECT_EQ(o["status"], "victory");
                      EXPECT_TRUE(QuestPanelShows()) << "auto stops where only the main menu leads on";
                  }},
        PanelCase{"LastQuestStageWon_Greedy", LastQuestStage, Driver::Greedy, nullptr,
                  [](const auto&, const tools::SimResult& r) {
                      EXPECT_EQ(r.end, "won");
                      EXPECT_NE(r.detail.find("VictoryQuestMenu"), std::string::npos) << r.detail;
                  }},
        PanelCase{"QuestStageLost_Auto", [] { return QuestStage(2); }, Driver::Auto,
                  [] {
                      // The hero falls: the quest's own defeat panel, "Try again" on it.
                      game::GameManager::Instance->UpdateState(GameState::Defeat);
                  },
                  [](const nlohmann::ordered_json& o, const auto&) {
                      EXPECT_GE(o["defeats"].get<int>(), 1);
                      ASSERT_NE(game::MapManager::Instance.Get(), nullptr);
                      EXPECT_TRUE(game::MapManager::Instance->IsQuest());
                      EXPECT_EQ(game::MapManager::Instance->Quest.CurrentStage, 1) << "the quest begins again";
                  }},
        PanelCase{"DamagedSaveNotice_Greedy", DamagedLesson, Driver::Greedy, nullptr,
                  [](const auto&, const tools::SimResult& r) {
                      EXPECT_GE(r.turnCycles, 1);
                      EXPECT_FALSE(GameHarness::Showing("SaveNotice")) << "the notice was closed";
                  }},
        PanelCase{"DamagedSaveNotice_Auto", DamagedLesson, Driver::Auto, nullptr,
                  [](const nlohmann::ordered_json& o, const auto&) {
                      EXPECT_GE(o["turns"].get<int>(), 1);
                      EXPECT_FALSE(GameHarness::Showing("SaveNotice")) << "the notice was closed";
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
