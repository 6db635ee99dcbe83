/*
 * Lists the ground kinds a cell can have, with fixed numbers.
 */
#pragma once

namespace game {

enum class HexType : int { Grass = 0, Lava = 1, Border = 2, Unassigned = 3 };

} // namespace game
