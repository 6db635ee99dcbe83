// The defeat clip in the game scene: one recording per turn cycle through the real turn, the
// last three played in a loop on the defeat panel 1.5 s into its fade, and the share button's
// way through export and upload.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/board/Hex.h"
#include "game/models/SaveSystem.h"
#include "game/online/GifHandler.h"
#include "game/progression/QuestHelper.h"
#include "game/scenes/OutcomePresenter.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/units/Health.h"
#include "game/units/ClassAbilities.h"
#include "game/units/Player.h"
#include "tests/defeatclip/ClipSupport.h"
#include "tests/support/GameHarness.h"

namespace {

using game::GameState;
using game::GifHandler;
using game::GifState;
using valkyn::test::DrawnFrames;
using valkyn::test::GameHarness;
using Frames = std::vector<std::shared_ptr<const engine::PackedFrame>>;

std::string TextOf(const char* name) {
    engine::GameObject* obj = engine::GameObject::Find(name);
    auto* text = obj ? obj->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "<no text " + std::string(name) + ">";
}

bool Shows(const char* name) { return GameHarness::Showing(name); }

class DefeatClip : public ::testing::Test {
protected:
    void SetUp() override {
        valkyn::test::GameSetup setup;
        // A minotaur far up the board, the hero with hearts to spare.
        setup.monsters = {{game::EnemyType::Minotaur, GameHarness::CellAt(0, 16)}};
        setup.hearts = setup.totalHearts = 9;
        h.Start(setup);
        ASSERT_TRUE(Until([&] { return h.Gm()->State == GameState::PlayerTurn; }));
        gif = GifHandler::Instance.Get();
        ASSERT_TRUE(gif);
        ASSERT_EQ(gif->Recorder, &drawn.recorder);
        const auto [c, r] = GameHarness::ColumnRowOf(5);
        cells = {5, GameHarness::CellAt(c, r + 2)};
    }

    bool Until(const std::function<bool()>& done, int frames = 900) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            drawn.Frame(h);
        }
        ADD_FAILURE() << "not reached: " << h.DescribeState();
        return false;
    }
    // One hero action and the monsters' answer, drawn frame by frame; with `fall` the hero loses
    // his last heart during his action.
    void Cycle(bool fall = false) {
        const size_t before = h.States().size();
        const int to = h.Hero()->CurrentHex->HexId == cells[0] ? cells[1] : cells[0];
        h.TapCell(to);
        ASSERT_TRUE(Until([&] {
            for (size_t i = before; i < h.States().size(); ++i)
                if (h.States()[i].first == GameState::PlayerExecute) return true;
            return false;
        }));
        if (fall) {
            h.Hero()->Health->CurrentHealth = 0;
            ASSERT_TRUE(Until([&] { return h.Gm()->State == GameState::Defeat; }));
            return;
        }
        ASSERT_TRUE(Until([&] { return h.Gm()->State == GameState::PlayerTurn && h.States().size() > before + 2; }));
    }
    // Runs the defeat panel until the clip plays.
    void UntilTheClipPlays() {
        ASSERT_TRUE(Until([&] { return gif->Clip() != nullptr || Shows("GeneratingDeathText") == false; }, 400));
    }
    bool Exported() {
        return Until([&] { return gif->State() != GifState::Exporting; }, 3000);
    }

    DrawnFrames drawn;
    GameHarness h;
    GifHandler* gif = nullptr;
    std::vector<int> cells;
};

TEST_F(DefeatClip, EachTurnCycleIsOneRecordingFromTheActionToTheNextHeroTurn) {
    EXPECT_FALSE(drawn.recorder.IsRecording()) << "nothing records while the hero decides";
    Cycle();
    ASSERT_EQ(gif->Clips().size(), 1u);
    EXPECT_FALSE(drawn.recorder.IsRecording());
    // Every frame the recorder took in the cycle (a loaded machine may skip some).
    const size_t frames = gif->Clips()[0]->Frames.size();
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(static_cast<int>(frames), drawn.recorder.CapturedFrames());
    EXPECT_EQ(gif->Frames().size(), frames);
    // Waiting at the hero turn adds nothing.
    drawn.Frames(h, 120);
    EXPECT_EQ(gif->Frames().size(), frames);
}

TEST_F(DefeatClip, ADefeatInTheFirstCyclePlaysThatCycleOnly) {
    Cycle(true);
    UntilTheClipPlays();
    ASSERT_TRUE(gif->Clip());
    ASSERT_EQ(gif->Clips().size(), 1u);
    EXPECT_EQ(gif->Clip()->Frames, gif->Clips()[0]->Frames);
    EXPECT_GT(gif->Clip()->Frames.size(), 0u);
}

TEST_F(DefeatClip, AfterFiveCyclesADefeatInTheSixthPlaysTheFourthFifthAndSixth) {
    std::vector<std::shared_ptr<engine::RecordedClip>> cycles;
    std::vector<Frames> frames;
    for (int i = 0; i < 5; ++i) {
        Cycle();
        cycles.push_back(gif->Clips().back());
        frames.push_back(cycles.back()->Frames);
        EXPECT_LE(gif->Clips().size(), 3u);
    }
    Cycle(true);
    UntilTheClipPlays();
    ASSERT_TRUE(gif->Clip());
    cycles.push_back(gif->Clips().back());
    frames.push_back(cycles.back()->Frames);
    Frames expected;
    for (int i = 3; i < 6; ++i) expected.insert(expected.end(), frames[static_cast<size_t>(i)].begin(), frames[static_cast<size_t>(i)].end());
    EXPECT_EQ(gif->Clip()->Frames, expected);
    EXPECT_EQ(gif->Frames(), expected);
    // The dropped ones are disposed; the kept ones are not.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cycles[static_cast<size_t>(i)]->Disposed(), i < 3) << "cycle " << i + 1;
}

TEST_F(DefeatClip, TheClipLoopsInThePanelFromOneAndAHalfSecondsIntoItsFade) {
    Cycle();
    Cycle(true);
    // The panel appears, starts fading in after half a second; the clip 1.5 s later.
    ASSERT_TRUE(Until([&] { return Shows("DefeatMenu"); }, 300));
    const double start = engine::Time::time;
    ASSERT_TRUE(Until([&] { return engine::Time::time - start >= 0.5 + 1.4; }));
    EXPECT_FALSE(gif->Clip());
    EXPECT_TRUE(Shows("GeneratingDeathText"));
    EXPECT_EQ(TextOf("GeneratingDeathText"), "Generating clip...");
    ASSERT_TRUE(Until([&] { return gif->Clip() != nullptr; }, 30));
    EXPECT_FALSE(Shows("GeneratingDeathText"));
    ASSERT_TRUE(Shows("ClipPlayer"));
    auto* player = engine::GameObject::Find("ClipPlayer")->GetComponent<game::ClipPlayer>();
    EXPECT_TRUE(engine::GameObject::Find("ShareDeathBtn")->GetComponent<engine::Button>()->interactable);
    // The frames on show come from the clip, drawn through a texture of the renderer.
    auto* screen = engine::GameObject::Find("ClipPlayer")->GetComponent<engine::Image>();
    ASSERT_TRUE(screen->sprite);
    EXPECT_TRUE(screen->sprite->texture);
    const size_t length = gif->Clip()->Frames.size();
    // Twice the clip's length at 60 frames a second: it has started over at least once.
    drawn.Frames(h, static_cast<int>(length * 4 * 2 + 8));
    EXPECT_GE(player->Loops(), 1);
    EXPECT_GE(player->ShownFrame(), 1u);
    EXPECT_LE(player->ShownFrame(), length);
    // A tap enlarges it threefold and a second brings it back.
    h.ClickButton("ClipPlayer");
    drawn.Frames(h, 40);
    EXPECT_TRUE(gif->Expanded());
    EXPECT_NEAR(player->transform().localScale().x, 3.0f, 0.01f);
    h.ClickButton("ClipPlayer");
    drawn.Frames(h, 40);
    EXPECT_FALSE(gif->Expanded());
    EXPECT_NEAR(player->transform().localScale().x, 1.0f, 0.01f);
    // The panel's buttons work as before.
    engine::Ref<game::GameManager> before = h.Gm();
    h.ClickButton("TryAgainBtn");
    ASSERT_TRUE(Until([&] { return !before.Get(); }, 300));
}

TEST_F(DefeatClip, WithoutFramesThePanelSaysSoAndOffersNoShare) {
    // A run that draws nothing (the bots' runs) has clips without frames.
    gif->Recorder = nullptr;
    Cycle(true);
    drawn.Frames(h, 30 + 60 * 2);
    EXPECT_FALSE(gif->Clip());
    EXPECT_TRUE(Shows("GeneratingDeathText"));
    EXPECT_EQ(TextOf("GeneratingDeathText"), "Failed generating clip");
    EXPECT_FALSE(Shows("ClipPlayer"));
    EXPECT_FALSE(engine::GameObject::Find("ShareDeathBtn")->GetComponent<engine::Button>()->interactable);
}

class SharedDefeatClip : public DefeatClip {
protected:
    void SetUp() override {
        DefeatClip::SetUp();
        if (HasFatalFailure()) return;
        Cycle();
        Cycle(true);
        ASSERT_TRUE(Until([&] { return gif->Clip() != nullptr; }, 400));
    }
};

TEST_F(SharedDefeatClip, ShareWhileExportingStartsNoSecondExport) {
    h.ClickButton("ShareDeathBtn");
    drawn.Frames(h, 2);
    EXPECT_EQ(gif->State(), GifState::Exporting);
    EXPECT_EQ(TextOf("ActivityText"), "Exporting Gif...");
    EXPECT_TRUE(Shows("CancelShareBtn"));
    gif->ShareDeathClick();
    gif->ShareDeathClick();
    EXPECT_EQ(gif->State(), GifState::Exporting);
    EXPECT_EQ(gif->ExportsStarted(), 1);
    ASSERT_TRUE(Exported());
    EXPECT_EQ(gif->ExportsStarted(), 1);
    EXPECT_TRUE(gif->Exported());
    EXPECT_EQ(gif->ExportedPath().filename(), "valkyn-death.gif");
    const auto decoded = valkyn::test::DecodeWithGiflib(gif->ExportedPath());
    EXPECT_EQ(decoded.frames, static_cast<int>(gif->Clip()->Frames.size()));
    EXPECT_EQ(decoded.width, 270);
    EXPECT_EQ(decoded.height, 480);
    EXPECT_EQ(decoded.loops, 0);
}

TEST_F(SharedDefeatClip, CanceledHoldsTheUploadUntilTheNextTap) {
    gif->ShareDeathClick();
    ASSERT_TRUE(Shows("CancelShareBtn"));
    h.ClickButton("CancelShareBtn");
    drawn.Frames(h, 2);
    EXPECT_TRUE(gif->Canceled);
    ASSERT_TRUE(Exported());
    EXPECT_EQ(gif->State(), GifState::FinishedExporting);
    EXPECT_EQ(TextOf("ActivityTextProgress"), "DONE!");
    drawn.Frames(h, 60);
    EXPECT_EQ(gif->State(), GifState::FinishedExporting);
    EXPECT_EQ(gif->UploadsStarted(), 0);
    gif->ShareDeathClick();
    EXPECT_FALSE(gif->Canceled);
    EXPECT_EQ(gif->State(), GifState::Uploading);
    EXPECT_EQ(gif->UploadsStarted(), 1);
    EXPECT_EQ(TextOf("ActivityText"), "Uploading Gif...");
    EXPECT_EQ(TextOf("GeneratingDeathText"), "Share complete");
    EXPECT_FALSE(Shows("ClipPlayer"));
    EXPECT_EQ(gif->ExportsStarted(), 1);
}

TEST_F(SharedDefeatClip, AFailedUploadIsRetriedWithoutANewExport) {
    // No clip hosting account is set: the upload fails.
    gif->ShareDeathClick();
    ASSERT_TRUE(Until([&] { return gif->State() == GifState::Failed; }, 3000));
    EXPECT_EQ(TextOf("ActivityTextProgress"), "Failed uploading gif :(");
    EXPECT_EQ(gif->UploadsStarted(), 1);
    EXPECT_TRUE(gif->Exported());
    EXPECT_FALSE(gif->Uploaded());
    gif->ShareDeathClick();
    EXPECT_EQ(gif->State(), GifState::Uploading);
    ASSERT_TRUE(Until([&] { return gif->State() == GifState::Failed; }, 600));
    EXPECT_EQ(gif->UploadsStarted(), 2);
    EXPECT_EQ(gif->ExportsStarted(), 1);
    // The panel's buttons still work.
    bool menu = false;
    engine::SceneManager::Register("MainMenu", [&menu] { menu = true; });
    h.ClickButton("DefeatMainMenuBtn");
    drawn.Frames(h, 3);
    EXPECT_TRUE(menu);
}

} // namespace

namespace {

// In a quest the quest's defeat panel plays the clip, with the share texts moved onto it.
TEST(QuestDefeatClip, PlaysOnTheQuestPanel) {
    valkyn::test::DrawnFrames drawn;
    GameHarness h;
    game::SaveSystem::InitSaves();
    game::QuestHelper::Init(3);
    ASSERT_FALSE(game::QuestHelper::Quests.empty());
    game::PlayerSave quest = game::QuestHelper::CreateQuestSave(game::QuestHelper::Quests.front());
    // No rise left: the fall ends the quest.
    quest.AppliedClassAbilities = true;
    quest.UsedRessurrection = true;
    h.StartLevel(quest);
    for (int i = 0; i < 600 && !(h.Gm() && h.Gm()->State == GameState::PlayerTurn); ++i) drawn.Frame(h);
    ASSERT_TRUE(h.Gm() && h.Gm()->State == GameState::PlayerTurn);
    GifHandler* gif = GifHandler::Instance.Get();
    // A turn's worth of recording, then the fall.
    gif->StartRecording();
    drawn.Frames(h, 30);
    h.Hero()->Health->CurrentHealth = 0;
    h.Gm()->UpdateState(GameState::Defeat);
    for (int i = 0; i < 400 && !gif->Clip(); ++i) drawn.Frame(h);
    ASSERT_TRUE(gif->Clip());
    EXPECT_TRUE(Shows("QuestClipPlayer"));
    EXPECT_FALSE(Shows("ClipPlayer"));
    EXPECT_FALSE(Shows("QuestGeneratingDeathText"));
    EXPECT_TRUE(engine::GameObject::Find("QuestShareDeathBtn")->GetComponent<engine::Button>()->interactable);
    h.ClickButton("QuestShareDeathBtn");
    drawn.Frames(h, 2);
    EXPECT_EQ(gif->State(), GifState::Exporting);
    ASSERT_TRUE(Shows("ActivityText"));
    EXPECT_EQ(engine::GameObject::Find("ActivityText")->transform().parent()->parent(),
              &engine::GameObject::Find("QuestDefeatMenu")->transform());
    for (int i = 0; i < 3000 && gif->State() == GifState::Exporting; ++i) drawn.Frame(h);
    EXPECT_TRUE(gif->Exported());
}

} // namespace

namespace {

// A class ability is a recording of its own: started as it executes, stopped as it ends.
TEST(ClassAbilityClip, TheAbilityIsOneRecordingThatEndsWithIt) {
    valkyn::test::DrawnFrames drawn;
    GameHarness h;
    h.Start({.heroCell = GameHarness::CellAt(0, 10),
             .monsters = {{game::EnemyType::Minotaur, GameHarness::CellAt(0, 16)},
                          {game::EnemyType::Skeleton, GameHarness::CellAt(-3, 17)}},
             .gear = game::GearSet::Spartan});
    GifHandler* gif = GifHandler::Instance.Get();
    ASSERT_TRUE(gif);
    h.Hero()->ClassAbilities->KillsSinceAbility = 11;
    game::GameMenu::Instance->CheckClassAbilityIcon();
    h.ClickButton("ClassAbilityBtn");
    drawn.Frames(h, 3);
    ASSERT_TRUE(Shows("ClassAbilityConfirmBtn"));
    h.ClickButton("ClassAbilityConfirmBtn");
    bool started = false, recorded = false;
    for (int i = 0; i < 900; ++i) {
        drawn.Frame(h);
        started = started || h.Entered(GameState::ExecuteClassAbility);
        recorded = recorded || drawn.recorder.IsRecording();
        if (started && h.Gm()->State == GameState::PlayerTurn && !h.Hero()->ClassAbilities->Executing()) break;
    }
    ASSERT_TRUE(started) << h.DescribeState();
    EXPECT_TRUE(recorded) << "the ability was recorded";
    EXPECT_FALSE(drawn.recorder.IsRecording()) << "and the recording stopped with it";
    EXPECT_EQ(gif->Clips().size(), 1u);
}

} // namespace
