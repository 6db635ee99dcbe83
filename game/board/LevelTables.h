#pragma once
// The level design of the endless run: the lava layouts of each band, the monsters of each
// level in placement order, the seven regions random placement rotates through and the cells
// it never picks. MapManager copies them whenever it is built, so changes made during a level
// do not outlive the scene.
#include <map>
#include <vector>

#include "game/board/LevelRange.h"
#include "game/models/Enums.h"

namespace game {

class LevelTables {
public:
    // The start cell 5, the cells around it and the exit 75.
    static const std::vector<int>& InvalidHexes();
    // Seven regions that together hold every cell from 1 to 79 once.
    static const std::vector<std::vector<int>>& HexGroups();
    // Each layout lists its lava cells; a listed 75 is ignored by the builder.
    static const std::map<LevelRange, std::vector<std::vector<int>>>& LevelLayouts();
    // Levels 1 to 22.
    static const std::map<int, std::vector<EnemyType>>& EnemyLayouts();
    // Rotated through on levels 23 to 34, and from 35 on.
    static const std::vector<std::vector<EnemyType>>& EnemyLayoutsAbove22();
    static const std::vector<std::vector<EnemyType>>& EnemyLayoutsAbove35();

    // The band a run level draws its lava from.
    static LevelRange RangeOf(int level);
};

} // namespace game
