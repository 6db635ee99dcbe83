#pragma once
// The text of game/content/skills.json, compiled into the game so that an installed copy needs
// no source tree to know its skills (the build writes its definition).
#include <string_view>

namespace game {

std::string_view BuiltInSkillsJson();

} // namespace game
