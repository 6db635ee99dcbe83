#pragma once
// The end-of-run panel after the hero left through the portal: the run's final account, the
// win streak, and the achievements the run has earned.
#include "engine/Object.h"
#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "game/models/Enums.h"

namespace engine {
class GameObject;
class Text;
}

namespace game {

// What the final account reads of a finished run.
struct RunTally {
    int32_t TotalTurns = 0;
    int32_t Kills = 0;
    int32_t TotalStars = 0;
    int32_t Level = 0;
    int32_t TimesVisitedRune = 0;
    int32_t OrcsKilled = 0;
    int32_t SkeletonsKilled = 0;
    int32_t EnemiesKilledSinceTome = 0;
    bool HoldingTome = false;
    bool BeenHit = false;
    // After this run's win has been counted.
    int32_t WinStreak = 0;
};

class EndGame : public engine::Component {
public:
    // The portal opens on this level; levels beyond it count as played without the tome.
    static constexpr int32_t PORTAL_LEVEL = 15;
    static constexpr int32_t FLEETING_JUSTICE_TURNS = 150;

    engine::Ref<engine::Text> TotalTurns;
    engine::Ref<engine::Text> EnemiesKilled;
    engine::Ref<engine::Text> TotalStars;
    engine::Ref<engine::Text> Stage;
    engine::Ref<engine::Text> ObtainedTome;
    engine::Ref<engine::Text> StagesWithoutTome;

    // The run's achievements of the last account, in unlock order.
    std::vector<AchievementType> AchievementsToUnlock;

    // Fills the panel, counts the win, collects the achievements and ends the run.
    void ExecuteEndGameCalculations();

    static int32_t StagesWithoutTomeFor(int32_t level, bool holdingTome);
    static std::vector<AchievementType> EarnedAchievements(const RunTally& tally);
};

} // namespace game
