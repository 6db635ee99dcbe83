// How a level ends and how the run moves on: the run save, the rewards of a won level, defeat,
// the portal's end of the run, quests stage by stage, and the panels' buttons.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/enemies/Ork.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/progression/AchievementHelper.h"
#include "game/progression/EndGame.h"
#include "game/progression/QuestHelper.h"
#include "game/turn/GameManager.h"
#include "game/units/ClassAbilities.h"
#include "game/units/Health.h"
#include "game/units/Leap.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "game/units/ShieldBash.h"

namespace game {

namespace {

constexpr const char* GAME_SCENE = "GameScene";
constexpr const char* MAIN_MENU = "MainMenu";
constexpr int END_GAME_GOLD = 5;
constexpr int QUEST_GOLD_PER_STAGE = 3;

// The record of one cell, or none when the cell holds nothing worth keeping.
std::optional<HexInfo> CellRecord(const Hex& hex) {
    std::optional<HexInfo> info;
    if (hex.HexType == HexType::Lava) {
        info.emplace();
        info->HexInfoType = HexInfoType::Lava;
    } else if (FieldItem* occupant = hex.Occupant(); occupant && !occupant->Dead) {
        switch (occupant->FieldItemType) {
        case FieldItemType::Player: info.emplace().HexInfoType = HexInfoType::Player; break;
        case FieldItemType::Enemy:
            if (auto* enemy = dynamic_cast<BaseEnemy*>(occupant)) {
                info.emplace();
                info->HexInfoType = HexInfoType::Enemy;
                info->EnemyType = enemy->EnemyType;
                info->Stunned = enemy->Stunned;
                if (auto* ork = dynamic_cast<Ork*>(enemy)) {
                    info->HoldingBomb = ork->HoldingBomb;
                    // The count rises again when the restored level's first hero turn begins.
                    info->TurnsSinceThrown = ork->TurnsSinceThrow - 1;
                }
            }
            break;
        case FieldItemType::Bomb: info.emplace().HexInfoType = HexInfoType::Bomb; break;
        case FieldItemType::Rune: info.emplace().HexInfoType = HexInfoType::Rune; break;
        case FieldItemType::Tome: info.emplace().HexInfoType = HexInfoType::Tome; break;
        case FieldItemType::Portal: info.emplace().HexInfoType = HexInfoType::Portal; break;
        // The lying spear is the cell's flag below.
        case FieldItemType::Spear: break;
        }
    }
    if (hex.HasSpear) {
        if (info) {
            info->HasSpear = true;
        } else {
            info.emplace();
            info->HexInfoType = HexInfoType::Spear;
            info->HasSpear = true;
        }
    }
    if (info) info->HexId = hex.HexId;
    return info;
}

} // namespace

void GameManager::SavePlayer(bool newLevel) {
    if (_runLeft) return;
    const MapManager* map = MapManager::Instance.Get();
    // Lessons are never resumed.
    if (!map || map->IsTutorial()) return;
    Player* player = GetPlayer();
    if (!player) return;

    PlayerSave save;
    if (const ClassAbilities* abilities = player->ClassAbilities) abilities->WriteTo(save);
    if (!newLevel) {
        std::vector<HexInfo> board;
        std::vector<Hex*> hexes = MapManager::Hexes;
        std::stable_sort(hexes.begin(), hexes.end(), [](const Hex* a, const Hex* b) { return a->HexId < b->HexId; });
        for (const Hex* hex : hexes)
            if (hex)
                if (auto info = CellRecord(*hex)) board.push_back(*info);
        save.HexInfos = std::move(board);
    }
    save.Started = true;
    if (const Health* health = player->Health) {
        save.CurrentHealth = health->CurrentHealth;
        save.MaxHealth = health->TotalHealth;
        save.BeenHit = health->BeenHit;
        save.BeenHitThisGame = health->BeenHitThisGame;
    }
    if (const Mana* mana = player->Mana) {
        save.CurrentMana = mana->CurrentMana;
        save.MaxMana = mana->TotalMana;
    }
    if (const ShieldBash* bash = player->ShieldBash) {
        save.BashOnCooldown = bash->OnCooldown;
        save.CooldownRemaining = bash->CoolDown - bash->TurnsSinceBash;
    }
    save.Level = map->Level;
    Counters.WriteTo(save);
    save.Skills = player->AccruedSkills;
    save.HoldingTome = player->HoldingTome;
    save.SelectedSkillsForLevel = SelectedSkillsForLevel;
    save.Above23Index = map->Above23Index;
    save.KillsThisGame = map->KillsThisGame;
    save.Quest = map->Quest;

    // A new level starts with no turn bought; within a level the swift leap's extra turn lasts.
    SaveSystem::CurrentRunSide.SwiftLeapExtraTurn = !newLevel && player->Leap && player->Leap->SwiftLeapExtraTurn;
    SaveSystem::CurrentPlayerSave = std::move(save);
    // The first save of a run gives the class's bonus.
    if (!SaveSystem::CurrentPlayerSave->AppliedClassAbilities) ApplyClassAbilities(*SaveSystem::CurrentPlayerSave);
    if (!SaveSystem::Save(*SaveSystem::CurrentPlayerSave)) engine::Log::Error("The run could not be written to the run save.");
}

void GameManager::AwardGold(int amount) {
    BackendHelper::AddGold(amount);
    GoldAwardedEvent.Invoke(amount);
}

void GameManager::HandleVictory() {
    MapManager* map = MapManager::Instance.Get();
    // A lesson ends in its own way.
    if (!map || map->IsTutorial()) return;
    // Every won level and quest stage reports its kills.
    BackendHelper::AddKills(map->KillsThisGame);
    Player* player = GetPlayer();
    // The next level begins with the bash ready.
    if (player && player->ShieldBash) player->ShieldBash->OnCooldown = false;
    if (map->IsQuest()) {
        HandleQuestVictory();
        return;
    }
    Vanish();

    // Monsters destroyed below are gone only at the end of the frame, so count them first.
    LevelStars stars;
    stars.KillBonus = GetAllEnemies().empty();
    stars.HitBonus = !(player && player->Health && player->Health->BeenHitThisGame);
    stars.TurnBonus = Counters.TurnsThisGame <= Counters.TurnsRequiredForBonus;
    LastLevelStars = stars;

    if (engine::GameObject* holder = UnitHolder.Get()) {
        engine::Transform& units = holder->transform();
        for (int i = 0; i < units.childCount(); ++i) {
            engine::GameObject* unit = units.GetChild(i)->gameObject();
            if (!player || unit != player->gameObject()) engine::Destroy(unit);
        }
    }

    map->Level += 1;
    AchievementHelper::CheckLevelAchievements(map->Level);
    if (player && player->ClassAbilities) player->ClassAbilities->LevelsSinceHealerHeal += 1;
    Counters.TotalStars += stars.Count();
    AwardGold(stars.Count() + 1);
    ToggleAbilitiesPanel(false);
    // Before the level's turn count is reset: the panel shows it.
    LevelWonEvent.Invoke(stars);
    Counters.TurnsThisGame = 0;
    // The record now names the next level and holds no board: closing the app here resumes
    // with that level built fresh.
    SavePlayer(true);
}

void GameManager::HandleQuestVictory() {
    MapManager* map = MapManager::Instance.Get();
    Player* player = GetPlayer();
    Vanish();
    game::Quest& quest = map->Quest;
    if (quest.CurrentStage != quest.TotalLevels) {
        QuestStageWonEvent.Invoke();
        quest.CurrentStage += 1;
        if (player && player->Mana) player->Mana->CurrentMana = player->Mana->TotalMana;
        Counters.TurnsThisGame = 0;
        SavePlayer(true);
        FadeToScene(GAME_SCENE);
        return;
    }

    SaveSystem::InitSaves();
    GeneralSave& general = *SaveSystem::CurrentGeneralSave;
    if (!general.CompletedQuests) general.CompletedQuests.emplace();
    if (std::find(general.CompletedQuests->begin(), general.CompletedQuests->end(), quest.Id) == general.CompletedQuests->end())
        general.CompletedQuests->push_back(quest.Id);
    // Through SaveGeneral so that the backend hears of the completed quest.
    SaveSystem::SaveGeneral("quest", {quest.Id}, false, 0);
    AchievementHelper::QuestCompleted(static_cast<int>(general.CompletedQuests->size()));
    BackendHelper::TriggerEvent(PlayerEvents::FinishedQuest, "id", int64_t{quest.Id});
    BackendHelper::AddGamesPlayed();
    AwardGold(QUEST_GOLD_PER_STAGE * quest.TotalLevels);

    const auto newest = std::max_element(QuestHelper::Quests.begin(), QuestHelper::Quests.end(),
                                         [](const game::Quest& a, const game::Quest& b) { return a.Id < b.Id; });
    const bool daily = newest != QuestHelper::Quests.end() && newest->Id == quest.Id;
    if (daily) {
        general.DailyQuestStreak += 1;
        general.LastDailyId = quest.Id;
        SaveSystem::SaveGeneral("streak", {}, false, quest.Id);
        AchievementHelper::CheckFortitude(general.DailyQuestStreak);
    }
    QuestWonEvent.Invoke(quest, daily);
    _runLeft = true;
    SaveSystem::Delete<PlayerSave>();
}

engine::Routine GameManager::HandleDefeat() {
    MapManager* map = MapManager::Instance.Get();
    // A lesson ends in its own way.
    if (!map || map->IsTutorial()) co_return;
    // The Valkyn rises once a run instead of falling.
    if (Player* player = GetPlayer(); player && player->ClassAbilities && ClassAbilities::Class() == GearSet::Valkyn &&
                                      !player->ClassAbilities->UsedRessurrection) {
        player->ClassAbilities->StartRoutine(player->ClassAbilities->HandleValkynResurrect());
        co_return;
    }
    const bool quest = map->IsQuest();
    // The quest's own event says "Id", unlike the other quest events; the server's record has
    // always been read that way.
    if (quest) {
        BackendHelper::TriggerEvent(PlayerEvents::FailedQuest, "Id", int64_t{map->Quest.Id});
    } else {
        BackendHelper::TriggerEvent(PlayerEvents::Defeat, "level", int64_t{map->Level});
    }
    BackendHelper::AddKills(map->KillsThisGame);
    BackendHelper::AddGamesPlayed();
    if (!quest) {
        SaveSystem::InitSaves();
        SettingsSave& settings = *SaveSystem::CurrentSettingsSave;
        settings.WinStreak = 0;
        if (!SaveSystem::Save(settings)) engine::Log::Error("The win streak could not be written to the settings save.");
        AchievementHelper::ReportRunStars(Counters.TotalStars);
    }
    _runLeft = true;
    SaveSystem::Delete<PlayerSave>();
    ToggleAbilitiesPanel(false);
    RunLostEvent.Invoke(quest);
}

engine::Routine GameManager::HandleEndGame() {
    _runLeft = true;
    if (const MapManager* map = MapManager::Instance.Get()) {
        BackendHelper::AddGamesPlayed();
        BackendHelper::AddKills(map->KillsThisGame);
    }
    Vanish();
    if (const MapManager* map = MapManager::Instance.Get())
        BackendHelper::TriggerEvent(PlayerEvents::Endgame, "level", int64_t{map->Level});
    PortalEnteredEvent.Invoke();
    co_await engine::Wait{END_GAME_PANEL_DELAY};
    RunEndedEvent.Invoke();
    AwardGold(END_GAME_GOLD);
    if (game::EndGame* account = EndGameAccount.Get()) {
        account->ExecuteEndGameCalculations();
    } else {
        // Without the panel the run still ends.
        SaveSystem::Delete<PlayerSave>();
    }
}

void GameManager::FadeToScene(const char* sceneName) {
    if (SceneChangeEvent.SubscriberCount() > 0) {
        SceneChangeEvent.Invoke(sceneName);
        return;
    }
    engine::SceneManager::Load(sceneName);
}

void GameManager::NextLevel() { FadeToScene(GAME_SCENE); }

void GameManager::TryAgain() {
    const MapManager* map = MapManager::Instance.Get();
    // Lessons restart through their own script.
    if (map && map->IsTutorial()) return;
    if (map && map->IsQuest()) {
        BackendHelper::TriggerEvent(PlayerEvents::StartedQuest, "id", int64_t{map->Quest.Id}, "restarted", true);
        RestartQuest();
        return;
    }
    _runLeft = true;
    SaveSystem::Delete<PlayerSave>();
    BackendHelper::TriggerEvent(PlayerEvents::StartedGame, "restarted", true);
    NextLevel();
}

void GameManager::GoToMainMenu() {
    // Checked first: a run that cannot be left is kept, save and all.
    if (!engine::SceneManager::Has(MAIN_MENU)) {
        engine::Log::Error("There is no main menu scene to go to.");
        return;
    }
    _runLeft = true;
    SaveSystem::Delete<PlayerSave>();
    engine::SceneManager::Load(MAIN_MENU);
}

void GameManager::FadeToMainMenu() {
    if (!engine::SceneManager::Has(MAIN_MENU)) {
        engine::Log::Error("There is no main menu scene to go to.");
        return;
    }
    _runLeft = true;
    SaveSystem::Delete<PlayerSave>();
    FadeToScene(MAIN_MENU);
}

bool GameManager::StartQuestWithId(int questId) {
    const auto it = std::find_if(QuestHelper::Quests.begin(), QuestHelper::Quests.end(),
                                 [questId](const game::Quest& q) { return q.Id == questId; });
    if (it == QuestHelper::Quests.end()) {
        engine::Log::Error("There is no quest with id " + std::to_string(questId) + " in the catalogue.");
        return false;
    }
    _runLeft = true;
    SaveSystem::CurrentPlayerSave = QuestHelper::CreateQuestSave(*it);
    FadeToScene(GAME_SCENE);
    return true;
}

void GameManager::RestartQuest() {
    const MapManager* map = MapManager::Instance.Get();
    if (!map) return;
    const bool listed = std::any_of(QuestHelper::Quests.begin(), QuestHelper::Quests.end(),
                                    [map](const game::Quest& q) { return q.Id == map->Quest.Id; });
    if (listed) {
        StartQuestWithId(map->Quest.Id);
        return;
    }
    // A game without the catalogue (one begun straight from its run save) tries the quest on the
    // board again: "Try again" never does nothing.
    game::Quest quest = map->Quest;
    quest.CurrentStage = 1;
    _runLeft = true;
    SaveSystem::CurrentPlayerSave = QuestHelper::CreateQuestSave(quest);
    FadeToScene(GAME_SCENE);
}

void GameManager::NextQuest() {
    const MapManager* map = MapManager::Instance.Get();
    if (map) StartQuestWithId(map->Quest.Id + 1);
}

} // namespace game
