/*
 * Copies a skill's name and description into two text widgets, skipping one that is not set.
 */
#include "game/ui/UnlockSkillSpeechBubble.h"

#include "engine/ui/Text.h"

namespace game {

void UnlockSkillSpeechBubble::SetInfo(const game::Skill& skill) {
    if (engine::Text* name = Name.Get()) name->text = skill.Name;
    if (engine::Text* desc = Desc.Get()) desc->text = skill.Description;
}

} // namespace game
