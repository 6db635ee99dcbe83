#pragma once
// The game scene's controller: owns the turn. UpdateState is the only door through which the
// turn advances; three static events tell the scene about each turn.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "game/models/SaveSkill.h"
#include "game/turn/Common.h"
#include "game/turn/GameState.h"

namespace engine {
class CanvasGroup;
class GameObject;
class Image;
class Text;
class Transform;
}

namespace game {

class BaseEnemy;
class Hex;
class Player;
class Portal;
class PowerRune;
class Tome;

class GameManager : public engine::Component {
public:
    static constexpr const char* ENEMY_TURN_FAILED = "Something failed while executing enemy turn. Error: ";
    // Seconds between two bombs going off.
    static constexpr float BOMB_INTERVAL = 0.2f;

    static inline engine::Ref<GameManager> Instance;
    static inline bool SkillSelected = false;
    static inline engine::Event<> ChangeStateEvent;
    static inline engine::Event<> PlayerTurnEvent;
    static inline engine::Event<> PlayerAfterTurnEvent;

    GameState State = GameState::PlayerTurn;
    GameState StateAfterDeath = GameState::PlayerTurn;
    bool KillThisTurn = false;
    int KillStreak = 0;
    int TurnsWithKills = 0;
    int Kills = 0;
    int OrcsKilled = 0;
    int SkeletonsKilled = 0;
    int EnemiesKilledSinceTome = 0;
    int TotalTurns = 0;
    int TurnsThisGame = 0;
    int TurnsRequiredForBonus = 0;
    int TotalMonstersThisLevel = 0;
    int TotalStars = 0;
    int TimesVisitedRune = 0;
    int TurnVisitedRune = -1;
    int TurnsSinceManaUse = 0;
    int TurnsRequiredForRegen = 0;
    // The level's items, while they are on the board.
    engine::Ref<game::PowerRune> LevelRune;
    engine::Ref<game::Tome> LevelTome;
    engine::Ref<game::Portal> LevelPortal;
    // The skill offer of the current level.
    std::vector<SaveSkill> SelectedSkillsForLevel;

    // Scene references.
    Hex* GoalHex = nullptr;
    engine::Transform* UnitHolder = nullptr;
    engine::Transform* PooledObjectHolder = nullptr;
    engine::CanvasGroup* AbilitiesPanel = nullptr;
    engine::GameObject* Feather = nullptr;
    engine::GameObject* SkillMenu = nullptr;
    engine::Image* ManaRegenImage = nullptr;
    engine::Text* ManaRegenText = nullptr;
    engine::CanvasGroup* FlaskGroupCanvas = nullptr;

    void UpdateState(GameState state);
    void EnemyFinishedMove();
    void AddToKillStreak();
    void HandleZealotry(bool iterate);
    void ToggleFieldItemColliders(bool on);
    void ToggleAbilitiesPanel(bool on);
    void ToggleWalkableRune(bool walkable);
    std::vector<BaseEnemy*> GetAllEnemies() const;
    void Vanish();

    Player* GetPlayer();
    int EnemiesFinished() const { return _enemiesFinished; }
    size_t CurrentEnemyCount() const { return _currentEnemies.size(); }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void HandlePlayerTurn();
    void HandleExecuteClassAbility();
    void HandlePlayerExecute();
    engine::Routine HandleAfterPlayer();
    void HandleChoosingSkill();
    void HandleEnemyTurn();
    void HandleEnemyExecute();
    void HandleAfterEnemy();

    engine::Ref<Player> _player;
    std::vector<engine::Ref<BaseEnemy>> _currentEnemies;
    int _enemiesFinished = 0;
    Common _common;
};

} // namespace game
