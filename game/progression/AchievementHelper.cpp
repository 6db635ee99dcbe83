/*
 * Judges game events against the achievement rules, keeps the counts in the settings record and
 * passes them on to the game services. A rule whose condition is met calls UnlockAchievement or
 * ProgressAchievement, which change the entry in Entries(), request text or pane through events
 * and send the step or unlock. SyncAchievements later settles what differs between the entries and
 * the server. Stars for the running total take their own path through the g_stars queue. The rules
 * are static and need no live component; the instance adds the text's delay and the check after a
 * character purchase.
 */
#include "game/progression/AchievementHelper.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/online/GameServices.h"

namespace game {

namespace {

// An increment of the total-stars board waits for the one before it, so that two runs ending
// close together never read the same old score.
struct StarsQueue {
    // True from the start of an increment until its answer finds nothing waiting; while it is set,
    // IncrementTotalStars starts no second request.
    bool Running = false;
    // Stars no request has taken yet. Runs of 5 and 7 stars that end during a request go out
    // together as 12.
    int Waiting = 0;
};
SessionState<StarsQueue> g_stars{"AchievementHelper::StarsQueue"};

// InitSaves comes first because the settings record is dereferenced right after. The reference is
// to the list inside that record, so changes stay in memory until WriteSettings.
std::vector<AchievementSave>& Entries() {
    SaveSystem::InitSaves();
    SettingsSave& settings = *SaveSystem::CurrentSettingsSave;
    if (!settings.Achievements) settings.Achievements.emplace();
    return *settings.Achievements;
}

// The pointer goes into the vector, so adding an entry can invalidate it. Null, no entry yet, is a
// state of its own that WithheldSkills relies on.
AchievementSave* MutableEntry(AchievementType type) {
    for (AchievementSave& e : Entries())
        if (e.Type == type) return &e;
    return nullptr;
}

// A failed write is logged and nothing is rolled back: the entries keep their new values in
// memory.
void WriteSettings() {
    if (!SaveSystem::Save(*SaveSystem::CurrentSettingsSave))
        engine::Log::Error("The achievements could not be written to the settings file.");
}

// A type the catalogue does not list gets a goal of 1, so its first step completes it.
int GoalOf(AchievementType type) {
    const AchievementObject* a = AchievementCatalog::Find(type);
    return a ? a->Goal : 1;
}

// The board is sent a sum, so the old score has to be read first: 340 on the board and 12 waiting
// are reported as 352.
void StartIncrement() {
    g_stars.Running = true;
    // Taken and zeroed before the request goes out, so stars that arrive meanwhile gather for the
    // following one and none are sent twice.
    const int stars = std::exchange(g_stars.Waiting, 0);
    const std::string board = GameServices::TOTAL_STARS;
    GameServices::LoadPlayerScore(board, [stars, board](std::optional<PlayerScore> score) {
        auto next = [] {
            if (g_stars.Waiting > 0) StartIncrement();
            else g_stars.Running = false;
        };
        // Without the score the sum would be wrong; the stars are not sent.
        if (!score) {
            engine::Log::Info("The total stars could not be read; this run's stars are not added.");
            // The queue has to go on after a failure; otherwise Running would stay true and block
            // later increments.
            next();
            return;
        }
        // A player without a score starts from 0. The next increment waits for this answer,
        // whether the report succeeded or not.
        GameServices::ReportScore(board, score->Score.value_or(0) + stars, [next](bool) { next(); });
    });
}

} // namespace

void AchievementHelper::Awake() {
    Instance = this;
    AchievementObjects = AchievementCatalog::All();
    // The handler captures nothing and looks the save up when the event comes, so it holds no
    // pointer to this component.
    _purchaseToken = BackendHelper::CharacterPurchaseResult.Subscribe([](bool ok, const std::string&) {
        const GeneralSave* general = SaveSystem::CurrentGeneralSave ? &*SaveSystem::CurrentGeneralSave : nullptr;
        if (ok && general && general->Characters) CheckGrandCrusade(*general->Characters);
    });
}

void AchievementHelper::OnDestroy() {
    BackendHelper::CharacterPurchaseResult.Unsubscribe(_purchaseToken);
    // Cleared if it still points here; a newer component that has taken Instance over stays in
    // place.
    if (Instance.Get() == this) Instance = nullptr;
}

// Guid carries the configured name, "God's Work", not the identifier "gods_work" that PlatformId
// gives.
UnlockedAchievementPair AchievementHelper::Pair(AchievementType type) {
    return {type, std::string(AchievementCatalog::ConfiguredName(type))};
}

// Without a map there is no tutorial either, so tracking is on.
bool AchievementHelper::Tracking() {
    const MapManager* map = MapManager::Instance.Get();
    return !(map && map->IsTutorial());
}

const AchievementSave* AchievementHelper::Entry(AchievementType type) { return MutableEntry(type); }

// The test is whether an entry exists, not whether it is Achieved: the first counted step of a
// 25-step achievement already takes its skill off this list.
std::vector<SkillType> AchievementHelper::WithheldSkills() {
    std::vector<SkillType> withheld;
    for (const AchievementObject& a : AchievementCatalog::All())
        if (a.Unlocks != SkillType::Nothing && !Entry(a.Type)) withheld.push_back(a.Unlocks);
    return withheld;
}

void AchievementHelper::UnlockAchievement(const UnlockedAchievementPair& pair) {
    UnlockAchievement(std::vector<UnlockedAchievementPair>{pair});
}

// An undefined or already achieved pair is skipped without stopping the rest.
void AchievementHelper::UnlockAchievement(const std::vector<UnlockedAchievementPair>& pairs) {
    if (!Tracking()) return;
    for (const UnlockedAchievementPair& pair : pairs) {
        if (!IsDefined(pair.AchievementType)) continue;
        AchievementSave* entry = MutableEntry(pair.AchievementType);
        if (entry && entry->Achieved) continue;
        if (entry) {
            // 1 of 1 with unlocked true reads "Complete!" whatever the real goal is.
            ShowAchievementText(pair.AchievementType, 1, 1, true);
            entry->Achieved = true;
            WriteSettings();
        } else {
            AchievementSave added;
            added.Type = pair.AchievementType;
            added.Date = DateTimeOffset::Now();
            added.Achieved = true;
            added.Current = 0;
            Entries().push_back(added);
        }
        // The backend draws no banner of its own, so the pane shows every new unlock; a refused
        // or unsent one is logged too and reaches the server at the next synchronisation.
        const AchievementType type = pair.AchievementType;
        // The answer can come after the caller's pair is gone, so the type is captured by value.
        GameServices::UnlockAchievement(pair.Guid, [type](bool ok) {
            if (!ok) engine::Log::Info("Failed triggering social achievement. Fell back to local.");
            SpawnAchievementUnlockedPane(type);
        });
    }
    WriteSettings();
}

// Counts locally and sends the services the step, not the new total. Zero and negative steps are
// refused, so a count cannot go down here.
void AchievementHelper::ProgressAchievement(const UnlockedAchievementPair& pair, int progressBy) {
    if (!Tracking() || !IsDefined(pair.AchievementType) || progressBy <= 0) return;
    AchievementSave* entry = MutableEntry(pair.AchievementType);
    if (!entry) {
        AchievementSave added;
        added.Type = pair.AchievementType;
        Entries().push_back(added);
        // push_back may move the vector's storage, so the address is taken after it.
        entry = &Entries().back();
    }
    entry->Current += progressBy;
    const int goal = GoalOf(pair.AchievementType);
    // With a goal of 25, a count of 24 and 2 more steps make 26, which goes to UnlockAchievement.
    // Later steps go there too and are skipped by its Achieved test, so the text is not shown
    // again.
    if (entry->Current < goal) ShowAchievementText(pair.AchievementType, entry->Current, goal, false);
    else UnlockAchievement(pair);
    // A failed report is made good by the next synchronisation.
    GameServices::IncrementAchievement(pair.Guid, progressBy);
    WriteSettings();
}

void AchievementHelper::SyncAchievements(std::function<void()> callback) {
    // What this device had counted when it asked: steps added after that are reported by their
    // own calls, which the server answers after this one.
    auto asked = std::make_shared<std::map<AchievementType, int>>();
    // Shared with the answer's handler, which may run after this method has returned.
    for (const AchievementSave& e : Entries()) (*asked)[e.Type] = e.Current;
    GameServices::LoadAchievements([asked, callback = std::move(callback)](std::optional<std::vector<PlatformAchievement>> list) {
        if (!list) {
            if (callback) callback();
            return;
        }
        for (const PlatformAchievement& p : *list) {
            AchievementType type;
            if (!AchievementCatalog::FromPlatformId(p.Id, type)) continue;
            // The try stands inside the loop, so an achievement that fails is logged and the rest
            // are still merged.
            try {
                const int goal = GoalOf(type);
                // CurrentSteps is used when above 0; otherwise the percentage becomes steps,
                // rounded down: 50 percent of 25 is 12.5, so 12. The clamp keeps the result
                // between 0 and the goal.
                const int serverSteps = static_cast<int>(std::clamp<int64_t>(
                    p.CurrentSteps > 0 ? p.CurrentSteps : static_cast<int64_t>(p.Percentage * goal / 100.0), 0, goal));
                AchievementSave* entry = MutableEntry(type);
                // An achievement untouched on both sides gets no entry: an entry is what lets
                // its reward skill into the offers.
                if (!entry && !p.Completed && serverSteps == 0) continue;
                if (!entry) {
                    AchievementSave added;
                    added.Type = type;
                    added.Date = DateTimeOffset::Now();
                    Entries().push_back(added);
                    entry = &Entries().back();
                }
                if (p.Completed) {
                    if (!entry->Achieved) {
                        entry->Achieved = true;
                        entry->Current = goal;
                    }
                } else if (entry->Achieved) {
                    // Achieved here but open on the server, so the unlock is sent again. Should
                    // that fail too, the next synchronisation finds the same state and repeats it.
                    entry->Current = goal;
                    GameServices::UnlockAchievement(std::string(AchievementCatalog::ConfiguredName(type)));
                } else if (goal >= 2) {
                    // Steps counted here that never reached the server (made offline, or refused)
                    // go now; steps the server has from elsewhere are taken. Neither is counted
                    // twice: the server holds the larger of the two.
                    const auto it = asked->find(type);
                    // ProgressAchievement can count past the goal, so 26 of 25 compares as 25. An
                    // entry that did not exist when the list was asked for compares as 0.
                    const int local = it == asked->end() ? 0 : std::min(it->second, goal);
                    // With 10 here and 7 there, 3 are sent. With 5 here and 8 there, 3 are added
                    // to Current instead of assigning 8, so a step made while waiting survives: 6
                    // becomes 9.
                    if (local > serverSteps)
                        GameServices::IncrementAchievement(std::string(AchievementCatalog::ConfiguredName(type)), local - serverSteps);
                    else entry->Current += serverSteps - local;
                    // Completion reached by merging is marked directly, without the text or pane
                    // of UnlockAchievement.
                    if (entry->Current >= goal) entry->Achieved = true;
                }
            } catch (const std::exception& e) {
                engine::Log::Error(std::string("An achievement could not be synchronised: ") + e.what());
            }
        }
        WriteSettings();
        if (callback) callback();
    });
}

// Negative amounts are dropped, as they would lower the running total.
void AchievementHelper::IncrementTotalStars(int starsToAdd) {
    if (starsToAdd < 0) return;
    g_stars.Waiting += starsToAdd;
    if (!g_stars.Running) StartIncrement();
}

// A listener's exception ends here, so that a pane that cannot be shown does not break off the
// caller, such as the handler of a service's answer.
void AchievementHelper::SpawnAchievementUnlockedPane(AchievementType type) {
    try {
        UnlockedPaneRequested.Invoke(type);
    } catch (const std::exception&) {
        engine::Log::Error("Tried to show achievement pane but failed.");
    }
}

// Built from the type's name, so GodsWork reads "Gods Work" without the apostrophe of the
// configured name.
std::string AchievementHelper::AchievementText(AchievementType type, int current, int goal, bool unlocked) {
    std::string text = SpacedName(AchievementCatalog::TypeName(type)) + " ";
    if (goal == 1 || current == goal || unlocked) text += "Complete!";
    else text += std::to_string(current) + "/" + std::to_string(goal);
    return text;
}

void AchievementHelper::ShowAchievementText(AchievementType type, int current, int goal, bool unlocked) {
    std::string text = AchievementText(type, current, goal, unlocked);
    // The delay runs as a routine on the component, so it needs one that is active. Without it the
    // event is raised at once and the text is not lost.
    if (AchievementHelper* helper = Instance.Get(); helper && helper->gameObject()->activeInHierarchy()) {
        helper->StartRoutine(helper->TextAfterDelay(std::move(text), unlocked));
        return;
    }
    AchievementTextShown.Invoke(text, unlocked);
}

// The text is taken by value because the coroutine outlives the call; a reference could dangle
// after the wait.
engine::Routine AchievementHelper::TextAfterDelay(std::string text, bool unlocked) {
    co_await engine::Wait{TEXT_DELAY};
    AchievementTextShown.Invoke(text, unlocked);
}

// ---- the rules -------------------------------------------------------------------------------

void AchievementHelper::CheckLayOnHands(int hearts, int mana) {
    if (hearts == 1 && mana == 0) UnlockAchievement(Pair(AchievementType::LayOnHands));
}

void AchievementHelper::CheckFieryCleanse(HexType hexType, int /*bashedHexId*/, int /*enemyHexId*/) {
    // Called for the bash's killing pushes only (the border at any step, lava at the last), and
    // every one of them counts.
    if (hexType == HexType::Border || hexType == HexType::Lava) UnlockAchievement(Pair(AchievementType::FieryCleanse));
}

void AchievementHelper::CheckGodsWork(int lungeKillsThisTurn, int stabKillsThisTurn) {
    if (lungeKillsThisTurn >= 1 && stabKillsThisTurn >= 2) UnlockAchievement(Pair(AchievementType::GodsWork));
}

// Above 6, so the seventh turn with kills is the first that unlocks.
void AchievementHelper::CheckTheyWillBurn(int turnsWithKills) {
    if (turnsWithKills > THEY_WILL_BURN_TURNS) UnlockAchievement(Pair(AchievementType::TheyWillBurn));
}

int AchievementHelper::LeapedOverMinotaurs(const std::vector<std::pair<EnemyType, engine::Vec2>>& enemies, engine::Vec2 now,
                                           engine::Vec2 before) {
    // Distances from the starting point are compared, not directions. A move of 2.0 with a
    // Minotaur 1.0 away leaves 1.0, above the margin of 0.3; one 1.8 away leaves 0.2 and does not
    // count.
    const float moved = engine::Vec2::Distance(now, before);
    int count = 0;
    for (const auto& [type, position] : enemies)
        if (type == EnemyType::Minotaur && moved - engine::Vec2::Distance(position, before) > LEAP_MARGIN) count += 1;
    return count;
}

void AchievementHelper::CheckLeapMastery(const std::vector<BaseEnemy*>& enemies, engine::Vec2 playerCurrentPosition,
                                         engine::Vec2 playerPreviousPosition) {
    // Null enemies and those without a hex are left out. Two Minotaurs crossed in one leap give
    // two steps.
    std::vector<std::pair<EnemyType, engine::Vec2>> attacked;
    for (const BaseEnemy* e : enemies)
        if (e && e->CurrentHex) attacked.emplace_back(e->EnemyType, e->CurrentHex->Pos());
    const int steps = LeapedOverMinotaurs(attacked, playerCurrentPosition, playerPreviousPosition);
    if (steps > 0) ProgressAchievement(Pair(AchievementType::LeapMastery), steps);
}

void AchievementHelper::CheckLungeMastery(const std::vector<engine::Ref<BaseEnemy>>& /*enemies*/, const Hex* targetHex,
                                          bool leaping) {
    // The cast gives null for an empty hex or an occupant that is no enemy. A Demon already Dead
    // does not count, so the check has to run before the lunge kills its target.
    const auto* enemy = targetHex ? dynamic_cast<const BaseEnemy*>(targetHex->Occupant()) : nullptr;
    CheckLungeMastery(enemy && !enemy->Dead && enemy->EnemyType == EnemyType::Demon, leaping);
}

void AchievementHelper::CheckLungeMastery(bool firstTargetIsDemon, bool leaping) {
    if (leaping && firstTargetIsDemon) ProgressAchievement(Pair(AchievementType::LungeMastery), 1);
}

// The hex behind the enemy decides: lava here, the border in CheckTemplarsVerdict.
void AchievementHelper::CheckDeathByFire(HexType hexBehindType, EnemyType enemyType) {
    if (hexBehindType == HexType::Lava && enemyType == EnemyType::Skeleton)
        ProgressAchievement(Pair(AchievementType::DeathByFire), 1);
}

void AchievementHelper::CheckTemplarsVerdict(HexType hexBehindType, EnemyType enemyType) {
    if (hexBehindType == HexType::Border && enemyType == EnemyType::Skeleton)
        ProgressAchievement(Pair(AchievementType::TemplarsVerdict), 1);
}

void AchievementHelper::CheckLevelAchievements(int level) {
    if (level == DIVINE_DUTY_LEVEL) UnlockAchievement(Pair(AchievementType::DivineDuty));
}

void AchievementHelper::CheckQuestCountAchievements(int distinct) {
    // The rows must stay in rising order, because the first unmet count ends the method. With 120
    // quests the first two unlock and 250 stops it.
    const std::pair<int, AchievementType> thresholds[] = {
        {15, AchievementType::RelicHunter}, {100, AchievementType::TheLoremaster}, {250, AchievementType::TheValkyn}};
    for (const auto& [count, type] : thresholds) {
        if (distinct < count) return;
        UnlockAchievement(Pair(type));
    }
}

void AchievementHelper::CheckGrandCrusade(const std::vector<std::string>& characters) {
    if (characters.size() == EVERY_CLASS) UnlockAchievement(Pair(AchievementType::GrandCrusade));
}

// Above 9, so a streak of 10 is the first that unlocks.
void AchievementHelper::CheckFortitude(int dailyQuestStreak) {
    if (dailyQuestStreak > FORTITUDE_STREAK) UnlockAchievement(Pair(AchievementType::Fortitude));
}

// The two achievements move one step per call, while the board is sent the total. TheValkyn is not
// stepped here; CheckQuestCountAchievements unlocks it.
void AchievementHelper::QuestCompleted(int distinctQuestsCompleted) {
    ProgressAchievement(Pair(AchievementType::RelicHunter), 1);
    ProgressAchievement(Pair(AchievementType::TheLoremaster), 1);
    GameServices::ReportScore(GameServices::QUESTS_COMPLETED, distinctQuestsCompleted);
}

// One board takes the run's stars as they are; the running total has to be read and added to, so
// it goes through the queue.
void AchievementHelper::ReportRunStars(int totalStars) {
    GameServices::ReportScore(GameServices::STARS_IN_A_GAME, totalStars);
    IncrementTotalStars(totalStars);
}

void AchievementHelper::ReportTomeStage(int level) { GameServices::ReportScore(GameServices::TOME_STAGE, level); }

} // namespace game
