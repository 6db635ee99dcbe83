#pragma once
// Meta-progress ("general.valkyn"): completed quests and tutorials, the daily streak, the
// number of quests unlocked, gold and the hero classes bought.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/models/SaveBase.h"

namespace game {

class GeneralSave : public SaveBase {
public:
    static constexpr const char* STORED_NAME = "Assets.Scripts.Models.GeneralSave";
    static constexpr const char* FILE_NAME = "general.valkyn";
    static constexpr bool IS_VALUE_TYPE = false;

    GeneralSave() : SaveBase(FILE_NAME) {}

    // Ids of quests completed at least once, without repeats.
    std::optional<std::vector<int32_t>> CompletedQuests = std::vector<int32_t>{};
    // Tutorial levels completed, in completion order; repeats possible. Files written before
    // the member existed leave it absent.
    std::optional<std::vector<int32_t>> CompletedTutorials = std::vector<int32_t>{};
    int32_t DailyQuestStreak = 0;
    int32_t LastDailyId = 0;
    int32_t QuestAmount = 0;
    int32_t GoldCoins = 0;
    // GearSet value names of the classes bought; Valkyn is always owned and never listed. An
    // absent list counts as empty.
    std::optional<std::vector<std::string>> Characters;

    template <class Self, class V> static void Members(Self& self, V& v) {
        v("CompletedQuests", self.CompletedQuests);
        v("CompletedTutorials", self.CompletedTutorials);
        v("<DailyQuestStreak>k__BackingField", self.DailyQuestStreak);
        v("<LastDailyId>k__BackingField", self.LastDailyId);
        v("<QuestAmount>k__BackingField", self.QuestAmount);
        v("<GoldCoins>k__BackingField", self.GoldCoins);
        v("<Characters>k__BackingField", self.Characters);
        v(SAVE_NAME_MEMBER, self.SaveName);
    }

    bool operator==(const GeneralSave&) const = default;
};

} // namespace game
