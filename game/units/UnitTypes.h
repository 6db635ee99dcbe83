#pragma once
// Kinds of board items and the first half of the units' directional animation names.

namespace game {

enum class FieldItemType : int { Player = 0, Enemy = 1, Bomb = 2, Spear = 3, Rune = 4, Tome = 5, Portal = 6 };

enum class PlayerAnimType : int { Attack = 0, Block = 1, Bash = 2, Throw = 3, Slash = 4 };

const char* PlayerAnimTypeName(PlayerAnimType type);

// Which component acts on a tap.
enum class PlayerMode : int { Normal = 0, Leap = 1, ShieldBash = 2, Throw = 3, FreeWalk = 4, Judgment = 5, ClassAbility = 6 };

} // namespace game
