#pragma once

namespace game {

// The three board-wide highlight events that Common raises.
enum class EventTriggerType : int { ResetViables = 0, ResetAttackables = 1, PrepareHex = 2 };

} // namespace game
