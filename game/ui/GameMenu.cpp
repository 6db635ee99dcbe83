#include "game/ui/GameMenu.h"

#include <algorithm>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/Image.h"
#include "game/misc/Sounds.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"

namespace game {

void GameMenu::Awake() { Instance = this; }

void GameMenu::OnDestroy() {
    if (Instance.Get() == this) Instance = nullptr;
}

Player* GameMenu::GetPlayer() {
    if (!_player) _player = Player::Instance.Get();
    return _player.Get();
}

void GameMenu::Refill(engine::Transform* container, const engine::Prefab& full, const engine::Prefab& empty, int current,
                      int total) {
    if (!container) return;
    for (engine::Transform* child : container->children()) engine::Destroy(child->gameObject());
    for (int i = 0; i < current; ++i) engine::Instantiate(full, container);
    for (int i = current; i < total; ++i) engine::Instantiate(empty, container);
}

void GameMenu::UpdateHearts() {
    Player* player = GetPlayer();
    if (!player || !player->Health) return;
    Refill(HeartContainer, FullHeart, EmptyHeart, player->Health->CurrentHealth, player->Health->TotalHealth);
}

void GameMenu::UpdateMana() {
    Player* player = GetPlayer();
    if (!player || !player->Mana) return;
    Refill(ManaContainer, FullMana, EmptyMana, player->Mana->CurrentMana, player->Mana->TotalMana);
}

void GameMenu::AddKillStreakSkull(int childIndex) {
    Player* player = GetPlayer();
    if (!player || !KillStreakParent) return;
    if (!player->HasSkill(SkillType::Efficiency) && !player->HasSkill(SkillType::BurningResolve) &&
        !player->HasSkill(SkillType::LetThereBeLight))
        return;
    if (childIndex < 0 || childIndex >= KillStreakParent->childCount()) return;
    if (auto* image = KillStreakParent->GetChild(childIndex)->gameObject()->GetComponent<engine::Image>())
        image->SetEnabled(true);
}

void GameMenu::ResetKillStreakSkulls() {
    if (!KillStreakParent) return;
    for (engine::Transform* child : KillStreakParent->children())
        if (auto* image = child->gameObject()->GetComponent<engine::Image>()) image->SetEnabled(false);
}

engine::Routine GameMenu::KillStreakAchievedAnimation() {
    if (!KillStreakParent) co_return;
    for (engine::Transform* child : KillStreakParent->children())
        if (auto* animator = child->gameObject()->GetComponent<engine::Animator>()) animator->SetTrigger("FadeOut");
    Sounds::Play(KillStreakClip);
    co_await engine::Wait{1.0f};
    for (engine::Transform* child : KillStreakParent->children()) engine::Destroy(child->gameObject());
}

} // namespace game
