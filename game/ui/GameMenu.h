#pragma once
// The game scene's overlay: the hero's hearts and mana flasks, the kill-streak skulls, the
// level caption, and the ability buttons that switch the hero's action mode.
#include <array>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Prefab.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"
#include "game/misc/Session.h"
#include "game/turn/Common.h"
#include "game/units/UnitTypes.h"

namespace engine {
class Button;
class GameObject;
class Text;
class Transform;
}

namespace game {

class Player;

class GameMenu : public engine::Component {
public:
    static inline SessionState<engine::Ref<GameMenu>> Instance{"GameMenu::Instance"};

    engine::Ref<engine::GameObject> HeartContainer;
    engine::Prefab FullHeart;
    engine::Prefab EmptyHeart;
    engine::Ref<engine::GameObject> ManaContainer;
    engine::Prefab FullMana;
    engine::Prefab EmptyMana;
    // One child picture per step of the streak.
    engine::Ref<engine::GameObject> KillStreakParent;
    engine::AudioClipPtr KillStreakClip;
    // Shown while the hero carries the tome.
    engine::Ref<engine::GameObject> TomeIndicator;
    // The victory panel's three stars (child 0 turns, 1 kills, 2 no heart lost) and counts.
    engine::Ref<engine::GameObject> Stars;
    engine::Ref<engine::GameObject> TurnBonusStar;
    engine::Ref<engine::GameObject> KillBonusStar;
    engine::Ref<engine::GameObject> HitBonusStar;
    engine::Ref<engine::Text> TurnsRequiredText;
    engine::Ref<engine::Text> TurnsScoredText;
    // The level caption: the stage of a quest, the lesson's word, or the level number.
    engine::Ref<engine::Text> IslandLevelText;

    // The six ability buttons. Each has two child pictures: 0 the ability, 1 the cancel shown
    // while its mode is on.
    enum class AbilityButton { Leap, Bash, Spear, Follow, Recall, Judgment };
    static constexpr int ABILITY_BUTTONS = 6;
    engine::Ref<engine::Button> LeapButton, BashButton, SpearButton, FollowBtn, RecallBtn, JudgmentBtn;
    // The turns left of the bash's cooldown, on the bash button.
    engine::Ref<engine::Text> BashCooldownText;

    engine::Button* ButtonOf(AbilityButton which) const;
    // The button takes presses (its own flag; the panel's group may still hold it).
    void SetUsable(AbilityButton which, bool usable);
    bool IsUsable(AbilityButton which) const;
    void ShowButton(AbilityButton which, bool shown);
    bool IsShown(AbilityButton which) const;
    // Child 0 (the ability) when its mode is off, child 1 (cancel) when on.
    void ShowModeIcon(AbilityButton which, bool modeActive);
    // "Leap", "Bash", "Throw", "Judgment", "ClassAbility", "Follow" or "Recall": switches the
    // hero's mode (back to normal or free walk when it is on already) or runs the action.
    void AbilityButtonClick(const std::string& ability);
    // Normal, or free walk once no monster lives (the leap lesson keeps normal).
    PlayerMode NormalOrFree() const;
    // Every ability button's group shows it full when usable, half when not.
    void HandleAbilityButtonInteraction();
    // Shown while the hero holds at least one skill; opens the list of them.
    engine::Ref<engine::GameObject> SkillBook;

    void UpdateHearts();
    void UpdateMana();
    void AddKillStreakSkull(int childIndex);
    void ResetKillStreakSkulls();
    void HandleVictoryStats(bool killBonus, bool hitBonus, bool turnBonus);
    void HandleLevelText();
    // The caption of a level: "{stage}/{stages}" in a quest, the lesson's word in a tutorial,
    // else the level number.
    static std::string LevelCaption(int level, bool quest, int stage, int stages);
    // The streak is complete: the skulls fade and go (the reward comes once a level).
    engine::Routine KillStreakAchievedAnimation();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    Player* GetPlayer();
    // The start of a hero turn, before the hero's own components hear it.
    void OnPlayerTurn();
    static void Refill(engine::GameObject* row, const engine::Prefab& full, const engine::Prefab& empty,
                       int current, int total, int most);

    engine::Ref<Player> _player;
    Common _common;
    engine::EventToken _heartsToken = 0, _manaToken = 0, _streakToken = 0, _tomeToken = 0, _levelToken = 0, _playerTurnToken = 0,
                       _spearButtonsToken = 0;
};

} // namespace game
