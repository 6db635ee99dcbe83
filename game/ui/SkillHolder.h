#pragma once
// Every skill of the catalogue, for the menus, kept by one object that lives as long as the app;
// a copy that a scene brings again destroys itself.
#include <vector>

#include "engine/Component.h"
#include "game/misc/Session.h"
#include "game/progression/Skills.h"

namespace game {

class SkillHolder : public engine::Component {
public:
    static inline SessionValue<SkillHolder*> Instance{"SkillHolder::Instance", nullptr};

    std::vector<game::Skill> Skills;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    bool _duplicate = false;
};

} // namespace game
