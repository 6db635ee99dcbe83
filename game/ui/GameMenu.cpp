#include "game/ui/GameMenu.h"

#include <algorithm>
#include <string>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/board/MapManager.h"
#include "game/misc/Sounds.h"
#include "game/models/SaveValidation.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "game/units/Leap.h"
#include "game/units/ShieldBash.h"
#include "game/units/Throw.h"
#include "game/enemies/BaseEnemy.h"

namespace game {

void GameMenu::Awake() {
    Instance = this;
    _heartsToken = Health::HeartsChangedEvent.Subscribe([this] { UpdateHearts(); });
    _manaToken = Mana::ManaChangedEvent.Subscribe([this] { UpdateMana(); });
    _streakToken = Player::KillStreakAchievedEvent.Subscribe([this] { StartRoutine(KillStreakAchievedAnimation()); });
    _levelToken = MapManager::LevelReadyEvent.Subscribe([this] { HandleLevelText(); });
    // The overlay exists before the hero: this runs before his components' turn-start handlers.
    _playerTurnToken = GameManager::PlayerTurnEvent.Subscribe([this] { OnPlayerTurn(); });
    _spearButtonsToken = GameManager::SpearButtonsEvent.Subscribe([this](const GameManager::SpearButtonsView& view) {
        ShowButton(AbilityButton::Follow, view.Follow);
        SetUsable(AbilityButton::Follow, view.FollowUsable);
        ShowButton(AbilityButton::Recall, view.Recall);
        ShowButton(AbilityButton::Judgment, view.Judgment);
        ShowButton(AbilityButton::Spear, !view.Follow && !view.Recall && !view.Judgment);
        SetUsable(AbilityButton::Spear, view.SpearUsable);
    });
    _tomeToken = Player::HoldingTomeEvent.Subscribe([this] {
        if (TomeIndicator) TomeIndicator->SetActive(true);
    });
}

void GameMenu::OnDestroy() {
    if (Instance.Get() == this) Instance = nullptr;
    Health::HeartsChangedEvent.Unsubscribe(_heartsToken);
    Mana::ManaChangedEvent.Unsubscribe(_manaToken);
    Player::KillStreakAchievedEvent.Unsubscribe(_streakToken);
    Player::HoldingTomeEvent.Unsubscribe(_tomeToken);
    MapManager::LevelReadyEvent.Unsubscribe(_levelToken);
    GameManager::PlayerTurnEvent.Unsubscribe(_playerTurnToken);
    GameManager::SpearButtonsEvent.Unsubscribe(_spearButtonsToken);
}

void GameMenu::OnPlayerTurn() {
    Player* player = GetPlayer();
    if (!player) return;
    const bool hasMana = player->Mana && player->Mana->CurrentMana > 0;
    if (player->Leap && player->Leap->SwiftLeapActivated) {
        // No two swift leaps in a row: the turn the leap bought has no leap.
        player->Leap->SwiftLeapActivated = false;
        SetUsable(AbilityButton::Leap, false);
    } else {
        SetUsable(AbilityButton::Leap, hasMana);
    }
    if (player->HasSkill(SkillType::Judgment)) SetUsable(AbilityButton::Judgment, hasMana);
    if (engine::Text* text = BashCooldownText.Get()) {
        // Read before the bash's own turn-start step: the player sees c, c - 1, ..., 1.
        const int left = player->ShieldBash ? player->ShieldBash->TurnsLeft() : 0;
        text->gameObject()->SetActive(left != 0);
        if (left != 0) text->text = std::to_string(left);
    }
    if (engine::GameObject* book = SkillBook.Get()) book->SetActive(!player->AccruedSkills.empty());
    HandleAbilityButtonInteraction();
}

Player* GameMenu::GetPlayer() {
    if (!_player) _player = Player::Instance.Get();
    return _player.Get();
}

void GameMenu::Refill(engine::GameObject* row, const engine::Prefab& full, const engine::Prefab& empty,
                      int current, int total, int most) {
    if (!row) return;
    engine::Transform* container = &row->transform();
    for (engine::Transform* child : container->children()) engine::Destroy(child->gameObject());
    // The row has room for what the rules allow, whatever the counts say.
    const int icons = std::clamp(total, 0, most);
    const int filled = std::clamp(current, 0, icons);
    for (int i = 0; i < filled; ++i)
        engine::Instantiate(full, container);
    for (int i = filled; i < icons; ++i)
        engine::Instantiate(empty, container);
}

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

void GameMenu::ResetKillStreakSkulls() {
    engine::GameObject* skulls = KillStreakParent.Get();
    if (!skulls) return;
    for (engine::Transform* child : skulls->transform().children())
        if (auto* image = child->gameObject()->GetComponent<engine::Image>()) image->SetEnabled(false);
}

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

bool GameMenu::IsShown(AbilityButton which) const {
    const engine::Button* button = ButtonOf(which);
    return button && button->gameObject()->activeSelf();
}

void GameMenu::ShowModeIcon(AbilityButton which, bool modeActive) {
    engine::Button* button = ButtonOf(which);
    if (!button) return;
    engine::Transform& t = button->transform();
    if (t.childCount() > 0) t.GetChild(0)->gameObject()->SetActive(!modeActive);
    if (t.childCount() > 1) t.GetChild(1)->gameObject()->SetActive(modeActive);
}

PlayerMode GameMenu::NormalOrFree() const {
    const MapManager* map = MapManager::Instance.Get();
    if (map && map->Level == -5) return PlayerMode::Normal;
    const GameManager* gm = GameManager::Instance.Get();
    return gm && gm->GetAllEnemies().empty() ? PlayerMode::FreeWalk : PlayerMode::Normal;
}

void GameMenu::AbilityButtonClick(const std::string& ability) {
    Player* player = GetPlayer();
    if (!player) return;
    _common.TriggerEvent(EventTriggerType::ResetViables, 0);
    auto toggle = [&](PlayerMode mode) { player->Mode = player->Mode == mode ? NormalOrFree() : mode; };
    if (ability == "Leap") {
        if (player->Mana && player->Mana->CurrentMana != 0) toggle(PlayerMode::Leap);
        else if (player->Mode == PlayerMode::Leap) player->Mode = NormalOrFree();
    } else if (ability == "Bash") {
        toggle(PlayerMode::ShieldBash);
    } else if (ability == "Throw") {
        toggle(PlayerMode::Throw);
    } else if (ability == "Judgment") {
        toggle(PlayerMode::Judgment);
    } else if (ability == "ClassAbility") {
        toggle(PlayerMode::ClassAbility);
    } else if (ability == "Follow") {
        if (player->Throw) player->Throw->FollowIn();
    } else if (ability == "Recall") {
        if (player->Throw) player->Throw->StartRecall();
    } else {
        return;
    }
    if (ability == "Follow" || ability == "Recall") {
        if (GameManager* gm = GameManager::Instance.Get()) gm->ToggleAbilitiesPanel(false);
        return;
    }
    player->HighlightViableHexes();
}

void GameMenu::HandleAbilityButtonInteraction() {
    for (int i = 0; i < ABILITY_BUTTONS; ++i) {
        engine::Button* button = ButtonOf(static_cast<AbilityButton>(i));
        if (!button) continue;
        if (auto* group = button->gameObject()->GetComponent<engine::CanvasGroup>())
            group->alpha = button->interactable ? 1.0f : 0.5f;
    }
}

} // namespace game
