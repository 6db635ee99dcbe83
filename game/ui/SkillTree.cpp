/*
 * Builds the rows that show a hero's skills. Rebuild gathers the hero's skills and the quest name
 * from the scene and passes them to Fill, which clears the old rows and creates new ones from the
 * templates. Fill gets its order from InOrder over KnownSkills, and each ObtainedSkill writes its
 * own texts and picture. Fill takes all its input as arguments, so it can serve a list outside
 * this component.
 */
#include "game/ui/SkillTree.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/board/MapManager.h"
#include "game/ui/SkillHolder.h"
#include "game/units/Player.h"

namespace game {

void ObtainedSkill::Init(const game::Skill& skill) {
    if (engine::Text* name = Name.Get()) name->text = skill.Name;
    if (engine::Text* desc = Desc.Get()) desc->text = skill.Description;
    if (engine::Image* image = Image.Get())
        if (auto picture = Pictures && !skill.Image.empty() ? Pictures(skill.Image) : nullptr) {
            image->sprite = picture;
            image->color = engine::Color::White();
            image->preserveAspect = true;
        }
}

// The loop runs over the catalogue, not over held, so a skill held twice gives one entry and a
// held type missing from the catalogue gives none.
std::vector<game::Skill> SkillTree::InOrder(const std::vector<game::Skill>& all, const std::vector<SkillType>& held) {
    std::vector<game::Skill> out;
    for (const game::Skill& skill : all)
        if (std::find(held.begin(), held.end(), skill.SkillType) != held.end()) out.push_back(skill);
    // Stability keeps ties in catalogue order: levels 5, 2, 5 become 2, then the first 5, then the
    // second.
    std::stable_sort(out.begin(), out.end(),
                     [](const game::Skill& a, const game::Skill& b) { return a.RequiredLevel < b.RequiredLevel; });
    return out;
}

const std::vector<game::Skill>& SkillTree::KnownSkills() {
    // A holder with an empty list counts as no holder, so the catalogue fills in. The result is a
    // reference, and the holder's list must outlive its use.
    if (const SkillHolder* holder = SkillHolder::Instance; holder && !holder->Skills.empty()) return holder->Skills;
    return SkillCatalog::All();
}

void SkillTree::Fill(engine::Transform& holder, const engine::Prefab& questTitle, const engine::Prefab& row,
                     const std::vector<SkillType>& held, const std::optional<std::string>& quest) {
    // The rows of the last opening go at the end of the frame; hidden now, so that this opening
    // never shows them beside their replacements.
    for (engine::Transform* child : holder.children()) {
        child->gameObject()->SetActive(false);
        engine::Destroy(child->gameObject());
    }
    // An empty quest name still makes a title row; only an unset one leaves it out.
    if (quest && questTitle) {
        engine::GameObject* title = engine::Instantiate(questTitle, &holder);
        if (auto* text = title->GetComponentInChildren<engine::Text>(true)) text->text = *quest;
    }
    if (!row) return;
    // Which row comes last is known only after the loop, so each filled row turns its divider on
    // and the last one is turned off afterwards.
    ObtainedSkill* last = nullptr;
    for (const game::Skill& skill : InOrder(KnownSkills(), held)) {
        engine::GameObject* entry = engine::Instantiate(row, &holder);
        auto* obtained = entry->GetComponent<ObtainedSkill>();
        if (!obtained) continue;
        obtained->Init(skill);
        if (engine::GameObject* divider = obtained->Divider.Get()) divider->SetActive(true);
        last = obtained;
    }
    if (last)
        if (engine::GameObject* divider = last->Divider.Get()) divider->SetActive(false);
}

void SkillTree::Rebuild() {
    engine::GameObject* holder = ObtainedSkillsContentHolder.Get();
    if (!holder) return;
    const Player* player = Player::Instance.Get();
    const MapManager* map = MapManager::Instance.Get();
    std::optional<std::string> quest;
    // A quest without a name passes an empty string, which keeps it apart from an endless run,
    // where the optional stays unset.
    if (map && map->IsQuest()) quest = map->Quest.Name.value_or(std::string());
    // Without a hero the list is empty, so Fill still clears the old rows.
    Fill(holder->transform(), QuestTitle, SkillTemplate, player ? player->AccruedSkills : std::vector<SkillType>{}, quest);
}

} // namespace game
