// Winning, losing and ending a run in the game scene: rewards, panels, the run save and the win
// streak.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/SceneManager.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "game/board/Hex.h"
#include "game/misc/Session.h"
#include "game/board/MapManager.h"
#include "game/models/SaveSystem.h"
#include "game/progression/EndGame.h"
#include "game/progression/QuestHelper.h"
#include "game/turn/GameManager.h"
#include "game/ui/AudioManager.h"
#include "game/units/Health.h"
#include "game/units/Player.h"
#include "game/units/PowerRune.h"
#include "game/scenes/OutcomePresenter.h"
#include "tests/support/GameHarness.h"

namespace {

using game::EnemyType;
using game::GameState;
using game::HexInfo;
using game::HexInfoType;
using game::PlayerSave;
using game::SaveSystem;
using valkyn::test::GameHarness;

// Cells are addressed by column and half-row. One hop up a column is two half-rows, so from
// half-row 16 the next cell up is half-row 18.
int At(int c, int h) { return GameHarness::CellAt(c, h); }

// The enemy type matters to enemy records alone; player, lava and portal records are made with the
// default left in place.
HexInfo Record(HexInfoType type, int hex, EnemyType enemy = EnemyType::Minotaur) {
    return GameHarness::Record(type, hex, enemy);
}

// A level in progress: the hero one hop below the exit (75, at column 0, half-row 18).
PlayerSave NearTheExit(int level, std::vector<HexInfo> extra = {}) {
    PlayerSave save = GameHarness::FreshRun(level);
    save.Started = true;
    // Three turns are already spent, so the move onto the exit is the fourth. The action budget in
    // the reward table is set around that number.
    save.TurnsThisGame = 3;
    save.TotalTurns = 40;
    // Kills, stars and turns all differ, so a panel that mixed up two counters would show a wrong
    // number.
    save.Kills = 7;
    save.TotalStars = 5;
    std::vector<HexInfo> infos{Record(HexInfoType::Player, At(0, 16))};
    infos.insert(infos.end(), extra.begin(), extra.end());
    // The extras are appended in whatever order the caller gave them, so the board is put back
    // into ascending HexId here.
    std::sort(infos.begin(), infos.end(), [](const HexInfo& a, const HexInfo& b) { return a.HexId < b.HexId; });
    save.HexInfos = infos;
    return save;
}

// Goes through Load and not CurrentPlayerSave, so it shows what a later start would find. An empty
// result is how the tests see that a run was deleted.
std::optional<PlayerSave> RunSaveOnDisk() { return SaveSystem::Load<PlayerSave>(); }

// A missing object, or a hidden one, which Find skips, gives a text naming it. The failed
// comparison then says which label was absent instead of crashing on null.
std::string TextOf(const char* name) {
    engine::GameObject* obj = engine::GameObject::Find(name);
    auto* text = obj ? obj->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "<no text " + std::string(name) + ">";
}

// The new scene's level is built in its first frame.
bool LevelBuilt(GameHarness& h) {
    // The map is tested first, so between two scenes, when there is none, the condition is false
    // before the manager is touched.
    return h.RunUntil([&h] { return h.Map() && game::MapManager::Initialized && h.Gm()->State == GameState::PlayerTurn; }, 10);
}

// Reads the record in memory, so the saves must be set up before the first call. The copy on disk
// is checked separately.
int Gold() { return SaveSystem::CurrentGeneralSave->GoldCoins; }

// Each flag that is set costs one star: with none set the level pays three, with all three set it
// pays none.
struct RewardCase {
    const char* name;
    bool monsterLeft;
    bool lostHeart;
    bool overBudget;
    int stars;
};

// Each star is one condition of the won level; the gold is one more than the stars.
TEST(LevelVictory, PaysStarsAndGoldByTheRewardTable) {
    const RewardCase cases[] = {
        {"every star", false, false, false, 3},
        {"no star", true, true, true, 0},
        {"a monster left", true, false, false, 2},
        {"a heart lost", false, true, false, 2},
        {"over the action budget", false, false, true, 2},
    };
    for (const RewardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, so the gold and the run save left by one case cannot reach
        // the next.
        GameHarness h;
        std::vector<HexInfo> extra;
        // Seven hops down the hero's own column, so the monster is still alive when the hero steps
        // onto the exit.
        if (c.monsterLeft) extra.push_back(Record(HexInfoType::Enemy, At(0, 2)));
        h.StartLevel(NearTheExit(3, extra));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        game::GameManager* gm = h.Gm();
        // The winning move is turn four: a budget of 4 is just met and keeps the star, a budget of
        // 3 is exceeded by one and loses it.
        gm->Counters.TurnsRequiredForBonus = c.overBudget ? 3 : 4;
        // The flag is set by hand once the level has started, so the case needs no fight and does
        // not depend on how monsters move.
        h.Hero()->Health->BeenHitThisGame = c.lostHeart;
        // Taken before the winning turn, because the reward is paid during it and the checks below
        // compare the difference.
        const int goldBefore = Gold();

        ASSERT_TRUE(h.PlayTurn(75));
        ASSERT_EQ(gm->State, GameState::Victory);
        EXPECT_EQ(gm->LastLevelStars.Count(), c.stars);
        EXPECT_EQ(gm->Counters.TotalStars, 5 + c.stars);
        // Three stars pay four gold, and a win without a star still pays one.
        EXPECT_EQ(Gold(), goldBefore + c.stars + 1);
        // The level number has already moved on while the victory panel is up, and the turn count
        // starts again from zero with it. An app closed at this point therefore resumes at level
        // 4.
        EXPECT_EQ(h.Map()->Level, 4);
        EXPECT_EQ(gm->Counters.TurnsThisGame, 0);
        EXPECT_TRUE(h.Outcome()->VictoryMenu->activeSelf());
        // The second star stands for the cleared level. Its object stays hidden when a monster was
        // left, and Find returns null for a hidden object.
        EXPECT_EQ(engine::GameObject::Find("Star 2") != nullptr, !c.monsterLeft);
        // The gold is counted up one coin at a time.
        h.RunFor(0.5f + 0.2f * static_cast<float>(c.stars + 1) + 0.05f);
        // The wait allows half a second, then a fifth of a second per coin and a small margin:
        // 1.35 seconds for four coins, 0.75 for one.
        EXPECT_EQ(TextOf("VictoryGoldText"), "+  " + std::to_string(c.stars + 1));

        const auto save = RunSaveOnDisk();
        ASSERT_TRUE(save.has_value());
        EXPECT_EQ(save->Level, 4);
        // The won board is left out of the save. With no board to restore, the next start has to
        // build level 4 instead of putting the hero back beside the old exit.
        EXPECT_FALSE(save->HexInfos.has_value());
        EXPECT_EQ(save->TotalStars, 5 + c.stars);
        EXPECT_EQ(save->TurnsThisGame, 0);
        // The gold is in the meta-progress file, not only in memory.
        EXPECT_EQ(SaveSystem::Load<game::GeneralSave>()->GoldCoins, goldBefore + c.stars + 1);
    }
}

// The app closed on the victory panel: the next start builds the next level fresh.
TEST(LevelVictory, ClosingTheAppAfterAWinBuildsTheNextLevelFresh) {
    GameHarness h;
    // The lava and the monster belong to the won level's board, which would come back if its
    // records outlived the victory.
    h.StartLevel(NearTheExit(3, {Record(HexInfoType::Lava, At(1, 15)), Record(HexInfoType::Enemy, At(0, 2))}));
    ASSERT_TRUE(h.PlayTurn(75));
    ASSERT_EQ(h.Gm()->State, GameState::Victory);

    // Stands for a new launch: the session begins again and the saves are set up anew before
    // CurrentPlayerSave is read.
    game::Session::Begin();
    SaveSystem::InitSaves();
    ASSERT_TRUE(SaveSystem::HasStartedRun());
    h.StartLevel(SaveSystem::CurrentPlayerSave);
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    EXPECT_EQ(h.Map()->Level, 4);
    // Cell 5 is where a fresh level puts the hero. A restored board would have left him at the old
    // level's cells.
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, 5);
    EXPECT_EQ(h.Gm()->Counters.TurnsThisGame, 0);
    // Kills belong to the whole run and carry over, while the turn count above belongs to one
    // level.
    EXPECT_EQ(h.Gm()->Counters.Kills, 7);
    // Level 4 holds a rune, and its own monsters.
    EXPECT_NE(h.Gm()->LevelRune.Get(), nullptr);
    EXPECT_FALSE(h.LivingMonsters().empty());
    // The fresh level is written at once, board and all.
    const auto save = RunSaveOnDisk();
    // Unlike the save written at the victory, this one has a board, so closing the app now would
    // bring back this same level 4.
    ASSERT_TRUE(save && save->HexInfos);
    EXPECT_EQ(save->Level, 4);
}

// The panel's button loads the next level through the curtain.
TEST(LevelVictory, NextLevelButtonLoadsTheNextLevel) {
    GameHarness h;
    h.StartLevel(NearTheExit(1));
    ASSERT_TRUE(h.PlayTurn(75));
    h.RunFor(0.2f);
    // The reference goes null once the old scene's manager is destroyed. Asking the harness again
    // would give whichever manager is current, so it could not show the change.
    engine::Ref<game::GameManager> before = h.Gm();
    EXPECT_EQ(engine::GameObject::Find("LoaderFigure"), nullptr);
    h.ClickButton("NextLevelBtn");
    // The curtain stays closed for a moment before the scene changes, the figure walking on it.
    h.RunFor(1.0f);
    // One second after the click the old scene is still whole behind the curtain: its manager
    // lives and its canvas can be found.
    EXPECT_NE(before.Get(), nullptr);
    EXPECT_NE(engine::GameObject::Find("LoaderFigure"), nullptr);
    EXPECT_NE(engine::GameObject::Find("GameCanvas"), nullptr);
    h.RunFor(0.6f);
    // The interface goes as the scene is made ready.
    EXPECT_EQ(engine::GameObject::Find("GameCanvas"), nullptr);
    // The interface goes first and the manager later, so the end of the old scene is awaited here
    // before the new level is looked for.
    ASSERT_TRUE(h.RunUntil([&] { return !before.Get(); }, 120));
    ASSERT_TRUE(LevelBuilt(h));
    EXPECT_EQ(h.Map()->Level, 2);
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, 5);
}

// The sound of every coin, through the audio manager that outlives the scenes.
TEST(LevelVictory, EveryCoinChinks) {
    GameHarness h;
    h.StartLevel(NearTheExit(2));
    // The test makes its own audio manager and gives it both sources, the one for effects and the
    // one for music.
    engine::GameObject* root = engine::GameObject::Create("AudioManager");
    auto* sfx = root->AddComponent<engine::AudioSource>();
    auto* manager = root->AddComponent<game::AudioManager>();
    manager->SfxAudioSource = sfx;
    manager->BgmSource = root->AddComponent<engine::AudioSource>();
    h.RunFor(0.5f);
    // A budget of 100 cannot be exceeded here, so with no monster and no lost heart all three
    // stars are certain and the coin count is fixed.
    h.Gm()->Counters.TurnsRequiredForBonus = 100;
    // The list is emptied after the level's opening sounds, so the counts below cover only the
    // winning turn and what follows it.
    engine::Audio::Headless()->Clear();
    ASSERT_TRUE(h.PlayTurn(75));
    h.RunFor(2.0f);
    const auto played = engine::Audio::Headless()->PlayedClips();
    // Three stars and the one gold for the win make four coins, each with its own sound, while the
    // jingle plays once.
    EXPECT_EQ(std::count(played.begin(), played.end(), std::string("gold_chink")), 4);
    EXPECT_EQ(std::count(played.begin(), played.end(), std::string("lesser_victory_jingle")), 1);
    // The manager would stay on after the scene, so the test removes it and runs one more frame
    // for the removal.
    engine::Destroy(root);
    h.Step(1);
}

struct DefeatCase {
    const char* name;
    bool quest;
    int streakAfter;
};

// A lost run ends the streak of won runs; a lost quest leaves it alone.
TEST(Defeat, EndsTheRunAndTheWinStreakOutsideQuests) {
    const DefeatCase cases[] = {{"run", false, 0}, {"quest", true, 4}};
    for (const DefeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        SaveSystem::InitSaves();
        SaveSystem::CurrentSettingsSave->WinStreak = 4;
        // The streak goes to disk as well as to memory, since both copies are compared after the
        // defeat.
        ASSERT_TRUE(SaveSystem::Save(*SaveSystem::CurrentSettingsSave));
        PlayerSave save = NearTheExit(6, {Record(HexInfoType::Enemy, At(0, 2))});
        if (c.quest) {
            // The quest list has to be filled before its first entry can be turned into a save.
            game::QuestHelper::Init(3);
            ASSERT_FALSE(game::QuestHelper::Quests.empty());
            PlayerSave quest = game::QuestHelper::CreateQuestSave(game::QuestHelper::Quests.front());
            // The quest takes over the prepared board, so both cases start with the hero and the
            // monster on the same cells.
            quest.HexInfos = save.HexInfos;
            // A quest under way, its class bonus given and the Valkyn's rise spent.
            quest.AppliedClassAbilities = true;
            quest.UsedRessurrection = true;
            quest.TurnsThisGame = 2;
            save = quest;
        }
        h.StartLevel(save);
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        // The run must be on disk now; otherwise its absence after the defeat would prove nothing.
        ASSERT_TRUE(RunSaveOnDisk().has_value());
        h.Hero()->Health->CurrentHealth = 0;
        // Defeat is entered directly with no health left, so the outcome does not depend on a
        // monster's blow.
        h.Gm()->UpdateState(GameState::Defeat);
        h.Step(1);

        EXPECT_EQ(SaveSystem::CurrentSettingsSave->WinStreak, c.streakAfter);
        EXPECT_EQ(SaveSystem::Load<game::SettingsSave>()->WinStreak, c.streakAfter);
        EXPECT_FALSE(RunSaveOnDisk().has_value());
        // The run is dropped from memory as well as from disk, so neither copy can be continued.
        EXPECT_FALSE(SaveSystem::CurrentPlayerSave.has_value());
        engine::GameObject* panel = (c.quest ? h.Outcome()->QuestDefeatMenu : h.Outcome()->DefeatMenu).Get();
        ASSERT_TRUE(panel->activeSelf());
        auto* group = panel->GetComponent<engine::CanvasGroup>();
        // The panel is active from the first frame but fully transparent; 3.6 seconds later it has
        // to be fully opaque.
        EXPECT_FLOAT_EQ(group->alpha, 0.0f);
        h.RunFor(0.5f + 3.0f + 0.1f);
        EXPECT_FLOAT_EQ(group->alpha, 1.0f);
        if (c.quest) {
            EXPECT_EQ(TextOf("QuestDefeatedName"), game::QuestHelper::Quests.front().Name.value_or(""));
        } else {
            // These are the values NearTheExit put into the save: level 6, 7 kills, 5 stars and 40
            // turns. No turn was played, so the total is still 40.
            EXPECT_EQ(TextOf("DefeatStageText"), "6");
            EXPECT_EQ(TextOf("DefeatEnemiesKilledText"), "7");
            EXPECT_EQ(TextOf("DefeatTotalStars"), "5");
            EXPECT_EQ(TextOf("DefeatedTotalTurns"), "40");
        }
        // No later hero turn brings the deleted run back.
        h.Gm()->UpdateState(GameState::PlayerTurn);
        EXPECT_FALSE(RunSaveOnDisk().has_value());
    }
}

// Try again, from the panel or with the Q key (once its question is answered), starts a new run
// at level 1.
TEST(Defeat, TryAgainStartsANewRunAtLevelOne) {
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Q key" : "button");
        GameHarness h;
        h.StartLevel(NearTheExit(6, {Record(HexInfoType::Enemy, At(0, 2))}));
        ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
        if (byKey) {
            h.PressKey(engine::Key::Q);
            h.Step(20);
            ASSERT_TRUE(GameHarness::Showing("RestartPanel"));
            EXPECT_EQ(h.Map()->Level, 6) << "the key alone only asks";
            h.ClickButton("RestartConfirmBtn");
        } else {
            h.Hero()->Health->CurrentHealth = 0;
            h.Gm()->UpdateState(GameState::Defeat);
            h.RunFor(0.6f);
            h.ClickButton("TryAgainBtn");
        }
        // Taken after the button was pressed, while the old scene still stands, so its going null
        // marks the change of scene.
        engine::Ref<game::GameManager> before = h.Gm();
        ASSERT_TRUE(h.RunUntil([&] { return !before.Get(); }, 300));
        // Asked only once the old manager is gone. In the Q key case the old scene is itself built
        // and at the player's turn, so it would pass this check at once.
        ASSERT_TRUE(LevelBuilt(h));
        EXPECT_EQ(h.Map()->Level, 1);
        // The old run had 7 kills and 40 turns, so zeros here show that nothing was carried over.
        EXPECT_EQ(h.Gm()->Counters.Kills, 0);
        EXPECT_EQ(h.Gm()->Counters.TotalTurns, 0);
        EXPECT_EQ(RunSaveOnDisk()->Level, 1);
    }
}

// The menu scene is replaced by one that only sets a flag, so the test sees the load without
// building a menu. Three frames are enough for it.
TEST(Defeat, MainMenuButtonAbandonsTheRun) {
    GameHarness h;
    bool menuLoaded = false;
    engine::SceneManager::Register("MainMenu", [&menuLoaded] { menuLoaded = true; });
    h.StartLevel(NearTheExit(6, {Record(HexInfoType::Enemy, At(0, 2))}));
    ASSERT_TRUE(h.RunUntilState(GameState::PlayerTurn));
    h.Hero()->Health->CurrentHealth = 0;
    h.Gm()->UpdateState(GameState::Defeat);
    h.RunFor(0.6f);
    h.ClickButton("DefeatMainMenuBtn");
    h.Step(3);
    EXPECT_TRUE(menuLoaded);
    EXPECT_FALSE(RunSaveOnDisk().has_value());
}

// The portal ends the run: five gold, the final account, one more won run.
TEST(EndOfRun, ThePortalEndsTheRunWithItsAccount) {
    GameHarness h;
    SaveSystem::InitSaves();
    SaveSystem::CurrentSettingsSave->WinStreak = 2;
    PlayerSave save = NearTheExit(18, {Record(HexInfoType::Portal, At(0, 14)), Record(HexInfoType::Enemy, At(0, 2))});
    // The step onto the portal is itself a turn, so the account must show 150 and not 149.
    save.TotalTurns = 149;
    save.TimesVisitedRune = 3;
    save.OrcsKilled = 1;
    h.StartLevel(save);
    const int goldBefore = Gold();
    ASSERT_TRUE(h.PlayTurn(At(0, 14)));
    ASSERT_EQ(h.Gm()->State, GameState::EndGame);
    // The state changes at once, but the account panel appears only after a delay, within 1.3
    // seconds.
    EXPECT_FALSE(h.Outcome()->EndGame->activeSelf());
    h.RunFor(1.3f);
    ASSERT_TRUE(h.Outcome()->EndGame->activeSelf());
    EXPECT_EQ(Gold(), goldBefore + 5);
    EXPECT_EQ(TextOf("Stage"), "18");
    EXPECT_EQ(TextOf("TotalTurns"), "150");
    // The monster at half-row 2 is left alive and the portal adds no kill, so the count stays at
    // 7.
    EXPECT_EQ(TextOf("EnemiesKilled"), "7");
    EXPECT_EQ(TextOf("TotalStars"), "5");
    EXPECT_EQ(TextOf("ObtainedTome"), "No");
    EXPECT_EQ(TextOf("StagesWithoutTome"), "3");
    EXPECT_EQ(SaveSystem::Load<game::SettingsSave>()->WinStreak, 3);
    EXPECT_FALSE(RunSaveOnDisk().has_value());
    auto* account = h.Outcome()->EndGame->GetComponent<game::EndGame>();
    const std::vector<game::AchievementType> expected{game::AchievementType::Zealot, game::AchievementType::FlawlessJudgment,
                                                      game::AchievementType::FleetingJustice};
    // The lists are compared as vectors, so the order of the achievements counts as well as their
    // names.
    EXPECT_EQ(account->AchievementsToUnlock, expected);
    // The fireworks go off one after another.
    h.RunFor(0.1f);
    EXPECT_TRUE(h.Outcome()->Fireworks.front()->activeSelf());
    EXPECT_FALSE(h.Outcome()->Fireworks.back()->activeSelf());
    // A quarter of a second for each firework is enough for the last one to be lit, however many
    // the scene has.
    h.RunFor(0.25f * static_cast<float>(h.Outcome()->Fireworks.size()));
    EXPECT_TRUE(h.Outcome()->Fireworks.back()->activeSelf());
    h.RunFor(2.0f);
    EXPECT_EQ(TextOf("EndGameGoldText"), "+  5");
}

} // namespace
