#pragma once
// One card of a level's skill offer, as the run save keeps it.
#include "game/models/Enums.h"

namespace game {

struct SaveSkill {
    static constexpr const char* STORED_NAME = "SaveSkill";
    static constexpr bool IS_VALUE_TYPE = false;

    // A fresh card holds no skill yet: 0, which no skill has.
    game::SkillType SkillType = static_cast<game::SkillType>(0);

    template <class Self, class V> static void Members(Self& self, V& v) {
        v("<SkillType>k__BackingField", self.SkillType);
    }

    bool operator==(const SaveSkill&) const = default;
};

} // namespace game
