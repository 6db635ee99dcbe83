#pragma once
// The enumerations whose numbers are stored in the save files. The numbers are part of the
// files: never renumber a value, only add new ones.
#include <cstdint>
#include <optional>
#include <string_view>

namespace game {

enum class SkillType : int32_t {
    PiercingLunge = 1,
    ReinforcedShield,
    ImprovedThrow,
    RapidBash,
    ImprovedLeap,
    CrushingThrow,
    Reaction,
    ImprovedThrow2,
    RapidBash2,
    DisruptiveThrow,
    SweepingBash,
    ImprovedLeap2,
    Efficiency,
    LetThereBeLight,
    BurningResolve,
    ImprovedThrow3,
    ReinforcedShield2,
    SweepingLunge,
    Protection,
    Vengeance,
    Defend,
    WhirlwindBash,
    ImprovedLeap3,
    Thunderclap,
    Pummel,
    DivineProtection,
    AvengersShield,
    Recall,
    Follow,
    Judgment,
    SwiftLeap,
    CrushingLeap,
    Zealotry,
    GreaterZealotry,
    GreaterMana,
    SuperiorMana,
    ReservedForSpecificLevel = 99,
    Nothing = 100,
};

enum class GearSet : int32_t {
    Valkyn = 0,
    DeathKnight,
    Spartan,
    Scavenger,
    ForestWarrior,
    Witch,
    Healer,
    IceMage,
    Viking,
    DragonMaster,
};

enum class AchievementType : int32_t {
    LayOnHands = 0,
    FieryCleanse,
    GodsWork,
    TheyWillBurn,
    LeapMastery,
    LungeMastery,
    ShieldMastery,
    DeathByFire,
    TemplarsVerdict,
    DivineDuty,
    Inquisitor,
    Victory,
    FlawlessJudgment,
    FleetingJustice,
    WithheldRepentance,
    Chivalry,
    Zealot,
    ReservedCrusade,
    RelicHunter,
    TheLoremaster,
    Fortitude,
    GrandCrusade,
    TheValkyn,
};

enum class HexInfoType : int32_t { Lava = 0, Enemy, Rune, Spear, Player, Bomb, Tome, Portal };

enum class EnemyType : int32_t { Minotaur = 0, Demon, Skeleton, Ork };

// A tutorial level's number is its type's value.
enum class TutorialType : int32_t {
    Movement = -6,
    Leaping = -5,
    Inspection = -4,
    Attacking = -3,
    Lunging = -2,
    Bashing = -1,
};

// Whether a stored number names a value of the enumeration. Files holding other numbers are
// refused, so the rest of the game never meets an undefined value.
bool IsDefined(SkillType value);
bool IsDefined(GearSet value);
bool IsDefined(AchievementType value);
bool IsDefined(HexInfoType value);
bool IsDefined(EnemyType value);
bool IsDefined(TutorialType value);

// Value names as the game writes them into texts and files ("DeathKnight"); empty when undefined.
std::string_view GearSetName(GearSet value);
std::string_view SkillTypeName(SkillType value);
std::optional<GearSet> GearSetFromName(std::string_view name);

} // namespace game
