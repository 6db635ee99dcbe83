#pragma once
// The bubble that tells which skill an achievement grants.
#include "engine/Component.h"
#include "engine/Object.h"
#include "game/progression/Skills.h"

namespace engine {
class Text;
}

namespace game {

class UnlockSkillSpeechBubble : public engine::Component {
public:
    engine::Ref<engine::Text> Name;
    engine::Ref<engine::Text> Desc;

    void SetInfo(const game::Skill& skill);
};

} // namespace game
