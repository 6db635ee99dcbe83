#pragma once
// One achievement's local state.
#include <cstdint>

#include "game/models/DateTimeOffset.h"
#include "game/models/Enums.h"

namespace game {

struct AchievementSave {
    static constexpr const char* STORED_NAME = "AchievementSave";
    static constexpr bool IS_VALUE_TYPE = false;

    AchievementType Type = AchievementType::LayOnHands;
    // The local time of the unlock that created the entry; zero when progress created it.
    DateTimeOffset Date;
    int32_t Current = 0;
    bool Achieved = false;

    template <class Self, class V> static void Members(Self& self, V& v) {
        v("<Type>k__BackingField", self.Type);
        v("<Date>k__BackingField", self.Date);
        v("<Current>k__BackingField", self.Current);
        v("<Achieved>k__BackingField", self.Achieved);
    }

    bool operator==(const AchievementSave&) const = default;
};

} // namespace game
