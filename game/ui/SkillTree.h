#pragma once
// The lists of the skills a hero holds: one row per skill (its title, description and picture),
// lowest required level first, after a title row with the quest's name in a quest.
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Prefab.h"
#include "game/models/Enums.h"
#include "game/progression/Skills.h"
#include "game/ui/SelectSkill.h"

namespace engine {
class GameObject;
class Image;
class Text;
class Transform;
}

namespace game {

// One row of a list.
class ObtainedSkill : public engine::Component {
public:
    // The line under the row; the last row of a list hides it.
    engine::Ref<engine::GameObject> Divider;
    engine::Ref<engine::Image> Image;
    engine::Ref<engine::Text> Name;
    engine::Ref<engine::Text> Desc;
    PictureLookup Pictures;

    void Init(const game::Skill& skill);
};

class SkillTree : public engine::Component {
public:
    engine::Ref<engine::GameObject> ObtainedSkillsContentHolder;
    // A row whose first text shows the quest's name.
    engine::Prefab QuestTitle;
    // A row with an ObtainedSkill.
    engine::Prefab SkillTemplate;

    // The catalogue's entries of the held skills, by RequiredLevel ascending; skills of one
    // level keep the catalogue's order.
    static std::vector<game::Skill> InOrder(const std::vector<game::Skill>& all, const std::vector<SkillType>& held);
    // Every skill the lists know: the long-lived holder's, else the catalogue's.
    static const std::vector<game::Skill>& KnownSkills();
    // Replaces the rows under holder: the quest's title row when there is a quest (and a title
    // template), then one row per held skill.
    static void Fill(engine::Transform& holder, const engine::Prefab& questTitle, const engine::Prefab& row,
                     const std::vector<SkillType>& held, const std::optional<std::string>& quest);
    // The scene's hero and quest.
    void Rebuild();

protected:
    void Start() override { Rebuild(); }
};

} // namespace game
