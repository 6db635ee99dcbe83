#pragma once
// The 23 achievements as the game knows them (read from the game's content at start-up): what
// each is called, what it asks of the player, how many steps it counts, its icon and the skill
// it grants; and the names and identifiers the game services know them by.
#include <string>
#include <string_view>
#include <vector>

#include "game/models/Enums.h"

namespace game {

struct AchievementObject {
    // What the player is asked to do.
    std::string Description;
    // 1 for an achievement unlocked at once, else the steps it counts.
    int Goal = 1;
    // The title shown to the player.
    std::string Name;
    // The art catalogue's picture of its icon.
    std::string Sprite;
    AchievementType Type = AchievementType::LayOnHands;
    // The skill it grants; Nothing for none. Until it has a record, the skill is kept out of the
    // level offers.
    SkillType Unlocks = SkillType::Nothing;
};

class AchievementCatalog {
public:
    static constexpr int COUNT = 23;

    // Every achievement in ascending type order, read once from the built-in content; throws
    // with the content's problem when it is not sound.
    static const std::vector<AchievementObject>& All();
    static const AchievementObject* Find(AchievementType type);
    // Reads and checks an achievements file (the built-in one is game/content/achievements.json);
    // throws std::runtime_error naming the first problem.
    static std::vector<AchievementObject> Read(std::string_view json);
    // Every problem of a list, each one line; empty when it is sound.
    static std::vector<std::string> Problems(const std::vector<AchievementObject>& achievements);

    // The name the game services know the achievement by ("Lay On Hands").
    static std::string_view ConfiguredName(AchievementType type);
    // Its identifier there ("lay_on_hands"); the synchronisation maps identifiers back.
    static std::string_view PlatformId(AchievementType type);
    static bool FromPlatformId(std::string_view id, AchievementType& type);
    // The value's name ("LeapMastery"); empty when undefined.
    static std::string_view TypeName(AchievementType type);
};

// A type's name made readable: a space before every inner capital and digit group
// ("LeapMastery" → "Leap Mastery", "ImprovedThrow2" → "Improved Throw 2").
std::string SpacedName(std::string_view name);

} // namespace game
