// A quest goes on stage by stage without rewards and pays once, when its last stage is won.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "game/board/Hex.h"
#include "game/misc/Session.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/models/SaveSystem.h"
#include "game/progression/QuestHelper.h"
#include "game/turn/GameManager.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "game/scenes/OutcomePresenter.h"
#include "tests/support/GameHarness.h"

namespace {

using game::GameState;
using game::HexInfo;
using game::HexInfoType;
using game::PlayerSave;
using game::QuestHelper;
using game::SaveSystem;
using valkyn::test::GameHarness;

// Plays quest stages through the harness and checks what a victory writes to the run save and the
// general save. AtStage builds a run at a chosen stage, PlayTurn wins it, and the saves are then
// read back from disk. A middle stage must hand over to the next one with no coins, while the last
// one pays, records the quest and removes the run save. The catalogue is static state shared with
// the game, so it must be built again after each harness is made. The last test starts many stages
// under different seeds and looks for monsters sharing a cell.
class QuestOutcome : public ::testing::Test {
protected:
    // The catalogue of a fresh game; a harness begins its own game, so tests make it again
    // after their harness (the same quests: the catalogue is seeded).
    void SetUp() override { Catalogue(); }
    static void Catalogue() {
        // Two quests are the least the tests need: the first and the newest must differ, and the
        // first needs a successor for the next-quest case.
        QuestHelper::Init(4);
        ASSERT_GE(QuestHelper::Quests.size(), 2u);
    }

    // The quest's stage in progress, the hero one hop below the exit.
    static PlayerSave AtStage(const game::Quest& quest, int stage) {
        // The save starts as the quest's own and is then moved to the wanted stage. Its board
        // lists the hero alone, so no monster is placed that could interfere with the winning
        // move.
        PlayerSave save = QuestHelper::CreateQuestSave(quest);
        save.Quest.CurrentStage = stage;
        save.Started = true;
        // A count other than zero, so that a save written at victory with 0 shows a real reset.
        save.TurnsThisGame = 2;
        HexInfo hero;
        hero.HexInfoType = HexInfoType::Player;
        hero.HexId = GameHarness::CellAt(0, 16);
        save.HexInfos = std::vector<HexInfo>{hero};
        return save;
    }

    static const game::Quest& Newest() {
        // Dereferencing the result needs a catalogue that isn't empty. The reference points into
        // Quests and ends when the catalogue is rebuilt, so callers copy the quest.
        return *std::max_element(QuestHelper::Quests.begin(), QuestHelper::Quests.end(),
                                 [](const game::Quest& a, const game::Quest& b) { return a.Id < b.Id; });
    }
};

TEST_F(QuestOutcome, AStageLeadsToTheNextWithoutReward) {
    // A copy, because the harness and Catalogue() below replace the vector this quest comes from.
    const game::Quest quest = QuestHelper::Quests.front();
    // With a single stage, stage 1 would also be the last and would pay.
    ASSERT_GT(quest.TotalLevels, 1);
    GameHarness h;
    Catalogue();
    h.StartLevel(AtStage(quest, 1));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    // Emptied so that full mana in the save can only come from a refill at victory.
    h.Hero()->Mana->CurrentMana = 0;
    const int gold = SaveSystem::CurrentGeneralSave->GoldCoins;
    // Get() turns null once this manager is destroyed, which is how the test notices that the
    // scene was replaced.
    engine::Ref<game::GameManager> before = h.Gm();
    ASSERT_TRUE(h.PlayTurn(75));
    ASSERT_EQ(h.Gm()->State, GameState::Victory);
    EXPECT_EQ(h.Gm()->Counters.TotalStars, 0);
    const auto save = SaveSystem::Load<PlayerSave>();
    ASSERT_TRUE(save);
    EXPECT_EQ(save->Quest.CurrentStage, 2);
    EXPECT_FALSE(save->HexInfos.has_value());
    EXPECT_EQ(save->CurrentMana, save->MaxMana);
    EXPECT_EQ(save->TurnsThisGame, 0);
    // The scene loads the next stage by itself.
    ASSERT_TRUE(h.RunUntil([&] { return !before.Get(); }, 200));
    // Checked only after the old manager is gone, otherwise the finished stage's map could satisfy
    // the condition.
    ASSERT_TRUE(h.RunUntil([&h] { return h.Map() && game::MapManager::Initialized; }, 10));
    EXPECT_EQ(h.Map()->Quest.CurrentStage, 2);
    EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, gold);
}

TEST_F(QuestOutcome, TheLastStagePaysOnceAndTheDailyQuestRaisesTheStreak) {
    for (bool daily : {false, true}) {
        SCOPED_TRACE(daily ? "daily quest" : "older quest");
        const game::Quest quest = daily ? Newest() : QuestHelper::Quests.front();
        GameHarness h;
        Catalogue();
        SaveSystem::InitSaves();
        // Starting from 2 tells the outcomes apart: the daily quest must give 3, the older one
        // must leave 2.
        SaveSystem::CurrentGeneralSave->DailyQuestStreak = 2;
        std::vector<std::pair<std::string, std::vector<int32_t>>> reports;
        // The hook holds reports by reference, so it is cleared below before that vector goes out
        // of scope.
        SaveSystem::ReportGeneral = [&](const std::string& kind, const std::vector<int32_t>& levels, bool, int32_t) {
            reports.emplace_back(kind, levels);
        };
        const int gold = SaveSystem::CurrentGeneralSave->GoldCoins;
        h.StartLevel(AtStage(quest, quest.TotalLevels));
        ASSERT_TRUE(h.PlayTurn(75));
        ASSERT_EQ(h.Gm()->State, GameState::Victory);
        EXPECT_TRUE(h.Outcome()->VictoryQuestMenu->activeSelf());
        // Three coins for each stage, paid together: a quest of 4 stages adds 12.
        EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, gold + 3 * quest.TotalLevels);
        const auto general = SaveSystem::Load<game::GeneralSave>();
        ASSERT_TRUE(general && general->CompletedQuests);
        EXPECT_EQ(std::count(general->CompletedQuests->begin(), general->CompletedQuests->end(), quest.Id), 1);
        EXPECT_EQ(general->DailyQuestStreak, daily ? 3 : 2);
        EXPECT_EQ(general->LastDailyId, daily ? quest.Id : 0);
        // The newest quest has no successor to go on to, so its button is disabled.
        EXPECT_EQ(h.Outcome()->NextQuestBtn->interactable, !daily);
        SaveSystem::ReportGeneral = nullptr;
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.front(), (std::pair<std::string, std::vector<int32_t>>{"quest", {quest.Id}}));
        // Winning the daily quest sends a second report after the "quest" one; only their number
        // is checked here.
        EXPECT_EQ(reports.size(), daily ? 2u : 1u);
        EXPECT_FALSE(SaveSystem::Load<PlayerSave>().has_value());
        // Nothing reloads: the panel waits for the player.
        h.RunFor(2.5f);
        EXPECT_NE(h.Gm(), nullptr);
    }
}

TEST_F(QuestOutcome, RestartAndNextQuestStartAFreshRecord) {
    const game::Quest quest = QuestHelper::Quests.front();
    for (bool next : {false, true}) {
        SCOPED_TRACE(next ? "next quest" : "restart");
        GameHarness h;
        Catalogue();
        h.StartLevel(AtStage(quest, 1));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        engine::Ref<game::GameManager> before = h.Gm();
        if (next) {
            h.Gm()->NextQuest();
        } else {
            h.Gm()->RestartQuest();
        }
        ASSERT_TRUE(h.RunUntil([&] { return !before.Get(); }, 200));
        ASSERT_TRUE(h.RunUntil([&h] { return h.Map() && game::MapManager::Initialized; }, 10));
        // Ids are consecutive, so the next quest is the first one's id plus 1, while a restart
        // keeps the id.
        EXPECT_EQ(h.Map()->Quest.Id, quest.Id + (next ? 1 : 0));
        EXPECT_EQ(h.Map()->Quest.CurrentStage, 1);
        EXPECT_EQ(h.Gm()->Counters.TotalTurns, 0);
    }
}

TEST_F(QuestOutcome, AQuestIsPlayedThroughEveryStageFromItsRunSave) {
    const game::Quest quest = QuestHelper::Quests.front();
    ASSERT_GE(quest.TotalLevels, 2);
    GameHarness h;
    Catalogue();
    SaveSystem::InitSaves();
    const int gold = SaveSystem::CurrentGeneralSave->GoldCoins;
    // Only the first stage is started by the test; the later ones must be loaded by the scene
    // itself.
    h.StartLevel(QuestHelper::CreateQuestSave(quest));
    for (int stage = 1; stage <= quest.TotalLevels; ++stage) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        // The map and manager can be null while scenes change, so both are tested before the state
        // is read.
        ASSERT_TRUE(h.RunUntil([&h] { return h.Map() && game::MapManager::Initialized && h.Gm() &&
                                             h.Gm()->State == GameState::PlayerTurn; }, 300));
        ASSERT_EQ(h.Map()->Quest.CurrentStage, stage);
        EXPECT_EQ(h.Hero()->CurrentHex->HexId, 5);
        ASSERT_TRUE(quest.Enemies.has_value());
        // Stages count from 1 and the enemy lists from 0, so stage 1 is compared with entry 0.
        EXPECT_EQ(h.LivingMonsters().size(), (*quest.Enemies)[static_cast<size_t>(stage - 1)].size());
        // The stage's monsters fall at once; after one hop the hero walks freely to the exit.
        for (game::BaseEnemy* m : h.LivingMonsters()) m->GetHit(true, true, false);
        h.Step(2);
        game::Hex* step = nullptr;
        // The hero's own cell is skipped in case it is listed among its neighbours. The last
        // walkable neighbour wins, and step stays null if there is none.
        for (game::Hex* n : h.Hero()->CurrentHex->Neighbors)
            if (n != h.Hero()->CurrentHex && n->Walkable) step = n;
        ASSERT_NE(step, nullptr);
        ASSERT_TRUE(h.PlayTurn(step->HexId));
        ASSERT_EQ(h.Hero()->Mode, game::PlayerMode::FreeWalk);
        engine::Ref<game::GameManager> before = h.Gm();
        ASSERT_TRUE(h.PlayTurn(75));
        ASSERT_EQ(h.Gm()->State, GameState::Victory);
        // The last stage is left out because no scene follows it and the wait for a new manager
        // would run out.
        if (stage < quest.TotalLevels) {
            // The next stage comes from the run save written at this victory.
            const auto save = SaveSystem::Load<PlayerSave>();
            ASSERT_TRUE(save);
            EXPECT_EQ(save->Quest.CurrentStage, stage + 1);
            EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, gold);
            ASSERT_TRUE(h.RunUntil([&] { return !before.Get(); }, 200));
        }
    }
    EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, gold + 3 * quest.TotalLevels);
    EXPECT_FALSE(SaveSystem::Load<PlayerSave>().has_value());
}

} // namespace

namespace {

// A quest stage puts its monsters on their listed cells; a Minotaur with no grass path to the
// hero moves to a free cell first, which may be a cell a later monster of the list is meant
// for: that one then takes a free cell too, and no two units ever share one.
TEST(QuestStageBoard, NoTwoMonstersShareACellWhateverTheSeed) {
    int built = 0;
    std::vector<std::string> shared;
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        GameHarness h;
        QuestHelper::Init(31);
        // The loops run over a copy, so they stay valid whatever starting a level does to the
        // shared catalogue.
        const std::vector<game::Quest> quests = QuestHelper::Quests;
        for (const game::Quest& quest : quests) {
            for (int stage = 1; stage <= quest.TotalLevels; ++stage) {
                PlayerSave save = QuestHelper::CreateQuestSave(quest);
                save.Quest.CurrentStage = stage;
                // Seed, quest and stage all enter the level's seed: seed 2, quest 7, stage 3 gives
                // 2000 + 70 + 3 = 2073.
                h.StartLevel(save, seed * 1000 + static_cast<uint64_t>(quest.Id) * 10 + static_cast<uint64_t>(stage));
                ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
                ++built;
                // Counts monsters by cell id. A clash is noted when the count reaches exactly 2,
                // so a third monster there adds no second entry.
                std::map<int, int> onCell;
                for (const game::BaseEnemy* monster : h.LivingMonsters())
                    if (monster->CurrentHex && ++onCell[monster->CurrentHex->HexId] == 2)
                        shared.push_back("quest " + std::to_string(quest.Id) + " stage " + std::to_string(stage) + " seed " +
                                         std::to_string(seed) + ": cell " + std::to_string(monster->CurrentHex->HexId));
                // Puts the full catalogue back before the next stage starts.
                QuestHelper::Quests = quests;
            }
        }
    }
    // Guards against loops that pass by building almost nothing: over three seeds this needs more
    // than 50 stages per seed on average.
    EXPECT_GT(built, 150);
    // Clashes are gathered and printed together, so one failing run names every quest, stage, seed
    // and cell concerned.
    EXPECT_TRUE(shared.empty()) << ::testing::PrintToString(shared);
}

} // namespace
