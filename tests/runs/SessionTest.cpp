// Beginning a session is the whole reset: a game played after another in the same process is
// the game a fresh process would play, and every piece of game state goes back to its start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/board/MapManager.h"
#include "game/misc/Helpers.h"
#include "game/misc/Session.h"
#include "game/models/SaveSystem.h"
#include "game/progression/QuestHelper.h"
#include "game/turn/GameManager.h"
#include "game/ui/AudioManager.h"
#include "tools/PlayTool.h"

namespace {

namespace fs = std::filesystem;

struct Played {
    std::vector<nlohmann::ordered_json> turns;
    nlohmann::ordered_json outcome;
};

Played PlayOnce(uint64_t seed, const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    tools::PlaySession session(seed, folder);
    session.Begin();
    session.Run({{tools::PlayCommand::Kind::Auto, 40, ""}});
    return {session.TurnSnapshots(), session.Outcome()};
}

TEST(Session, AGameAfterAnotherInOneProcessIsTheSameGame) {
    const fs::path folder = fs::temp_directory_path() / ("valkyn-session-" + std::to_string(::getpid()));
    const Played first = PlayOnce(4, folder);
    ASSERT_GT(first.turns.size(), 10u);
    // Whatever the first game left behind, and more, is forgotten by the next.
    game::QuestHelper::Init(5);
    game::Helpers::Random().Range(0, 100);
    game::GameManager::PlayerTurnEvent.Subscribe([] { FAIL() << "a handler of the last game was called"; });
    const Played second = PlayOnce(4, folder);
    EXPECT_EQ(first.outcome, second.outcome);
    ASSERT_EQ(first.turns.size(), second.turns.size());
    for (size_t i = 0; i < first.turns.size(); ++i) ASSERT_EQ(first.turns[i], second.turns[i]) << "hero turn " << i;
    fs::remove_all(folder);
}

TEST(Session, EveryPieceOfStateStartsAgain) {
    game::Session::Begin();
    const uint64_t begun = game::Session::Count();
    game::SaveSystem::CurrentPlayerSave.emplace().Level = 9;
    game::SaveSystem::ScrambleKey = 3;
    game::SaveSystem::SyncWrites = false;
    game::QuestHelper::Init(3);
    game::QuestHelper::ComingFromQuestId = 2;
    game::MapManager::Initialized = true;
    game::AudioManager::LastPlayedAudio["hop"] = 1.0;
    const engine::EventToken stale = game::GameManager::ChangeStateEvent.Subscribe([] {});
    game::Helpers::SeedRandom(7);
    const int drawn = game::Helpers::Random().Range(0, 1000000);

    game::Session::Begin();
    EXPECT_EQ(game::Session::Count(), begun + 1);
    EXPECT_FALSE(game::SaveSystem::CurrentPlayerSave.has_value());
    EXPECT_EQ(static_cast<int>(game::SaveSystem::ScrambleKey), static_cast<int>(game::SaveSystem::DEFAULT_SCRAMBLE_KEY));
    EXPECT_TRUE(game::SaveSystem::SyncWrites);
    EXPECT_TRUE(game::QuestHelper::Quests.empty());
    EXPECT_EQ(game::QuestHelper::ComingFromQuestId, 0);
    EXPECT_FALSE(game::MapManager::Initialized);
    EXPECT_TRUE(game::AudioManager::LastPlayedAudio.empty());
    EXPECT_EQ(game::GameManager::ChangeStateEvent.SubscriberCount(), 0u);
    // Tokens of the last game never name a handler of this one.
    const engine::EventToken fresh = game::GameManager::ChangeStateEvent.Subscribe([] {});
    EXPECT_NE(fresh, stale);
    game::GameManager::ChangeStateEvent.Unsubscribe(stale);
    EXPECT_EQ(game::GameManager::ChangeStateEvent.SubscriberCount(), 1u);
    // The catalogue's generator starts from its seed again: the same quests as the first time.
    game::QuestHelper::Init(3);
    const std::vector<game::Quest> again = game::QuestHelper::Quests;
    game::Session::Begin();
    game::QuestHelper::Init(3);
    EXPECT_EQ(game::QuestHelper::Quests, again);
    // The shared generator, seeded the same, draws the same.
    game::Helpers::SeedRandom(7);
    EXPECT_EQ(game::Helpers::Random().Range(0, 1000000), drawn);

    const std::vector<std::string> inventory = game::Session::Inventory();
    for (const char* name : {"SaveSystem::CurrentPlayerSave", "QuestHelper::Quests", "Helpers::Random",
                             "MapManager::Hexes", "GameManager::Instance", "GameManager::PlayerTurnEvent",
                             "Common::RemoveViableEvent", "AudioManager::LastPlayedAudio"})
        EXPECT_NE(std::find(inventory.begin(), inventory.end(), name), inventory.end()) << name;
}

} // namespace
