/*
 * Closes a won run: the counters are copied into one plain tally, and both the panel's texts and
 * the achievements are worked out from that copy. The order of the steps matters. The win is
 * counted before the achievements are judged, because the streak they look at must include this
 * run, and the run's save is deleted last, once its results have been handed on. The two static
 * helpers read nothing but their arguments, so their rules do not depend on a running game.
 */
#include "game/progression/EndGame.h"

#include <algorithm>
#include <string>

#include "engine/Log.h"
#include "engine/ui/Text.h"
#include "game/board/MapManager.h"
#include "game/models/SaveSystem.h"
#include "game/progression/AchievementHelper.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/Player.h"

namespace game {

namespace {
// A reference that leads to no text is passed over, so the other lines of the panel are still
// filled.
void SetText(const engine::Ref<engine::Text>& ref, const std::string& value) {
    engine::Text* text = ref.Get();
    if (text) text->text = value;
}
} // namespace

// Level 18 without the tome gives 3; level 15 or lower would give zero or less, which the max
// turns into 0.
int32_t EndGame::StagesWithoutTomeFor(int32_t level, bool holdingTome) {
    return holdingTome ? 0 : std::max(0, level - PORTAL_LEVEL);
}

// The rules are judged independently, so one run can earn several, and the order of the checks
// becomes the unlock order.
std::vector<AchievementType> EndGame::EarnedAchievements(const RunTally& t) {
    std::vector<AchievementType> earned;
    if (t.WinStreak > 2) earned.push_back(AchievementType::Zealot);
    if (t.HoldingTome) earned.push_back(AchievementType::Victory);
    // Level 27 is the first that counts, and Victory has then been added as well.
    if (t.HoldingTome && t.Level > 26) earned.push_back(AchievementType::Inquisitor);
    if (t.TimesVisitedRune <= 0) earned.push_back(AchievementType::WithheldRepentance);
    if (!t.BeenHit) earned.push_back(AchievementType::FlawlessJudgment);
    if (t.TotalTurns <= FLEETING_JUSTICE_TURNS) earned.push_back(AchievementType::FleetingJustice);
    if (t.OrcsKilled <= 0 && t.SkeletonsKilled <= 0) earned.push_back(AchievementType::Chivalry);
    if (t.EnemiesKilledSinceTome == 0 && t.Level >= 20) earned.push_back(AchievementType::ReservedCrusade);
    return earned;
}

void EndGame::ExecuteEndGameCalculations() {
    game::GameManager* gm = game::GameManager::Instance.Get();
    const MapManager* map = MapManager::Instance.Get();
    Player* player = gm ? gm->GetPlayer() : nullptr;

    // The fields start at zero or false and keep that value when the object they are read from is
    // absent.
    RunTally tally;
    if (gm) {
        tally.TotalTurns = gm->Counters.TotalTurns;
        tally.Kills = gm->Counters.Kills;
        tally.TotalStars = gm->Counters.TotalStars;
        tally.TimesVisitedRune = gm->Counters.TimesVisitedRune;
        tally.OrcsKilled = gm->Counters.OrcsKilled;
        tally.SkeletonsKilled = gm->Counters.SkeletonsKilled;
        tally.EnemiesKilledSinceTome = gm->Counters.EnemiesKilledSinceTome;
    }
    tally.Level = map ? map->Level : 0;
    tally.HoldingTome = player && player->HoldingTome;
    tally.BeenHit = player && player->Health && player->Health->BeenHit;

    SetText(TotalTurns, std::to_string(tally.TotalTurns));
    SetText(EnemiesKilled, std::to_string(tally.Kills));
    SetText(TotalStars, std::to_string(tally.TotalStars));
    SetText(Stage, std::to_string(tally.Level));
    SetText(ObtainedTome, tally.HoldingTome ? "Yes" : "No");
    SetText(StagesWithoutTome, std::to_string(StagesWithoutTomeFor(tally.Level, tally.HoldingTome)));

    SaveSystem::InitSaves();
    // InitSaves has to come first, as the settings pointer is dereferenced here without a test.
    SettingsSave& settings = *SaveSystem::CurrentSettingsSave;
    settings.WinStreak += 1;
    if (!SaveSystem::Save(settings)) engine::Log::Error("The win streak could not be written to the settings save.");
    // Taken after the increment: a stored streak of 2 becomes 3 here and passes Zealot's test. A
    // failed write is only logged, so this run still counts towards it.
    tally.WinStreak = settings.WinStreak;

    AchievementHelper::ReportRunStars(tally.TotalStars);
    if (tally.HoldingTome) AchievementHelper::ReportTomeStage(tally.Level);
    AchievementsToUnlock = EarnedAchievements(tally);
    std::vector<UnlockedAchievementPair> pairs;
    for (AchievementType type : AchievementsToUnlock) pairs.push_back(AchievementHelper::Pair(type));
    AchievementHelper::UnlockAchievement(pairs);

    SaveSystem::Delete<PlayerSave>();
}

} // namespace game
