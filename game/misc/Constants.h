#pragma once
// Values the board, the turn and the units agree on.

namespace game {

struct Constants {
    // Seconds of one unit step.
    static constexpr float MOVE_SPEED = 0.3f;
    // Collision layer masks: monsters on layer 10, board cells on layer 11.
    static constexpr int ENEMY_LAYERMASK = 1024;
    static constexpr int HEX_LAYERMASK = 2048;
    static constexpr int ENEMY_LAYER = 10;
    static constexpr int HEX_LAYER = 11;
    // The hero's own layer; no query looks for it by mask.
    static constexpr int PLAYER_LAYER = 8;
};

} // namespace game
