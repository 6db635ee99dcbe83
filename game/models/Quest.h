#pragma once
// One quest: two to four stages with fixed lava boards, monsters and starting skills. While a
// quest is played it travels inside the run save.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/models/EnemyLocation.h"

namespace game {

struct Quest {
    static constexpr const char* STORED_NAME = "Quest";
    static constexpr bool IS_VALUE_TYPE = true;

    int32_t Id = 0;
    std::optional<std::string> Name;
    int32_t Level = 0;
    int32_t TotalLevels = 0;
    int32_t Stage = 0;
    int32_t CurrentStage = 0;
    std::optional<std::vector<std::vector<int32_t>>> Layouts;
    std::optional<std::vector<std::vector<EnemyLocation>>> Enemies;
    std::optional<std::vector<int32_t>> Skills;

    template <class Self, class V> static void Members(Self& self, V& v) {
        v("<Id>k__BackingField", self.Id);
        v("<Name>k__BackingField", self.Name);
        v("<Level>k__BackingField", self.Level);
        v("<TotalLevels>k__BackingField", self.TotalLevels);
        v("<Stage>k__BackingField", self.Stage);
        v("<CurrentStage>k__BackingField", self.CurrentStage);
        v("<Layouts>k__BackingField", self.Layouts);
        v("<Enemies>k__BackingField", self.Enemies);
        v("<Skills>k__BackingField", self.Skills);
    }

    bool operator==(const Quest&) const = default;
};

} // namespace game
