#pragma once
// The achievements' tracker: the rules that count and unlock them, the local entries in the
// settings record (always changed and written first), the game services told afterwards, the
// synchronisation with them, and the runs' scores on the leaderboards. It shows nothing itself:
// the floating text, the fireworks and the unlocked pane listen to its events.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "game/board/HexType.h"
#include "game/misc/Session.h"
#include "game/models/AchievementSave.h"
#include "game/models/Enums.h"
#include "game/progression/Achievements.h"

namespace game {

class BaseEnemy;
class Hex;

// What an unlock or a progress step names: the type, and its configured name on the game
// services ("Lay On Hands").
struct UnlockedAchievementPair {
    game::AchievementType AchievementType = game::AchievementType::LayOnHands;
    std::string Guid;
};

class AchievementHelper : public engine::Component {
public:
    static constexpr float TEXT_DELAY = 0.3f;
    // How much farther than a Minotaur the hero must have moved to have leaped over it.
    static constexpr float LEAP_MARGIN = 0.3f;
    static constexpr int THEY_WILL_BURN_TURNS = 6;
    static constexpr int DIVINE_DUTY_LEVEL = 10;
    static constexpr int FORTITUDE_STREAK = 9;
    static constexpr size_t EVERY_CLASS = 9;

    static inline SessionState<engine::Ref<AchievementHelper>> Instance{"AchievementHelper::Instance"};
    // The local unlocked-achievement pane of this achievement is to show.
    static inline SessionState<engine::Event<AchievementType>> UnlockedPaneRequested{"AchievementHelper::UnlockedPaneRequested"};
    // The floating text over the hero ("Leap Mastery 3/25"); with true, the fireworks too.
    static inline SessionState<engine::Event<std::string, bool>> AchievementTextShown{"AchievementHelper::AchievementTextShown"};

    // The 23 achievements, in type order.
    std::vector<AchievementObject> AchievementObjects;

    static UnlockedAchievementPair Pair(AchievementType type);

    // Nothing happens in a tutorial. An achievement already achieved is neither shown nor sent.
    static void UnlockAchievement(const UnlockedAchievementPair& pair);
    static void UnlockAchievement(const std::vector<UnlockedAchievementPair>& pairs);
    static void ProgressAchievement(const UnlockedAchievementPair& pair, int progressBy);
    // Brings the local entries and the game services' together, then writes the settings and
    // calls back; without a connection it calls back at once.
    static void SyncAchievements(std::function<void()> callback);
    // Adds the run's stars to the player's score on "Total stars collected".
    static void IncrementTotalStars(int starsToAdd);
    static void SpawnAchievementUnlockedPane(AchievementType type);
    static void ShowAchievementText(AchievementType type, int current, int goal, bool unlocked);
    // The floating text's words.
    static std::string AchievementText(AchievementType type, int current, int goal, bool unlocked);

    // The rules.
    static void CheckLayOnHands(int hearts, int mana);
    static void CheckFieryCleanse(HexType hexType, int bashedHexId, int enemyHexId);
    static void CheckGodsWork(int lungeKillsThisTurn, int stabKillsThisTurn);
    static void CheckTheyWillBurn(int turnsWithKills);
    static void CheckLeapMastery(const std::vector<BaseEnemy*>& enemies, engine::Vec2 playerCurrentPosition,
                                 engine::Vec2 playerPreviousPosition);
    // The Minotaurs leaped over among the attacked monsters (type and position).
    static int LeapedOverMinotaurs(const std::vector<std::pair<EnemyType, engine::Vec2>>& enemies, engine::Vec2 now,
                                   engine::Vec2 before);
    static void CheckLungeMastery(const std::vector<engine::Ref<BaseEnemy>>& enemies, const Hex* targetHex, bool leaping);
    static void CheckLungeMastery(bool firstTargetIsDemon, bool leaping);
    static void CheckDeathByFire(HexType hexBehindType, EnemyType enemyType);
    static void CheckTemplarsVerdict(HexType hexBehindType, EnemyType enemyType);
    // A won endless-run level, with the next level's number.
    static void CheckLevelAchievements(int level);
    // The main menu's checks of the distinct quests completed: 15, 100, 250, stopping at the
    // first not met.
    static void CheckQuestCountAchievements(int distinctQuestsCompleted);
    static void CheckGrandCrusade(const std::vector<std::string>& characters);
    static void CheckFortitude(int dailyQuestStreak);
    // A whole quest won: the quest-count progress and the "Quests Completed" board.
    static void QuestCompleted(int distinctQuestsCompleted);
    // An endless run lost or ended: its stars on the two star boards.
    static void ReportRunStars(int totalStars);
    static void ReportTomeStage(int level);

    // The reward skills of the achievements without a local entry yet: kept out of the offers.
    static std::vector<SkillType> WithheldSkills();
    // The local entry, or none.
    static const AchievementSave* Entry(AchievementType type);
    // False in a tutorial, where nothing is tracked.
    static bool Tracking();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Routine TextAfterDelay(std::string text, bool unlocked);

    engine::EventToken _purchaseToken = 0;
};

} // namespace game
