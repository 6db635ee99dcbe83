#include "game/ui/GameMenu.h"

#include <algorithm>
#include <string>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/board/MapManager.h"
#include "game/misc/Sounds.h"
#include "game/models/SaveValidation.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"

namespace game {

void GameMenu::Awake() {
    Instance = this;
    _heartsToken = Health::HeartsChangedEvent.Subscribe([this] { UpdateHearts(); });
    _manaToken = Mana::ManaChangedEvent.Subscribe([this] { UpdateMana(); });
    _streakToken = Player::KillStreakAchievedEvent.Subscribe([this] { StartRoutine(KillStreakAchievedAnimation()); });
    _levelToken = MapManager::LevelReadyEvent.Subscribe([this] { HandleLevelText(); });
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

} // namespace game
