// The window game's replay: a run played with frames of uneven length, as a window's are, and
// stopped and resumed from its files on the way, leaves a run.replay that plays again exactly.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/device/Device.h"
#include "engine/ui/RectTransform.h"
#include "game/board/Hex.h"
#include "game/misc/Session.h"
#include "game/board/MapManager.h"
#include "game/models/PlayerSave.h"
#include "game/models/SaveSystem.h"
#include "game/scenes/GameScene.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/ui/AudioManager.h"
#include "game/units/Player.h"
#include "tools/GreedyPlan.h"
#include "tools/Replay.h"
#include "tools/RunRecorder.h"
#include "tools/ScratchFolder.h"
#include "tools/SimRun.h"

namespace {

using game::GameManager;
using game::GameState;

// One launch of the game: plays until the given number of hero turns were recorded in all.
class Launch {
public:
    // The data folder is set before InitSaves runs, and the recorder exists before the scene is
    // asked for. A second Launch on the same folder therefore starts from whatever the first one
    // left there, which is how these tests stop and resume a run.
    explicit Launch(const std::filesystem::path& folder, uint64_t seed = 77) {
        game::Session::Begin();
        _engine = std::make_unique<engine::Engine>();
        engine::Device::SetDataFolder(folder);
        game::SaveSystem::SyncWrites = false;
        game::SaveSystem::InitSaves();
        game::GameScene::Register();
        _recorder = std::make_unique<tools::RunRecorder>(folder, seed);
        engine::SceneManager::Load(game::GameScene::NAME);
    }
    // Both objects are reset by hand so that they are gone before Session::Begin runs; left to the
    // members' own destruction, they would go only after it.
    ~Launch() {
        _recorder.reset();
        _engine.reset();
        game::Session::Begin();
    }

    // Returns false when the run ended first. With abilities the hero plays the greedy bot's
    // whole choice: the ability's button first, then its cell.
    bool PlayUntilTurns(size_t turns, const std::filesystem::path& replay, bool abilities = false) {
        static const float STEPS[] = {1.0f / 60.0f, 1.0f / 30.0f, 1.0f / 45.0f, 1.0f / 20.0f};
        std::vector<int> recent;
        int64_t waitUntil = -1;
        for (int64_t frame = 0; frame < 40000; ++frame) {
            const GameManager* gm = GameManager::Instance.Get();
            if (gm && frame >= waitUntil && !engine::SceneManager::HasPendingLoad()) {
                if (gm->State == GameState::Defeat || gm->State == GameState::EndGame) return false;
                if (gm->State == GameState::PlayerTurn && game::MapManager::Initialized) {
                    const size_t recorded = tools::ReadReplay(replay).turns.size();
                    if (recorded >= turns) return true;
                    // With abilities: a few turns past the first one used are enough.
                    if (abilities && abilitiesUsed > 0 && recorded >= turnOfFirstAbility + 3) return true;
                    if (abilities && !armed) {
                        const tools::GreedyChoice choice = tools::ChooseGreedyAction(recent);
                        const game::Player* hero = game::Player::Instance.Get();
                        if (!choice.button.empty() && hero && hero->Mode != choice.mode) {
                            if (engine::GameObject* button = engine::GameObject::Find(choice.button)) {
                                Tap(button->GetComponent<engine::RectTransform>()->ScreenCenter());
                                if (abilitiesUsed++ == 0) turnOfFirstAbility = recorded;
                                armed = choice.cell != 0;
                                waitUntil = frame + 20;
                                _engine->Frame(STEPS[frame % 4]);
                                _recorder->AfterFrame();
                                continue;
                            }
                        }
                    }
                    const int cell = armed ? tools::ChooseGreedyInMode(recent).cell : tools::ChooseGreedyCell(recent);
                    armed = false;
                    recent.push_back(cell);
                    for (game::Hex* h : game::MapManager::Hexes)
                        if (h->HexId == cell) Tap(engine::Camera::main()->WorldToScreenPoint(h->transform().position()));
                    waitUntil = frame + 40;
                } else if (game::GameMenu::AwaitsSkillChoice()) {
                    if (engine::GameObject* button = engine::GameObject::Find(tools::ChooseAtSkillScreen())) {
                        Tap(button->GetComponent<engine::RectTransform>()->ScreenCenter());
                        waitUntil = frame + 40;
                    }
                } else if (gm->State == GameState::Victory) {
                    if (engine::GameObject* button = engine::GameObject::Find("NextLevelBtn")) {
                        Tap(button->GetComponent<engine::RectTransform>()->ScreenCenter());
                        waitUntil = frame + 400;
                    }
                }
            }
            _engine->Frame(STEPS[frame % 4]);
            _recorder->AfterFrame();
        }
        return false;
    }

private:
    void Tap(engine::Vec2 p) {
        // Press and release are queued as two input frames, not as two events of one.
        _engine->headlessInput().QueueFrame({engine::InputEvent{engine::InputEvent::Type::PointerDown, p}});
        _engine->headlessInput().QueueFrame({engine::InputEvent{engine::InputEvent::Type::PointerUp, p}});
    }

public:
    int abilitiesUsed = 0;

private:
    bool armed = false;
    size_t turnOfFirstAbility = 0;
    std::unique_ptr<engine::Engine> _engine;
    std::unique_ptr<tools::RunRecorder> _recorder;
};

TEST(RunRecorder, TheWindowGamesRunReplaysAcrossARestart) {
    tools::ScratchFolder folder("valkyn-recorder-test");
    const auto replay = folder.path() / tools::RunRecorder::FILE_NAME;
    {
        Launch first(folder.path());
        ASSERT_TRUE(first.PlayUntilTurns(8, replay));
    }
    {
        // A later launch has another seed for new runs; the resumed run keeps its own.
        Launch second(folder.path(), 99);
        // The result is not checked, because the run may well end before turn 24; the file's
        // length is checked below instead.
        second.PlayUntilTurns(24, replay);
    }
    const tools::ReplayFile file = tools::ReadReplay(replay);
    ASSERT_GE(file.turns.size(), 12u);
    // 77 is the default seed of the first launch. A 99 here would mean the second launch had begun
    // a run of its own.
    EXPECT_EQ(file.settings.seed, 77u);
    const tools::ReplayOutcome outcome = tools::PlayReplay(file);
    EXPECT_TRUE(outcome.matched) << outcome.diff;
    // Guards against a match that compared only part of the recorded turns.
    EXPECT_EQ(outcome.turnsCompared, static_cast<int>(file.turns.size()));
}

// A run in which the hero leaps, bashes and throws: every ability button pressed is in the
// replay, and the run replays exactly.
TEST(RunRecorder, TheAbilityButtonsAreRecorded) {
    tools::ScratchFolder folder("valkyn-recorder-test");
    const auto replay = folder.path() / tools::RunRecorder::FILE_NAME;
    int used = 0;
    {
        Launch game(folder.path(), 5);
        ASSERT_TRUE(game.PlayUntilTurns(60, replay, true)) << "the run ended first";
        used = game.abilitiesUsed;
    }
    ASSERT_GT(used, 0) << "the run never used an ability";
    const tools::ReplayFile file = tools::ReadReplay(replay);
    // Every press of an ability's button is in the file, at its turn.
    int pressed = 0;
    for (const tools::SimInput& input : file.inputs)
        for (const char* name : {"LeapButton", "BashButton", "SpearButton", "JudgmentBtn", "ClassAbilityBtn", "FollowBtn", "RecallBtn"})
            pressed += input.kind == tools::SimInput::Kind::Button && input.name == name;
    EXPECT_EQ(pressed, used);
    const tools::ReplayOutcome outcome = tools::PlayReplay(file);
    EXPECT_TRUE(outcome.matched) << outcome.diff;
    EXPECT_EQ(outcome.turnsCompared, static_cast<int>(file.turns.size()));
}

TEST(RunRecorder, ANewRunStartsANewFile) {
    tools::ScratchFolder folder("valkyn-recorder-test");
    const auto replay = folder.path() / tools::RunRecorder::FILE_NAME;
    {
        Launch first(folder.path());
        ASSERT_TRUE(first.PlayUntilTurns(3, replay));
    }
    // The run save is gone (the run was lost or left): the old replay is not continued.
    game::SaveSystem::Delete<game::PlayerSave>();
    {
        Launch second(folder.path(), 78);
        ASSERT_TRUE(second.PlayUntilTurns(1, replay));
    }
    const tools::ReplayFile file = tools::ReadReplay(replay);
    // Had the old file been continued, its three or more turns would still be here.
    EXPECT_EQ(file.turns.size(), 1u);
    EXPECT_EQ(file.settings.seed, 78u);
    EXPECT_TRUE(file.inputs.empty());
}

} // namespace
