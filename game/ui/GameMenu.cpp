/*
 * Keeps the in-game overlay in step with the hero, the map and the turn, and turns button presses
 * into hero modes, turn changes and saved settings. Awake subscribes to the events; the handlers
 * then read the current counts or the view they are given and redraw hearts, mana and ability
 * buttons. An ability that needs a mode toggles Player::Mode, after which the viable cells are
 * highlighted again. The skill screen holds the turn in ChoosingSkill, and closing it hands over
 * to the enemies. Pausing uses the global time scale, which must be restored on leaving.
 */
#include "game/ui/GameMenu.h"

#include <algorithm>
#include <string>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/device/Device.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/progression/AchievementHelper.h"
#include "game/board/MapManager.h"
#include "game/content/Characters.h"
#include "game/misc/Helpers.h"
#include "game/misc/Links.h"
#include "game/misc/Settings.h"
#include "game/misc/Sounds.h"
#include "game/progression/Skills.h"
#include "game/models/SaveSkill.h"
#include "game/models/SaveSystem.h"
#include "game/models/SaveValidation.h"
#include "game/turn/GameManager.h"
#include "game/ui/AudioManager.h"
#include "game/ui/SelectSkill.h"
#include "game/ui/SkillTree.h"
#include "game/ui/ToggleBoolAnimator.h"
#include "game/units/ClassAbilities.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "game/units/Leap.h"
#include "game/units/ShieldBash.h"
#include "game/units/Throw.h"
#include "game/enemies/BaseEnemy.h"

namespace game {

// The handlers capture this, so each token stored here needs its matching Unsubscribe in
// OnDestroy; a handler left behind would run on a destroyed menu.
void GameMenu::Awake() {
    Instance = this;
    _heartsToken = Health::HeartsChangedEvent.Subscribe([this] { UpdateHearts(); });
    _manaToken = Mana::ManaChangedEvent.Subscribe([this] { UpdateMana(); });
    _streakToken = Player::KillStreakAchievedEvent.Subscribe([this] { StartRoutine(KillStreakAchievedAnimation()); });
    _levelToken = MapManager::LevelReadyEvent.Subscribe([this] { HandleLevelText(); });
    // The overlay exists before the hero: this runs before his components' turn-start handlers.
    _playerTurnToken = GameManager::PlayerTurnEvent.Subscribe([this] { OnPlayerTurn(); });
    _abilityButtonsToken = GameManager::AbilityButtonsEvent.Subscribe(
        [this](const GameManager::AbilityButtonsView& view) { ShowAbilityButtons(view); });
    // The mode's button shows its cancel picture while the mode is on.
    _toggleAbilityToken = Player::ToggleAbilityEvent.Subscribe([this] {
        // With no hero the mode counts as Normal, so the four buttons below show their ordinary
        // picture instead of the cancel one.
        const Player* player = GetPlayer();
        const PlayerMode mode = player ? player->Mode : PlayerMode::Normal;
        ShowModeIcon(AbilityButton::Leap, mode == PlayerMode::Leap);
        ShowModeIcon(AbilityButton::Bash, mode == PlayerMode::ShieldBash);
        ShowModeIcon(AbilityButton::Spear, mode == PlayerMode::Throw);
        ShowModeIcon(AbilityButton::Judgment, mode == PlayerMode::Judgment);
        HandleAbilityButtonInteraction();
    });
    _skillOfferToken = GameManager::SkillOfferEvent.Subscribe([this] { ShowSelectSkillScreen(); });
    _classButtonToken = GameManager::ClassAbilityButtonEvent.Subscribe(
        [this](const GameManager::ClassAbilityButtonView& view) { ShowClassAbilityButton(view); });
    // An action is under way: the hero is back in the normal mode, so no button shows its cancel.
    _panelToken = GameManager::AbilitiesPanelEvent.Subscribe([this](bool on) {
        if (on) return;
        for (int i = 0; i < ABILITY_BUTTONS; ++i) ShowModeIcon(static_cast<AbilityButton>(i), false);
    });
    // The message stays up from the laying of the tome until the hero's next after-turn event.
    _tomeLaidToken = MapManager::TomeLaidEvent.Subscribe([this] {
        if (TomeMessage) TomeMessage->SetActive(true);
    });
    _afterTurnToken = GameManager::PlayerAfterTurnEvent.Subscribe([this] {
        if (TomeMessage) TomeMessage->SetActive(false);
    });
    _tomeToken = Player::HoldingTomeEvent.Subscribe([this] {
        if (TomeIndicator) TomeIndicator->SetActive(true);
    });
}

// GetPlayer is called here just to fill the cached reference; its result may be null, and later
// calls look the hero up again.
void GameMenu::Start() {
    GetPlayer();
    ShowSettings();
    CheckClassAbilityIcon();
}

void GameMenu::OnDestroy() {
    // Another menu may have taken over Instance since this one woke, so it is cleared only while
    // it still points here.
    if (Instance.Get() == this) Instance = nullptr;
    // Time must not stay still in whatever comes after the scene.
    if (_pausedTime) engine::Time::timeScale = 1.0f;
    Health::HeartsChangedEvent.Unsubscribe(_heartsToken);
    Mana::ManaChangedEvent.Unsubscribe(_manaToken);
    Player::KillStreakAchievedEvent.Unsubscribe(_streakToken);
    Player::HoldingTomeEvent.Unsubscribe(_tomeToken);
    MapManager::LevelReadyEvent.Unsubscribe(_levelToken);
    GameManager::PlayerTurnEvent.Unsubscribe(_playerTurnToken);
    GameManager::AbilityButtonsEvent.Unsubscribe(_abilityButtonsToken);
    Player::ToggleAbilityEvent.Unsubscribe(_toggleAbilityToken);
    MapManager::TomeLaidEvent.Unsubscribe(_tomeLaidToken);
    GameManager::PlayerAfterTurnEvent.Unsubscribe(_afterTurnToken);
    GameManager::SkillOfferEvent.Unsubscribe(_skillOfferToken);
    GameManager::AbilitiesPanelEvent.Unsubscribe(_panelToken);
    GameManager::ClassAbilityButtonEvent.Unsubscribe(_classButtonToken);
}

// The skill book stays hidden until the hero has at least one accrued skill, so an empty book
// can't be opened from it.
void GameMenu::OnPlayerTurn() {
    Player* player = GetPlayer();
    if (!player) return;
    if (engine::GameObject* book = SkillBook.Get()) book->SetActive(!player->AccruedSkills.empty());
    CheckClassAbilityIcon();
}

// Applies one snapshot of the hero's abilities to the buttons. Shown and usable are separate: a
// button may be visible yet refuse presses. Leap and Bash get no visibility here, so whatever set
// it before stands.
void GameMenu::ShowAbilityButtons(const GameManager::AbilityButtonsView& view) {
    SetUsable(AbilityButton::Leap, view.LeapUsable);
    SetUsable(AbilityButton::Bash, view.BashUsable);
    if (engine::Text* text = BashCooldownText.Get()) {
        // With 2 turns left the label reads "2"; at 0 it is hidden and its old text is left alone,
        // since nobody sees it.
        text->gameObject()->SetActive(view.BashTurnsLeft != 0);
        if (view.BashTurnsLeft != 0) text->text = std::to_string(view.BashTurnsLeft);
    }
    ShowButton(AbilityButton::Follow, view.Follow);
    SetUsable(AbilityButton::Follow, view.FollowUsable);
    ShowButton(AbilityButton::Recall, view.Recall);
    ShowButton(AbilityButton::Judgment, view.Judgment);
    SetUsable(AbilityButton::Judgment, view.JudgmentUsable);
    ShowButton(AbilityButton::Spear, view.Spear());
    SetUsable(AbilityButton::Spear, view.SpearUsable);
    // Must come last: it derives the fading from the interactable flags that the calls above have
    // just set.
    HandleAbilityButtonInteraction();
}

// Looks the hero up lazily, because the overlay wakes before he exists. An empty reference is
// looked up again at the next call, so callers must handle null but need no set-up order.
Player* GameMenu::GetPlayer() {
    if (!_player) _player = Player::Instance.Get();
    return _player.Get();
}

// Rebuilds a row of icons from scratch instead of changing single icons. With current 2, total 3
// and most 5 it creates two full icons and one empty. With current 6, total 7 and most 5 both
// counts are cut to 5, giving five full ones. A negative count becomes 0, and most must not be
// negative, since std::clamp needs its lower bound not to exceed the upper.
void GameMenu::Refill(engine::GameObject* row, const engine::Prefab& full, const engine::Prefab& empty,
                      int current, int total, int most) {
    if (!row) return;
    engine::Transform* container = &row->transform();
    for (engine::Transform* child : container->children()) engine::Destroy(child->gameObject());
    // The row has room for what the rules allow, whatever the counts say.
    const int icons = std::clamp(total, 0, most);
    // Clamped against icons, not total, so the full icons can't outnumber the row and the second
    // loop never starts past its end.
    const int filled = std::clamp(current, 0, icons);
    for (int i = 0; i < filled; ++i)
        engine::Instantiate(full, container);
    for (int i = filled; i < icons; ++i)
        engine::Instantiate(empty, container);
}

// Reads the counts from the hero at the time of the event, which carries none itself. Before the
// hero or his Health exists the row is left as it is.
void GameMenu::UpdateHearts() {
    Player* player = GetPlayer();
    if (!player || !player->Health) return;
    Refill(HeartContainer.Get(), FullHeart, EmptyHeart, player->Health->CurrentHealth, player->Health->TotalHealth,
           SaveValidation::MAX_HEARTS);
}

void GameMenu::UpdateMana() {
    Player* player = GetPlayer();
    if (!player || !player->Mana) return;
    Refill(ManaContainer.Get(), FullMana, EmptyMana, player->Mana->CurrentMana, player->Mana->TotalMana,
           SaveValidation::MAX_MANA);
}

// Lights the skull at a zero-based position in the row. Any one of the three skills below is
// enough; without them the streak isn't shown. An index outside the row is ignored, which also
// covers a row that KillStreakAchievedAnimation has emptied.
void GameMenu::AddKillStreakSkull(int childIndex) {
    Player* player = GetPlayer();
    engine::GameObject* skulls = KillStreakParent.Get();
    if (!player || !skulls) return;
    if (!player->HasSkill(SkillType::Efficiency) && !player->HasSkill(SkillType::BurningResolve) &&
        !player->HasSkill(SkillType::LetThereBeLight))
        return;
    if (childIndex < 0 || childIndex >= skulls->transform().childCount()) return;
    if (auto* image = skulls->transform().GetChild(childIndex)->gameObject()->GetComponent<engine::Image>())
        image->SetEnabled(true);
}

// Disables the images but keeps the objects, so AddKillStreakSkull can light the same positions
// again.
void GameMenu::ResetKillStreakSkulls() {
    engine::GameObject* skulls = KillStreakParent.Get();
    if (!skulls) return;
    for (engine::Transform* child : skulls->transform().children())
        if (auto* image = child->gameObject()->GetComponent<engine::Image>()) image->SetEnabled(false);
}

// Triggers the fade on the skulls, gives it one second to play and then destroys them. Destroying
// them at once would cut the animation off.
engine::Routine GameMenu::KillStreakAchievedAnimation() {
    engine::GameObject* skulls = KillStreakParent.Get();
    if (!skulls) co_return;
    for (engine::Transform* child : skulls->transform().children())
        if (auto* animator = child->gameObject()->GetComponent<engine::Animator>()) animator->SetTrigger("FadeOut");
    Sounds::Play(KillStreakClip);
    co_await engine::Wait{1.0f};
    // The row may have gone with the scene during the wait.
    skulls = KillStreakParent.Get();
    if (!skulls) co_return;
    for (engine::Transform* child : skulls->transform().children()) engine::Destroy(child->gameObject());
}

// The earned array follows the order of the stars (turn, kill, hit), not the order of the
// parameters; the three arrays must stay aligned. With the hit and turn bonuses but no kill bonus,
// children 0 and 2 of Stars light up and child 1 is untouched, so there can be a gap. Nothing is
// switched off here: the stars are expected to start hidden.
void GameMenu::HandleVictoryStats(bool killBonus, bool hitBonus, bool turnBonus) {
    const bool earned[] = {turnBonus, killBonus, hitBonus};
    engine::GameObject* bonusStars[] = {TurnBonusStar.Get(), KillBonusStar.Get(), HitBonusStar.Get()};
    engine::GameObject* stars = Stars.Get();
    for (int i = 0; i < 3; ++i) {
        if (!earned[i]) continue;
        if (bonusStars[i]) bonusStars[i]->SetActive(true);
        if (stars && i < stars->transform().childCount()) stars->transform().GetChild(i)->gameObject()->SetActive(true);
    }
    if (const GameManager* gm = GameManager::Instance.Get()) {
        if (TurnsRequiredText) TurnsRequiredText->text = std::to_string(gm->Counters.TurnsRequiredForBonus);
        if (TurnsScoredText) TurnsScoredText->text = std::to_string(gm->Counters.TurnsThisGame);
    }
}

// A quest takes precedence over the level number: stage 2 of 5 gives "2/5" whatever the level.
// Otherwise levels -6 to -1 have a word for what they teach, and other numbers, 0 included, are
// printed as they are.
std::string GameMenu::LevelCaption(int level, bool quest, int stage, int stages) {
    if (quest) return std::to_string(stage) + "/" + std::to_string(stages);
    switch (level) {
    case -6: return "Move";
    case -5: return "Leap";
    case -4: return "Inspect";
    case -3: return "Attack";
    case -2: return "Lunge";
    case -1: return "Bash";
    default: return std::to_string(level);
    }
}

void GameMenu::HandleLevelText() {
    const MapManager* map = MapManager::Instance.Get();
    if (!IslandLevelText || !map) return;
    IslandLevelText->text = LevelCaption(map->Level, map->IsQuest(), map->Quest.CurrentStage, map->Quest.TotalLevels);
}

// The one place that ties an AbilityButton value to its widget. The result is null for a button
// that isn't set, so each caller checks it; the final return covers a value outside the
// enumeration.
engine::Button* GameMenu::ButtonOf(AbilityButton which) const {
    switch (which) {
    case AbilityButton::Leap: return LeapButton.Get();
    case AbilityButton::Bash: return BashButton.Get();
    case AbilityButton::Spear: return SpearButton.Get();
    case AbilityButton::Follow: return FollowBtn.Get();
    case AbilityButton::Recall: return RecallBtn.Get();
    case AbilityButton::Judgment: return JudgmentBtn.Get();
    }
    return nullptr;
}

// Changes just the interactable flag. The dimming follows when HandleAbilityButtonInteraction
// runs, so call that after a batch of changes.
void GameMenu::SetUsable(AbilityButton which, bool usable) {
    if (engine::Button* button = ButtonOf(which)) button->interactable = usable;
}

bool GameMenu::IsUsable(AbilityButton which) const {
    const engine::Button* button = ButtonOf(which);
    return button && button->interactable;
}

void GameMenu::ShowButton(AbilityButton which, bool shown) {
    if (engine::Button* button = ButtonOf(which)) button->gameObject()->SetActive(shown);
}

// Reads the button's own active flag, so the answer stays true even while a parent of the button
// is hidden.
bool GameMenu::IsShown(AbilityButton which) const {
    const engine::Button* button = ButtonOf(which);
    return button && button->gameObject()->activeSelf();
}

void GameMenu::ShowModeIcon(AbilityButton which, bool modeActive) {
    engine::Button* button = ButtonOf(which);
    if (!button) return;
    engine::Transform& t = button->transform();
    // Child 0 holds the ordinary picture and child 1 the cancel picture, so the order of children
    // in the button matters. Each is checked by count, which lets a button with one picture or
    // none pass through.
    if (t.childCount() > 0) t.GetChild(0)->gameObject()->SetActive(!modeActive);
    if (t.childCount() > 1) t.GetChild(1)->gameObject()->SetActive(modeActive);
    // The frame lights up while the mode is on.
    if (auto* frame = button->gameObject()->GetComponent<engine::Image>()) {
        // The frame without a selected sprite keeps the ordinary one, and the colour alone then
        // marks the mode.
        if (AbilityFrame) frame->sprite = modeActive && AbilityFrameSelected ? AbilityFrameSelected : AbilityFrame;
        frame->color = modeActive ? AbilityFrameSelectedColor : AbilityFrameColor;
    }
}

// The mode to fall back to when an ability is left: FreeWalk once no enemies remain, otherwise
// Normal. Level -5, the one captioned "Leap", stays in Normal even with no enemies, so free
// walking can't replace the leap there. Without a game manager the answer is Normal too.
PlayerMode GameMenu::NormalOrFree() const {
    const MapManager* map = MapManager::Instance.Get();
    if (map && map->Level == -5) return PlayerMode::Normal;
    const GameManager* gm = GameManager::Instance.Get();
    return gm && gm->GetAllEnemies().empty() ? PlayerMode::FreeWalk : PlayerMode::Normal;
}

// Handles a press by the word wired to the button. The old cell marks are reset first, then the
// mode changes, and last the cells are highlighted for the new mode; highlighting earlier would
// use the mode being left.
void GameMenu::AbilityButtonClick(const std::string& ability) {
    Player* player = GetPlayer();
    if (!player) return;
    // Maps the word of the press to the button name that listeners of AbilityChosenEvent receive;
    // they differ in places, as "Throw" is reported as "SpearButton". The event is raised before
    // the checks below, so it tells of a press, not of an ability carried out.
    static const std::pair<const char*, const char*> BUTTONS[] = {
        {"Leap", "LeapButton"},   {"Bash", "BashButton"},           {"Throw", "SpearButton"}, {"Judgment", "JudgmentBtn"},
        {"ClassAbility", "ClassAbilityBtn"}, {"Follow", "FollowBtn"}, {"Recall", "RecallBtn"}};
    for (const auto& [word, button] : BUTTONS)
        if (ability == word) AbilityChosenEvent.Invoke(button);
    _common.TriggerEvent(EventTriggerType::ResetViables, 0);
    // A second press on the same ability leaves it: from Normal, Leap gives Leap, and Leap again
    // gives Normal or FreeWalk. Pressing a different ability switches straight over without
    // passing through Normal.
    auto toggle = [&](PlayerMode mode) { player->Mode = player->Mode == mode ? NormalOrFree() : mode; };
    if (ability == "Leap") {
        // Entering the leap needs it to be usable, but leaving doesn't: a hero already in Leap
        // mode can step out even if the leap has since become unusable.
        if (GameManager::AbilityButtonsFor(*player).LeapUsable) toggle(PlayerMode::Leap);
        else if (player->Mode == PlayerMode::Leap) player->Mode = NormalOrFree();
    } else if (ability == "Bash") {
        toggle(PlayerMode::ShieldBash);
    } else if (ability == "Throw") {
        toggle(PlayerMode::Throw);
    } else if (ability == "Judgment") {
        toggle(PlayerMode::Judgment);
    } else if (ability == "ClassAbility") {
        const GameManager::ClassAbilityButtonView view = GameManager::ClassAbilityButtonFor(*player);
        if (!view.Shown) return;
        // Tested before Ready, so a class with a passive trait gets its explanation whatever its
        // readiness says. The hero's mode is not set to ClassAbility here, and a second press
        // closes the window.
        if (!view.Active) {
            // A class without an ability to trigger: the button tells of its trait, nothing more.
            if (ClassAbilityConfirmationOpen()) {
                CloseClassAbilityConfirmation();
            } else if (const Character* c = CharacterCatalog::Find(view.Class)) {
                if (engine::Text* text = ClassAbilityConfirmationText.Get()) text->text = c->ClassAbility;
                // There is nothing to confirm for a trait, so the confirm button is hidden; the
                // window is shared, and the question further down turns the button on again.
                if (engine::Button* confirm = ClassAbilityConfirmBtn.Get()) confirm->gameObject()->SetActive(false);
                if (engine::GameObject* window = ClassAbilityConfirmation.Get()) window->SetActive(true);
            }
            // The viable cells were reset at the top of the press, so they are highlighted again
            // before this early return.
            player->HighlightViableHexes();
            CheckClassAbilityIcon();
            return;
        }
        if (!view.Ready()) return;
        toggle(PlayerMode::ClassAbility);
    } else if (ability == "Follow") {
        if (player->Throw) player->Throw->FollowIn();
    } else if (ability == "Recall") {
        if (player->Throw) player->Throw->StartRecall();
    } else {
        return;
    }
    // Follow and Recall act at once instead of setting a mode to aim with, so they close the
    // abilities panel and skip the highlighting and the question.
    if (ability == "Follow" || ability == "Recall") {
        if (GameManager* gm = GameManager::Instance.Get()) gm->ToggleAbilitiesPanel(false);
        return;
    }
    player->HighlightViableHexes();
    // The question before an ability that needs no aim; any other press closes it.
    const bool asking = player->Mode == PlayerMode::ClassAbility && ClassAbilities::NeedsConfirmation();
    if (asking) {
        if (engine::Text* text = ClassAbilityConfirmationText.Get()) text->text = ClassAbilities::GetAbilityDesc();
        if (engine::Button* confirm = ClassAbilityConfirmBtn.Get()) confirm->gameObject()->SetActive(true);
    }
    if (engine::GameObject* window = ClassAbilityConfirmation.Get()) window->SetActive(asking);
    CheckClassAbilityIcon();
}

bool GameMenu::ClassAbilityConfirmationOpen() const {
    const engine::GameObject* window = ClassAbilityConfirmation.Get();
    return window && window->activeSelf();
}

// The window closes at once, while the ability itself waits for the delay. The mode stays
// ClassAbility meanwhile, which the routine relies on.
void GameMenu::ActivateClassAbility() {
    if (engine::GameObject* window = ClassAbilityConfirmation.Get()) window->SetActive(false);
    StartRoutine(ActivateAfterDelay());
}

engine::Routine GameMenu::ActivateAfterDelay() {
    co_await engine::Wait{CLASS_ABILITY_DELAY};
    // Looked up afresh after the wait, since the hero may be gone. The mode is checked again as
    // well: if he left ClassAbility during the delay, nothing is carried out.
    Player* player = GetPlayer();
    if (player && player->ClassAbilities && player->Mode == PlayerMode::ClassAbility) player->ClassAbilities->ExecuteClassAbility();
}

void GameMenu::CloseClassAbilityConfirmation() {
    if (engine::GameObject* window = ClassAbilityConfirmation.Get()) window->SetActive(false);
    Player* player = GetPlayer();
    // For a passive trait the hero isn't in ClassAbility mode, so closing the window is enough.
    // After a question the mode is undone as well, or he would be left aiming an ability he
    // declined.
    if (!player || player->Mode != PlayerMode::ClassAbility) return;
    _common.TriggerEvent(EventTriggerType::ResetViables, 0);
    player->Mode = NormalOrFree();
    player->HighlightViableHexes();
    CheckClassAbilityIcon();
}

// Recomputes the view from the hero as he is now, for moments when no ClassAbilityButtonEvent
// brings one, such as Start or a change of mode.
void GameMenu::CheckClassAbilityIcon() {
    const Player* player = GetPlayer();
    if (!player) {
        ShowClassAbilityButton({});
        return;
    }
    ShowClassAbilityButton(GameManager::ClassAbilityButtonFor(*player));
}

// Draws the slot from the view, but takes the mode from the hero, because the view doesn't carry
// it. The view is kept in _classView even when the button ends up hidden.
void GameMenu::ShowClassAbilityButton(const GameManager::ClassAbilityButtonView& view) {
    _classView = view;
    engine::GameObject* slot = ClassAbilityObject.Get();
    engine::Button* button = ClassAbilityBtn.Get();
    const auto icon = ClassIcons.find(view.Class);
    const std::shared_ptr<engine::Sprite> sprite = icon != ClassIcons.end() ? icon->second : nullptr;
    if (!view.Shown) {
        if (slot) slot->SetActive(false);
        // The button may live outside the slot object, so it is disabled as well as hidden.
        if (button) button->interactable = false;
        return;
    }
    if (slot) slot->SetActive(true);
    const Player* player = GetPlayer();
    const bool modeOn = player && player->Mode == PlayerMode::ClassAbility;
    if (button)
        if (auto* face = button->gameObject()->GetComponent<engine::Image>(); face && (sprite || CrossSprite))
            face->sprite = modeOn && CrossSprite ? CrossSprite : sprite;
    // Until the ability is ready the label counts kills towards the cooldown: 2 kills of 5 give
    // "2/5". Once ready the label is emptied and the button accepts presses.
    const bool ready = view.Ready();
    if (button) button->interactable = ready;
    if (engine::Text* text = ClassAbilityText.Get())
        text->text = ready ? std::string() : std::to_string(view.KillsSinceAbility) + "/" + std::to_string(view.Cooldown);
}

// ---- the skill screen ------------------------------------------------------------------------

void GameMenu::ShowSelectSkillScreen() {
    Player* player = GetPlayer();
    const Health* health = player ? player->Health : nullptr;
    const bool moreHearts = health && health->TotalHealth < MOST_HEARTS;
    const bool heal = health && health->CurrentHealth < health->TotalHealth;
    if (engine::Button* b = HealthUpBtn.Get()) b->interactable = moreHearts;
    if (engine::Button* b = RegenBtn.Get()) b->interactable = heal;
    engine::CanvasGroup* screen = SelectSkillCanvas.Get();
    // Cards are dealt before deciding whether to open, because whether one can be taken is known
    // only after it has been set up.
    const bool card = screen && DealSkillCards();
    // A screen with nothing to take would hold the turn for ever: it stays closed.
    if (!screen || (!moreHearts && !heal && !card)) {
        // Cards may have been dealt but all be disabled; they are cleared here because the screen
        // that would show them stays shut, and the turn goes straight to the enemies.
        if (engine::GameObject* holder = SkillHolder.Get())
            for (engine::Transform* child : holder->transform().children()) engine::Destroy(child->gameObject());
        if (GameManager* gm = GameManager::Instance.Get()) gm->UpdateState(GameState::EnemyTurn);
        return;
    }
    ToggleBoolAnimator::FadePanel(screen, true, SKILL_SCREEN_FADE);
}

// Replaces the cards in the holder with the level's offer and returns whether at least one can be
// taken. With three cards of which two are disabled it returns true; with none dealt, or all
// disabled, it returns false.
bool GameMenu::DealSkillCards() {
    engine::GameObject* holder = SkillHolder.Get();
    const GameManager* gm = GameManager::Instance.Get();
    if (!holder || !gm || !SelectSkillTemplate) return false;
    for (engine::Transform* child : holder->transform().children()) {
        // Hidden as well as destroyed, so an old card doesn't take up room beside the new ones
        // while its destruction is pending.
        child->gameObject()->SetActive(false);
        engine::Destroy(child->gameObject());
    }
    bool takeable = false;
    for (const SaveSkill& offered : gm->SelectedSkillsForLevel) {
        const Skill* skill = SkillCatalog::Find(offered.SkillType);
        if (!skill) {
            engine::Log::Warning("The level offers a skill the catalogue does not have: " +
                                 std::to_string(static_cast<int>(offered.SkillType)));
            // An unknown skill costs the player that one card; the rest of the offer is still
            // dealt.
            continue;
        }
        engine::GameObject* obj = engine::Instantiate(SelectSkillTemplate, &holder->transform());
        obj->name = SelectSkill::CardName(skill->SkillType);
        auto* card = obj->GetComponent<SelectSkill>();
        if (!card) continue;
        // The skill must be assigned before Init, which sets the card up, and Disabled is asked
        // only after that.
        card->Skill = *skill;
        card->Init();
        takeable = takeable || !card->Disabled();
    }
    return takeable;
}

// Takes one of the two choices that are not cards. SkillSelected guards against a second press
// while the screen fades, and the word is checked before the flag is set, so an unknown one
// doesn't use up the choice.
void GameMenu::ClickFortificationIcon(const std::string& type) {
    if (GameManager::SkillSelected) return;
    Player* player = GetPlayer();
    Health* health = player ? player->Health : nullptr;
    if (!health || (type != "+1 Heart" && type != "Regen")) return;
    GameManager::SkillSelected = true;
    FortificationChosenEvent.Invoke(type == "+1 Heart" ? "HealthUpBtn" : "RegenBtn");
    if (type == "+1 Heart") {
        // The total is raised first, so the new heart already counts when Heal runs.
        health->TotalHealth += 1;
        health->Heal(1);
    } else {
        // The achievement looks at health and mana as they were before the heal, so this call has
        // to come first.
        AchievementHelper::CheckLayOnHands(health->CurrentHealth, player->Mana ? player->Mana->CurrentMana : 0);
        health->Heal(10);
    }
    HideSelectSkillScreen();
}

void GameMenu::HideSelectSkillScreen() {
    if (engine::GameObject* holder = SkillHolder.Get())
        for (engine::Transform* child : holder->transform().children()) engine::Destroy(child->gameObject());
    // The fade's callback may run after the menu is destroyed, so it holds a reference it can test
    // instead of a bare this.
    engine::Ref<GameMenu> self = this;
    ToggleBoolAnimator::FadePanel(SelectSkillCanvas.Get(), false, SKILL_SCREEN_FADE, [self] {
        if (!self.Get()) return;
        // The turn passes on only if the game is still choosing a skill; if the state has moved on
        // during the fade, forcing EnemyTurn would overwrite it.
        if (GameManager* gm = GameManager::Instance.Get(); gm && gm->State == GameState::ChoosingSkill)
            gm->UpdateState(GameState::EnemyTurn);
    });
}

// True while the player still has to pick: the state, the visible screen, its interactable flag
// and the untouched SkillSelected must agree. A missing manager, menu or screen gives false.
bool GameMenu::AwaitsSkillChoice() {
    const GameManager* gm = GameManager::Instance.Get();
    const GameMenu* menu = Instance.Get();
    const engine::CanvasGroup* screen = menu ? menu->SelectSkillCanvas.Get() : nullptr;
    return gm && gm->State == GameState::ChoosingSkill && screen && screen->gameObject()->activeInHierarchy() &&
           screen->interactable && !GameManager::SkillSelected;
}

// ---- the obtained skills ---------------------------------------------------------------------

void GameMenu::ClickedObtainedSkillsMenu() {
    engine::GameObject* holder = ObtainedSkillsHolder.Get();
    const Player* player = GetPlayer();
    if (!holder) return;
    const MapManager* map = MapManager::Instance.Get();
    std::optional<std::string> quest;
    // A quest without a name still fills the optional, so SkillTree::Fill can tell it from having
    // no quest at all.
    if (map && map->IsQuest()) quest = map->Quest.Name.value_or(std::string());
    SkillTree::Fill(holder->transform(), ObtainedQuestTitleTemplate, ObtainedSkillTemplate,
                    player ? player->AccruedSkills : std::vector<SkillType>{}, quest);
}

// ---- settings, pause and leaving -------------------------------------------------------------

void GameMenu::ShowToggle(engine::Image* picture, bool on) const {
    if (!picture) return;
    const std::shared_ptr<engine::Sprite>& sprite = on ? OnToggle : OffToggle;
    if (sprite) picture->sprite = sprite;
    picture->color = on ? OnToggleColor : OffToggleColor;
    // The label is searched for with inactive children included, so a hidden one is kept up to
    // date too.
    if (auto* state = picture->gameObject()->GetComponentInChildren<engine::Text>(true)) state->text = on ? "On" : "Off";
}

void GameMenu::ShowSettings() {
    const SettingsSave& settings = Settings::Current();
    ShowToggle(AudioToggleImage.Get(), settings.Audio);
    ShowToggle(MusicToggleImage.Get(), settings.Music);
    ShowToggle(VibrateToggleImage.Get(), settings.Vibrate);
    ShowToggle(FatFingerToggleImage.Get(), settings.FatFingerMode);
}

// One routine serves the four switches: the pointer to member picks which flag to flip. The new
// value is returned so the caller can apply it.
bool GameMenu::FlipSetting(bool SettingsSave::*flag, engine::Image* picture) {
    // The result isn't used; the call comes first because the next line dereferences the current
    // save without a check.
    Settings::Current();
    SettingsSave& settings = *SaveSystem::CurrentSettingsSave;
    settings.*flag = !(settings.*flag);
    // A failed write is logged, but the flag stays flipped in memory, and the picture and the
    // result follow it, so the switch works for this session.
    if (!SaveSystem::Save(settings)) engine::Log::Error("The settings could not be written to the settings file.");
    ShowToggle(picture, settings.*flag);
    return settings.*flag;
}

void GameMenu::AudioToggled() {
    const bool on = FlipSetting(&SettingsSave::Audio, AudioToggleImage.Get());
    // The setting is saved even when no audio manager exists; there is then just nothing to switch
    // right away.
    if (AudioManager* audio = AudioManager::Instance) audio->ToggleAudio(on);
}

void GameMenu::MusicToggled() {
    const bool on = FlipSetting(&SettingsSave::Music, MusicToggleImage.Get());
    if (AudioManager* audio = AudioManager::Instance) audio->ToggleMusic(on);
}

void GameMenu::VibrateToggled() {
    // Switched on, it vibrates once to show what it does.
    if (FlipSetting(&SettingsSave::Vibrate, VibrateToggleImage.Get())) Helpers::Vibrate();
}

// The taps resolve to cells through Settings::FatFingerMode, which reads the flag at each tap.
void GameMenu::FatFingerToggled() { FlipSetting(&SettingsSave::FatFingerMode, FatFingerToggleImage.Get()); }

// The time scale is global, so _pausedTime remembers that this menu stopped it, and OnDestroy
// restores it only in that case.
void GameMenu::ToggleTime(bool pause) {
    engine::Time::timeScale = pause ? 0.0f : 1.0f;
    _pausedTime = pause;
}

void GameMenu::GoToMenu() {
    // Time must run again before the fade to the main menu begins; this also clears _pausedTime.
    ToggleTime(false);
    if (GameManager* gm = GameManager::Instance.Get()) gm->FadeToMainMenu();
}

// The desktop has no store app: the store's web page for the game, a setting (Links).
void GameMenu::RateGame() { engine::Device::OpenLink(Links::Current().Store); }

// Fades a button to half when it can't be pressed. The loop casts 0 up to ABILITY_BUTTONS - 1 to
// the enumeration, so its values must stay consecutive from 0. A button without a canvas group
// keeps its look.
void GameMenu::HandleAbilityButtonInteraction() {
    for (int i = 0; i < ABILITY_BUTTONS; ++i) {
        engine::Button* button = ButtonOf(static_cast<AbilityButton>(i));
        if (!button) continue;
        if (auto* group = button->gameObject()->GetComponent<engine::CanvasGroup>())
            group->alpha = button->interactable ? 1.0f : 0.5f;
    }
}

} // namespace game
