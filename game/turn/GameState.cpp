/*
 * Maps each turn state to a string literal spelled like its enumerator, so the returned pointer
 * needs no freeing and stays valid for the whole program.
 */
#include "game/turn/GameState.h"

namespace game {

const char* GameStateName(GameState state) {
    switch (state) {
    case GameState::PlayerTurn: return "PlayerTurn";
    case GameState::ExecuteClassAbility: return "ExecuteClassAbility";
    case GameState::PlayerExecute: return "PlayerExecute";
    case GameState::AfterPlayer: return "AfterPlayer";
    case GameState::ChoosingSkill: return "ChoosingSkill";
    case GameState::EnemyTurn: return "EnemyTurn";
    case GameState::EnemyExecute: return "EnemyExecute";
    case GameState::AfterEnemy: return "AfterEnemy";
    case GameState::Victory: return "Victory";
    case GameState::Defeat: return "Defeat";
    case GameState::EndGame: return "EndGame";
    }
    // Reached only by a value outside the enumerators, such as a cast 11.
    return "?";
}

} // namespace game
