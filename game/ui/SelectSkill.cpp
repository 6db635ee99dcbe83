/*
 * Fills one skill card, decides whether the hero can pay for it, and carries out the choice. Init
 * must run after Skill is set, since it reads the texts, picture and cost from it and sets the
 * flag that OnPointerClick checks. A valid tap goes to ApplyChoice, which changes the hero,
 * announces the skill and starts the clips; the clip's end then reaches SelectedAnimationEnd. The
 * cards share GameManager::SkillSelected, so one choice locks them all.
 */
#include "game/ui/SelectSkill.h"

#include <algorithm>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/misc/Helpers.h"
#include "game/misc/Sounds.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"

namespace game {

std::string SelectSkill::CardName(SkillType type) { return "SkillCard_" + std::string(SkillTypeName(type)); }

void SelectSkill::Awake() {
    // Fetches the hero early; if there is none yet, later GetPlayer calls look again.
    GetPlayer();
    if (engine::Animator* animator = Animator.Get()) {
        // Both handlers capture this and are registered under it as owner, which lets OnDestroy
        // remove them together before they could call a destroyed card.
        animator->RegisterEvent("SelectedAnimationEnd", [this] { SelectedAnimationEnd(); }, this);
        animator->RegisterEvent("PlayFlashSound", [this] { PlayFlashSound(); }, this);
    }
}

void SelectSkill::OnDestroy() {
    if (engine::Animator* animator = Animator.Get()) animator->UnregisterEvents(this);
}

Player* SelectSkill::GetPlayer() {
    if (!_player) _player = Player::Instance.Get();
    return _player.Get();
}

void SelectSkill::Init() {
    if (engine::GameObject* content = SkillContent.Get()) content->SetActive(true);
    if (engine::Image* image = ImageRenderer.Get()) {
        // Without the art's picture the card keeps its plain tile.
        if (auto picture = Pictures && !Skill.Image.empty() ? Pictures(Skill.Image) : nullptr) {
            image->sprite = picture;
            image->color = engine::Color::White();
            image->preserveAspect = true;
        }
    }
    if (engine::Text* name = NameText.Get()) name->text = Helpers::GetFriendlyEnumName(SkillTypeName(Skill.SkillType));
    if (engine::Text* description = DescriptionText.Get()) description->text = Skill.Description;
    if (engine::GameObject* sacrifice = SacrificeContent.Get()) {
        sacrifice->SetActive(Skill.HeartSacrifice != 0);
        const auto& marks = sacrifice->transform().children();
        // A cost of 2 shows the marks at indexes 0 and 1 and hides the one at 2. The bound leaves
        // children past HEART_MARKS alone and copes with fewer of them.
        for (int i = 0; i < std::min(static_cast<int>(marks.size()), HEART_MARKS); ++i)
            marks[static_cast<size_t>(i)]->gameObject()->SetActive(Skill.HeartSacrifice > i);
    }
    // Paying with the last heart would end the run: such a card cannot be taken.
    const Player* player = GetPlayer();
    // Without a hero or a Health this is 0, which disables even a free card, as 0 >= 0.
    const int hearts = player && player->Health ? player->Health->CurrentHealth : 0;
    // With 3 hearts a cost of 3 disables the card, while a cost of 2 leaves one heart and is
    // allowed.
    _disabled = Skill.HeartSacrifice >= hearts;
    if (engine::CanvasGroup* group = CanvasGroup.Get()) {
        group->alpha = _disabled ? DISABLED_ALPHA : 1.0f;
        group->interactable = !_disabled;
    }
}

void SelectSkill::OnPointerClick() {
    if (GameManager::SkillSelected || _disabled) return;
    Player* player = GetPlayer();
    if (!player) return;
    ApplyChoice(*player);
}

void SelectSkill::ApplyChoice(Player& player) {
    if (Health* health = player.Health; health && Skill.HeartSacrifice != 0) {
        // The cost lowers the maximum as well as the current hearts: 3 of 5 with a cost of 2
        // becomes 1 of 3. The event comes after both changes, so listeners read the final numbers.
        health->CurrentHealth -= Skill.HeartSacrifice;
        health->TotalHealth -= Skill.HeartSacrifice;
        Health::HeartsChangedEvent.Invoke();
    }
    // Set before the events and clips, so a further tap on this card or a sibling is turned away
    // in OnPointerClick.
    GameManager::SkillSelected = true;
    Sounds::Play(SelectedClip);
    // SkillTree::Rebuild lists the hero's skills from here.
    player.AccruedSkills.push_back(Skill.SkillType);
    // The backend's "SelectedSkill" report (parameter "skill", the type's name) listens here.
    ChosenEvent.Invoke(Skill.SkillType);
    if (Skill.SkillType == SkillType::GreaterMana || Skill.SkillType == SkillType::SuperiorMana) {
        if (Mana* mana = player.Mana) {
            // The new point arrives filled: 2 of 4 becomes 3 of 5.
            mana->TotalMana += 1;
            mana->CurrentMana += 1;
            Mana::ManaChangedEvent.Invoke();
        }
    }
    // The level's regeneration count was worked out at its start; the new skill counts now.
    if (Skill.SkillType == SkillType::Zealotry || Skill.SkillType == SkillType::GreaterZealotry)
        if (GameManager* gm = GameManager::Instance.Get()) gm->Counters.TurnsRequiredForRegen -= 1;

    if (engine::CanvasGroup* group = CanvasGroup.Get()) group->interactable = false;
    // The clip's event normally ends the choice; without an animator no event would come, so the
    // end is called directly.
    if (engine::Animator* animator = Animator.Get()) animator->SetTrigger("Selected");
    else SelectedAnimationEnd();
    if (engine::Transform* parent = transform().parent())
        for (engine::Transform* sibling : parent->children()) {
            // Children of the parent that are not skill cards are skipped, as is this card, which
            // plays its own clip.
            auto* other = sibling->gameObject()->GetComponent<SelectSkill>();
            if (!other || other == this) continue;
            if (engine::Animator* animator = other->Animator.Get()) animator->SetTrigger("Discarded");
        }
}

void SelectSkill::SelectedAnimationEnd() {
    // The clip holds its last frame: it ends once.
    if (_closing) return;
    _closing = true;
    // The menu takes precedence. Without one the turn is passed on here, but only from
    // ChoosingSkill, so another state is not overwritten.
    if (GameMenu* menu = GameMenu::Instance.Get()) menu->HideSelectSkillScreen();
    else if (GameManager* gm = GameManager::Instance.Get(); gm && gm->State == GameState::ChoosingSkill)
        gm->UpdateState(GameState::EnemyTurn);
}

} // namespace game
