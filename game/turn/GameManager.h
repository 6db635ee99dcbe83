#pragma once
// The game scene's controller: owns the turn. UpdateState is the only door through which the
// turn advances; three static events tell the scene about each turn.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "game/models/Enums.h"
#include "game/models/PlayerSave.h"
#include "game/models/Quest.h"
#include "game/models/SaveSkill.h"
#include "game/turn/Common.h"
#include "game/turn/GameState.h"
#include "game/turn/RunCounters.h"
#include "game/misc/Session.h"

namespace engine {
class GameObject;
}

namespace game {

class BaseEnemy;
class EndGame;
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
    // Seconds a walled-in hero's turn shows before it passes.
    static constexpr float WALLED_IN_PAUSE = 1.0f;
    // Seconds between entering the portal and the end of the run.
    static constexpr float END_GAME_PANEL_DELAY = 1.2f;

    static inline SessionState<engine::Ref<GameManager>> Instance{"GameManager::Instance"};
    static inline SessionValue<bool> SkillSelected{"GameManager::SkillSelected", false};
    static inline SessionState<engine::Event<>> ChangeStateEvent{"GameManager::ChangeStateEvent"};
    static inline SessionState<engine::Event<>> PlayerTurnEvent{"GameManager::PlayerTurnEvent"};
    static inline SessionState<engine::Event<>> PlayerAfterTurnEvent{"GameManager::PlayerAfterTurnEvent"};

    GameState State = GameState::PlayerTurn;
    GameState StateAfterDeath = GameState::PlayerTurn;
    bool KillThisTurn = false;
    RunCounters Counters;
    // The level's items, while they are on the board.
    engine::Ref<game::PowerRune> LevelRune;
    engine::Ref<game::Tome> LevelTome;
    engine::Ref<game::Portal> LevelPortal;
    // The skill offer of the current level.
    std::vector<SaveSkill> SelectedSkillsForLevel;

    // What the game scene hands the controller when it is built. Held as references: they live
    // with the scene, and the controller may outlive a part of it by a frame.
    engine::Ref<Hex> GoalHex;
    engine::Ref<engine::GameObject> UnitHolder;
    engine::Ref<engine::GameObject> PooledObjectHolder;
    // The end-of-run account: its rules run when the run is won through the portal.
    engine::Ref<game::EndGame> EndGameAccount;

    // The stars of a won level, one each: every monster dead, no heart lost, within the budget.
    struct LevelStars {
        bool KillBonus = false;
        bool HitBonus = false;
        bool TurnBonus = false;
        int Count() const { return (KillBonus ? 1 : 0) + (HitBonus ? 1 : 0) + (TurnBonus ? 1 : 0); }
    };
    LevelStars LastLevelStars;

    // What the presentation hears. Each is raised after the rules of its moment have run; the
    // panels, sounds, fireworks and the interface listen (the controller holds no widget).
    // An endless-run level is won.
    static inline SessionState<engine::Event<const LevelStars&>> LevelWonEvent{"GameManager::LevelWonEvent"};
    // A quest stage is won and the next one follows.
    static inline SessionState<engine::Event<>> QuestStageWonEvent{"GameManager::QuestStageWonEvent"};
    // The whole quest is won; the flag says it was the daily quest.
    static inline SessionState<engine::Event<const game::Quest&, bool>> QuestWonEvent{"GameManager::QuestWonEvent"};
    // The run or the quest (the flag) is lost; its save is gone.
    static inline SessionState<engine::Event<bool>> RunLostEvent{"GameManager::RunLostEvent"};
    // The hero entered the portal, and after END_GAME_PANEL_DELAY the run is over.
    static inline SessionState<engine::Event<>> PortalEnteredEvent{"GameManager::PortalEnteredEvent"};
    static inline SessionState<engine::Event<>> RunEndedEvent{"GameManager::RunEndedEvent"};
    // Gold was paid; the presentation counts it up.
    static inline SessionState<engine::Event<int>> GoldAwardedEvent{"GameManager::GoldAwardedEvent"};
    // The ability buttons open (true) or close for the turn.
    static inline SessionState<engine::Event<bool>> AbilitiesPanelEvent{"GameManager::AbilitiesPanelEvent"};
    // What each ability button can do, as the rules have it: which of the spear, follow, recall
    // and judgment buttons shows, which take presses, and the turns the bash still rests (0: it
    // is ready). Raised at every hero turn once its start has run, and again whenever a rule
    // changes one of them during the turn.
    struct AbilityButtonsView {
        bool LeapUsable = false;
        bool BashUsable = false;
        int BashTurnsLeft = 0;
        bool Follow = false;
        bool FollowUsable = false;
        bool Recall = false;
        bool Judgment = false;
        bool JudgmentUsable = false;
        bool SpearUsable = false;
        bool Spear() const { return !Follow && !Recall && !Judgment; }
    };
    static inline SessionState<engine::Event<const AbilityButtonsView&>> AbilityButtonsEvent{"GameManager::AbilityButtonsEvent"};
    static AbilityButtonsView AbilityButtonsFor(const Player& player);
    // Tells the presentation the buttons' view after a rule changed it.
    void RefreshAbilityButtons();
    // The class ability's button as the rules have it: whether it shows (not in a lesson, not
    // for the Valkyn), the class, whether the class has an ability to trigger at all, the kills
    // between two uses and the kills since the last. Raised at every hero turn and whenever the
    // count or the class's state changes.
    struct ClassAbilityButtonView {
        bool Shown = false;
        GearSet Class = GearSet::Valkyn;
        bool Active = false;
        int Cooldown = 0;
        int KillsSinceAbility = 0;
        bool Ready() const { return KillsSinceAbility >= Cooldown; }
    };
    static inline SessionState<engine::Event<const ClassAbilityButtonView&>> ClassAbilityButtonEvent{"GameManager::ClassAbilityButtonEvent"};
    static ClassAbilityButtonView ClassAbilityButtonFor(const Player& player);
    void RefreshClassAbilityButton();
    // The run-start bonus of the hero's class, once per run; the record takes what it changed.
    PlayerSave& ApplyClassAbilities(PlayerSave& save);
    // The class ability is over: back to the hero's turn without its start steps (the ability
    // costs no move), told to the state's listeners.
    void ReturnFromClassAbility();
    // The hero ended his turn on the power rune: the skill offer opens, and its listener enters
    // EnemyTurn when it closes. Without a listener the turn goes on at once.
    static inline SessionState<engine::Event<>> SkillOfferEvent{"GameManager::SkillOfferEvent"};
    // The hero can do nothing this turn (walled in, nothing ready): it passes to the monsters.
    static inline SessionState<engine::Event<>> WalledInEvent{"GameManager::WalledInEvent"};
    // The monsters' turn begins: the skill screen closes.
    static inline SessionState<engine::Event<>> EnemyTurnEvent{"GameManager::EnemyTurnEvent"};
    // The kill streak grew from the given count, or was broken.
    static inline SessionState<engine::Event<int>> KillStreakGrewEvent{"GameManager::KillStreakGrewEvent"};
    static inline SessionState<engine::Event<>> KillStreakBrokenEvent{"GameManager::KillStreakBrokenEvent"};
    // The mana regeneration gauge: the turns left as the rules count them when the hero acts,
    // and whether the flasks are full (the gauge then rests).
    struct ManaRegenView {
        int TurnsLeft = 0;
        float Fill = 0.0f;
        bool Full = false;
    };
    static inline SessionState<engine::Event<const ManaRegenView&>> ManaRegenEvent{"GameManager::ManaRegenEvent"};
    // A scene change the rules ask for; the curtain takes it up. Without a listener the scene
    // is loaded at once.
    static inline SessionState<engine::Event<const std::string&>> SceneChangeEvent{"GameManager::SceneChangeEvent"};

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
    // The same through the curtain: the pause menu's way out, which abandons the run.
    void FadeToMainMenu();
    void NextQuest();
    void RestartQuest();

    Player* GetPlayer();
    // The hero fell and nothing raises him again: the run (or the quest) is over.
    bool RunLost();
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
    engine::Routine PassWalledInTurn();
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
    // Pays gold through the bookkeeper and tells the presentation.
    void AwardGold(int amount);
    bool StartQuestWithId(int questId);

    engine::Ref<Player> _player;
    std::vector<engine::Ref<BaseEnemy>> _currentEnemies;
    int _enemiesFinished = 0;
    Common _common;
    // Set once the run has been left: a hero turn that still begins must not write it back.
    bool _runLeft = false;
};

} // namespace game
