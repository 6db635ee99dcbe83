/*
 * Checks stored numbers against each enumeration's range and maps two of the enumerations to their
 * names. The ranges and name tables are written out by hand, so a value added to an enumeration
 * must be added here too.
 */
#include "game/models/Enums.h"

#include <array>

namespace game {

namespace {
// Indexed by the GearSet number, so the order must match the enumeration.
constexpr std::array<std::string_view, 10> GEAR_SET_NAMES = {
    "Valkyn", "DeathKnight", "Spartan", "Scavenger", "ForestWarrior",
    "Witch",  "Healer",      "IceMage", "Viking",    "DragonMaster",
};
// Skill numbers start at 1, so entry 0 belongs to skill 1.
constexpr std::array<std::string_view, 36> SKILL_TYPE_NAMES = {
    "PiercingLunge",   "ReinforcedShield",  "ImprovedThrow",  "RapidBash",     "ImprovedLeap",      "CrushingThrow",
    "Reaction",        "ImprovedThrow2",    "RapidBash2",     "DisruptiveThrow", "SweepingBash",    "ImprovedLeap2",
    "Efficiency",      "LetThereBeLight",   "BurningResolve", "ImprovedThrow3", "ReinforcedShield2", "SweepingLunge",
    "Protection",      "Vengeance",         "Defend",         "WhirlwindBash", "ImprovedLeap3",     "Thunderclap",
    "Pummel",          "DivineProtection",  "AvengersShield", "Recall",        "Follow",            "Judgment",
    "SwiftLeap",       "CrushingLeap",      "Zealotry",       "GreaterZealotry", "GreaterMana",     "SuperiorMana",
};
} // namespace

bool IsDefined(SkillType value) {
    auto v = static_cast<int32_t>(value);
    // The numbers are not contiguous: 37 to 98 are undefined, while 99 and 100 are named values.
    return (v >= 1 && v <= 36) || v == 99 || v == 100;
}
bool IsDefined(GearSet value) {
    auto v = static_cast<int32_t>(value);
    return v >= 0 && v <= 9;
}
bool IsDefined(AchievementType value) {
    auto v = static_cast<int32_t>(value);
    return v >= 0 && v <= 22;
}
bool IsDefined(HexInfoType value) {
    auto v = static_cast<int32_t>(value);
    return v >= 0 && v <= 7;
}
bool IsDefined(EnemyType value) {
    auto v = static_cast<int32_t>(value);
    return v >= 0 && v <= 3;
}
bool IsDefined(TutorialType value) {
    auto v = static_cast<int32_t>(value);
    // Tutorial values are all negative; 0 is refused.
    return v >= -6 && v <= -1;
}

std::string_view GearSetName(GearSet value) {
    // Guards the index: a negative number cast to size_t would read far outside the table.
    if (!IsDefined(value)) return {};
    return GEAR_SET_NAMES[static_cast<size_t>(value)];
}

std::string_view SkillTypeName(SkillType value) {
    const auto v = static_cast<int32_t>(value);
    // RapidBash is 4 and is read from entry 3. The two values past the gap have no table entry and
    // are handled below.
    if (v >= 1 && v <= 36) return SKILL_TYPE_NAMES[static_cast<size_t>(v - 1)];
    if (value == SkillType::ReservedForSpecificLevel) return "ReservedForSpecificLevel";
    if (value == SkillType::Nothing) return "Nothing";
    return {};
}

std::optional<GearSet> GearSetFromName(std::string_view name) {
    for (size_t i = 0; i < GEAR_SET_NAMES.size(); ++i)
        if (GEAR_SET_NAMES[i] == name) return static_cast<GearSet>(i);
    // The match is exact, case included; "deathknight" or an empty name ends here.
    return std::nullopt;
}

} // namespace game
