#pragma once
// The game scene's controller: owns the turn. UpdateState is the only door through which the
// turn advances; three static events tell the scene about each turn.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"
#include "game/models/SaveSkill.h"
#include "game/turn/Common.h"
#include "game/turn/GameState.h"

namespace engine {
class Button;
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

    // The level's outcomes: panels, their texts, the gold display, sounds and fireworks.
    engine::GameObject* VictoryMenu = nullptr;
    engine::GameObject* DefeatMenu = nullptr;
    engine::GameObject* QuestDefeatMenu = nullptr;
    engine::GameObject* VictoryQuestMenu = nullptr;
    // The end-of-run panel, carrying an EndGame component.
    engine::GameObject* EndGame = nullptr;
    engine::GameObject* RateGameMenu = nullptr;
    engine::Text* VictoryQuestName = nullptr;
    engine::Text* QuestDefeatedName = nullptr;
    engine::Text* DefeatStageText = nullptr;
    engine::Text* DefeatEnemiesKilledText = nullptr;
    engine::Text* DefeatTotalStars = nullptr;
    engine::Text* DefeatedTotalTurns = nullptr;
    engine::Button* NextQuestBtn = nullptr;
    engine::Image* GoldBagImage = nullptr;
    engine::Image* QuestGoldBagImage = nullptr;
    engine::Image* EndGameGoldBagImage = nullptr;
    engine::Text* GoldText = nullptr;
    engine::Text* QuestGoldText = nullptr;
    engine::Text* EndgameGoldText = nullptr;
    engine::AudioClipPtr GoldChinkSound;
    engine::AudioClipPtr VictoryJingle;
    engine::AudioClipPtr LesserVictoryJingle;
    std::vector<engine::GameObject*> Fireworks;

    void UpdateState(GameState state);
    void EnemyFinishedMove();
    void AddToKillStreak();
    void HandleZealotry(bool iterate);
    void ToggleFieldItemColliders(bool on);
    void ToggleAbilitiesPanel(bool on);
    void ToggleWalkableRune(bool walkable);
    std::vector<BaseEnemy*> GetAllEnemies() const;
    void Vanish();

    // Writes the run save; with newLevel the board is left out, so the next load builds the
    // next level fresh.
    void SavePlayer(bool newLevel);
    // Button actions of the outcome panels.
    void NextLevel();
    void TryAgain();
    void GoToMainMenu();
    void NextQuest();
    void RestartQuest();
    engine::Routine GoldChink(int amount);
    engine::Routine PlayFireworks();
    // The stars of a won level, one each: every monster dead, no heart lost, within the budget.
    struct LevelStars {
        bool KillBonus = false;
        bool HitBonus = false;
        bool TurnBonus = false;
        int Count() const { return (KillBonus ? 1 : 0) + (HitBonus ? 1 : 0) + (TurnBonus ? 1 : 0); }
    };
    LevelStars LastLevelStars;

    Player* GetPlayer();
    int EnemiesFinished() const { return _enemiesFinished; }
    size_t CurrentEnemyCount() const { return _currentEnemies.size(); }

protected:
    void Awake() override;
    void Update() override;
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
    void HandleVictory();
    void HandleQuestVictory();
    engine::Routine HandleDefeat();
    engine::Routine HandleEndGame();
    // Starts the fade to the game scene, or loads it at once when the scene has no curtain.
    void FadeToScene(const char* sceneName);
    void PlayClip(const engine::AudioClipPtr& clip);
    bool StartQuestWithId(int questId);

    engine::Ref<Player> _player;
    std::vector<engine::Ref<BaseEnemy>> _currentEnemies;
    int _enemiesFinished = 0;
    Common _common;
    // Set once the run has been left: a hero turn that still begins must not write it back.
    bool _runLeft = false;
};

} // namespace game
