#pragma once
// One monster of a tutorial level.
#include "game/models/Enums.h"

namespace game {

struct EnemyPlacement {
    game::EnemyType EnemyType = game::EnemyType::Minotaur;
    int HexId = 0;
    // A monster that is not hostile never attacks.
    bool Hostile = true;
};

} // namespace game
