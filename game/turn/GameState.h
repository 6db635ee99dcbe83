#pragma once

namespace game {

// Whose move it is and what the game waits for.
enum class GameState : int {
    PlayerTurn = 0,
    ExecuteClassAbility = 1,
    PlayerExecute = 2,
    AfterPlayer = 3,
    ChoosingSkill = 4,
    EnemyTurn = 5,
    EnemyExecute = 6,
    AfterEnemy = 7,
    Victory = 8,
    Defeat = 9,
    EndGame = 10,
};

const char* GameStateName(GameState state);

} // namespace game
