#pragma once
// The text of game/content/achievements.json, compiled into the game like the skills (the build
// writes its definition).
#include <string_view>

namespace game {

std::string_view BuiltInAchievementsJson();

} // namespace game
