#pragma once
// One saved board cell of the run in progress: what lies on it and the state of its monster.
#include <cstdint>

#include "game/models/Enums.h"

namespace game {

struct HexInfo {
    static constexpr const char* STORED_NAME = "HexInfo";
    static constexpr bool IS_VALUE_TYPE = true;

    bool HoldingBomb = false;
    // An Ork's turns since its last throw, minus 1.
    int32_t TurnsSinceThrown = 0;
    bool Stunned = false;
    int32_t HexId = 0; // 0 is an empty record
    bool HasSpear = false;
    game::HexInfoType HexInfoType = game::HexInfoType::Lava;
    game::EnemyType EnemyType = game::EnemyType::Minotaur;

    // Stored members in file order, under their stored names.
    template <class Self, class V> static void Members(Self& self, V& v) {
        v("HoldingBomb", self.HoldingBomb);
        v("TurnsSinceThrown", self.TurnsSinceThrown);
        v("Stunned", self.Stunned);
        v("<HexId>k__BackingField", self.HexId);
        v("<HasSpear>k__BackingField", self.HasSpear);
        v("<HexInfoType>k__BackingField", self.HexInfoType);
        v("<EnemyType>k__BackingField", self.EnemyType);
    }

    bool operator==(const HexInfo&) const = default;
};

} // namespace game
