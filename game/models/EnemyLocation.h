#pragma once
// One monster of a quest stage.
#include <cstdint>

namespace game {

struct EnemyLocation {
    static constexpr const char* STORED_NAME = "EnemyLocation";
    static constexpr bool IS_VALUE_TYPE = true;

    int32_t EnemyType = 0; // an EnemyType number, kept as a plain int in the quest data
    int32_t HexId = 0;

    template <class Self, class V> static void Members(Self& self, V& v) {
        v("<EnemyType>k__BackingField", self.EnemyType);
        v("<HexId>k__BackingField", self.HexId);
    }

    bool operator==(const EnemyLocation&) const = default;
};

} // namespace game
