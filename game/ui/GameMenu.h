#pragma once
// The game scene's overlay: the hero's hearts and mana flasks, the kill-streak skulls, the
// level caption, and the ability buttons that switch the hero's action mode.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Prefab.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"
#include "game/misc/Session.h"
#include "game/models/Enums.h"
#include "game/turn/Common.h"
#include "game/turn/GameManager.h"
#include "game/units/UnitTypes.h"

namespace engine {
class Button;
class CanvasGroup;
class GameObject;
class Image;
class Text;
class Transform;
struct Sprite;
}

namespace game {

class Player;
class SettingsSave;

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
    // Says, on the level that lays the tome, what it is for; gone with the hero's first action.
    engine::Ref<engine::GameObject> TomeMessage;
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
    // The ability buttons' frame, and the frame while the button's mode is on.
    std::shared_ptr<engine::Sprite> AbilityFrame, AbilityFrameSelected;
    engine::Color AbilityFrameColor = engine::Color::White(), AbilityFrameSelectedColor = engine::Color::White();

    // The class ability's button, its kill count, the confirmation window (its text, its
    // confirm and close buttons) and the cancel picture.
    engine::Ref<engine::GameObject> ClassAbilityObject;
    engine::Ref<engine::Button> ClassAbilityBtn;
    engine::Ref<engine::Text> ClassAbilityText;
    engine::Ref<engine::GameObject> ClassAbilityConfirmation;
    engine::Ref<engine::Text> ClassAbilityConfirmationText;
    engine::Ref<engine::Button> ClassAbilityConfirmBtn;
    engine::Ref<engine::Button> ClassAbilityCloseBtn;
    std::shared_ptr<engine::Sprite> CrossSprite;
    // The button's picture for each class (the Valkyn has none).
    std::map<GearSet, std::shared_ptr<engine::Sprite>> ClassIcons;
    // Seconds the confirmation takes to close before the ability acts.
    static constexpr float CLASS_ABILITY_DELAY = 0.1f;
    // Hidden in a lesson and for a class without a button; else the class picture (the cancel
    // while its mode is on), usable once enough kills were made since the last use. A class
    // without an ability to trigger keeps its button usable: it tells of the class's trait.
    void CheckClassAbilityIcon();
    void ShowClassAbilityButton(const GameManager::ClassAbilityButtonView& view);
    // The confirmation's confirm button: the window closes, then the ability acts.
    void ActivateClassAbility();
    // The confirmation's close button: the window closes and the hero's mode goes back.
    void CloseClassAbilityConfirmation();
    bool ClassAbilityConfirmationOpen() const;

    // The skill screen the power rune opens: its group, the template of one offered card
    // (a SelectSkill), the cards' parent, the two fortifications.
    static constexpr float SKILL_SCREEN_FADE = 0.2f;
    static constexpr int MOST_HEARTS = 8;
    engine::Ref<engine::CanvasGroup> SelectSkillCanvas;
    engine::Prefab SelectSkillTemplate;
    engine::Ref<engine::GameObject> SkillHolder;
    engine::Ref<engine::Button> HealthUpBtn, RegenBtn;
    // Opens the screen with one card per skill of the level's offer; when nothing on it could
    // be taken it stays closed and the monsters move.
    void ShowSelectSkillScreen();
    void HideSelectSkillScreen();
    // The blessing taken at the rune's screen: the button's name ("HealthUpBtn" or "RegenBtn").
    static inline SessionState<engine::Event<const std::string&>> FortificationChosenEvent{"GameMenu::FortificationChosenEvent"};
    // An ability button pressed during the hero's turn: its name ("LeapButton", "BashButton",
    // "SpearButton", "JudgmentBtn", "ClassAbilityBtn", "FollowBtn", "RecallBtn").
    static inline SessionState<engine::Event<const std::string&>> AbilityChosenEvent{"GameMenu::AbilityChosenEvent"};
    // "+1 Heart" or "Regen"; only the first choice on an open screen counts.
    void ClickFortificationIcon(const std::string& type);
    // The screen is open and waits for the player's choice.
    static bool AwaitsSkillChoice();

    // The list of obtained skills, rebuilt at each opening: in a quest a title row (its first
    // text the quest's name), then a row (an ObtainedSkill) per held skill.
    engine::Ref<engine::GameObject> ObtainedSkillsHolder;
    engine::Prefab ObtainedQuestTitleTemplate;
    engine::Prefab ObtainedSkillTemplate;
    void ClickedObtainedSkillsMenu();

    // The settings toggles' pictures and the two sprites they show.
    engine::Ref<engine::Image> AudioToggleImage, MusicToggleImage, VibrateToggleImage, FatFingerToggleImage;
    std::shared_ptr<engine::Sprite> OnToggle, OffToggle;
    engine::Color OnToggleColor = engine::Color::White(), OffToggleColor = engine::Color::White();
    void AudioToggled();
    void MusicToggled();
    void VibrateToggled();
    void FatFingerToggled();
    // Every toggle picture shows its flag of the settings in use.
    void ShowSettings();

    // The engine's time stands still while paused.
    void ToggleTime(bool pause);
    // Leaves the run for the main menu; the run's save goes with it.
    void GoToMenu();
    // The store page of the game, when the platform names one.
    void RateGame();
    void WriteFeedback() {}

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
    void Start() override;
    void OnDestroy() override;

private:
    Player* GetPlayer();
    // One card per offered skill under SkillHolder; true when one of them can be taken.
    bool DealSkillCards();
    // Flips one flag of the settings, writes the file and shows the new value on the picture.
    bool FlipSetting(bool SettingsSave::*flag, engine::Image* picture);
    void ShowToggle(engine::Image* picture, bool on) const;
    // The start of a hero turn, before the hero's own components hear it.
    void OnPlayerTurn();
    // Every ability button as the rules have it now.
    void ShowAbilityButtons(const GameManager::AbilityButtonsView& view);
    static void Refill(engine::GameObject* row, const engine::Prefab& full, const engine::Prefab& empty,
                       int current, int total, int most);

    engine::Ref<Player> _player;
    Common _common;
    bool _pausedTime = false;
    engine::EventToken _heartsToken = 0, _manaToken = 0, _streakToken = 0, _tomeToken = 0, _levelToken = 0, _playerTurnToken = 0,
                       _abilityButtonsToken = 0, _toggleAbilityToken = 0, _skillOfferToken = 0, _tomeLaidToken = 0, _afterTurnToken = 0,
                       _panelToken = 0, _classButtonToken = 0;
    GameManager::ClassAbilityButtonView _classView;
    engine::Routine ActivateAfterDelay();
};

} // namespace game
