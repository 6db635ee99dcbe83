/*
 * Turns the built-in achievement JSON into a checked list and translates between an achievement's
 * type, its names and its platform identifier. All() reads the list on first use and keeps it
 * sorted by type; Find searches that one copy. Checking has two stages: ReadEntry judges a single
 * entry, Problems the list as a whole. Configured names and identifiers come from the CONFIGURED
 * table, not from the JSON, and a row's index there is the type's numeric value.
 */
#include "game/progression/Achievements.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <optional>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "game/content/BuiltInAchievements.h"
#include "game/models/JsonKeys.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Rows must follow the enum's order, since the index is cast to the type and back. A missing last
// row would still compile and leave null pointers for the lookups to read.
struct Configured {
    const char* type;
    const char* name;
    const char* id;
};

// In type order. The game services are configured with the same names and identifiers
// (server/content/gameservices.json); a test holds the two together.
constexpr std::array<Configured, AchievementCatalog::COUNT> CONFIGURED{{
    {"LayOnHands", "Lay On Hands", "lay_on_hands"},
    {"FieryCleanse", "Fiery Cleanse", "fiery_cleanse"},
    {"GodsWork", "God's Work", "gods_work"},
    {"TheyWillBurn", "They Will Burn", "they_will_burn"},
    {"LeapMastery", "Leap Mastery", "leap_mastery"},
    {"LungeMastery", "Lunge Mastery", "lunge_mastery"},
    {"ShieldMastery", "Shield Mastery", "shield_mastery"},
    {"DeathByFire", "Death By Fire", "death_by_fire"},
    {"TemplarsVerdict", "Templar's Verdict", "templars_verdict"},
    {"DivineDuty", "Divine Duty", "divine_duty"},
    {"Inquisitor", "Inquisitor", "inquisitor"},
    {"Victory", "Victory", "victory"},
    {"FlawlessJudgment", "Flawless Judgment", "flawless_judgment"},
    {"FleetingJustice", "Fleeting Justice", "fleeting_justice"},
    {"WithheldRepentance", "Withheld Repentance", "withheld_repentance"},
    {"Chivalry", "Chivalry", "chivalry"},
    {"Zealot", "Zealot", "zealot"},
    {"ReservedCrusade", "Reserved Crusade", "reserved_crusade"},
    {"RelicHunter", "Relic Hunter", "relic_hunter"},
    {"TheLoremaster", "The Loremaster", "the_loremaster"},
    {"Fortitude", "Fortitude", "fortitude"},
    {"GrandCrusade", "Grand Crusade", "grand_crusade"},
    {"TheValkyn", "The Valkyn", "the_valkyn"},
}};

// A value cast from a number can lie outside the table, so the range is tested before it is used
// as an index.
const Configured* ConfiguredOf(AchievementType type) {
    const int v = static_cast<int>(type);
    return v >= 0 && v < AchievementCatalog::COUNT ? &CONFIGURED[static_cast<size_t>(v)] : nullptr;
}

// Serves ReadEntry twice, as the members allowed and the members required, so a name added here
// becomes mandatory in the JSON.
const std::array<const char*, 6> MEMBERS{"Type", "Name", "Description", "Goal", "Sprite", "Unlocks"};
// Far more than any step count the game services take.
constexpr int MOST_STEPS = 1'000'000;

// Matches the enum's spelling exactly: "LayOnHands" is found, "Lay On Hands" is not.
std::optional<AchievementType> TypeFromName(std::string_view name) {
    for (size_t i = 0; i < CONFIGURED.size(); ++i)
        if (name == CONFIGURED[i].type) return static_cast<AchievementType>(i);
    return std::nullopt;
}

// The loop walks the numeric values from PiercingLunge to SuperiorMana. A skill added outside
// these bounds cannot be a reward until they are moved.
std::optional<SkillType> RewardFromName(std::string_view name) {
    if (name == "Nothing") return SkillType::Nothing;
    for (int v = static_cast<int>(SkillType::PiercingLunge); v <= static_cast<int>(SkillType::SuperiorMana); ++v)
        if (SkillTypeName(static_cast<SkillType>(v)) == name) return static_cast<SkillType>(v);
    return std::nullopt;
}

// Throws at the first thing wrong. The message names the entry by its Type when that is text,
// otherwise by its position counted from 1.
AchievementObject ReadEntry(size_t index, const Json& entry) {
    const std::string number = "achievement #" + std::to_string(index + 1);
    if (!entry.is_object()) throw std::runtime_error(number + " is not an object");
    const auto typeMember = entry.find("Type");
    const std::string where = typeMember != entry.end() && typeMember->is_string() ? typeMember->get<std::string>() : number;
    // Unknown members are looked for first, so a misspelt "Goals" is reported under that name and
    // not as a missing Goal.
    for (const auto& [key, value] : entry.items())
        if (std::find_if(MEMBERS.begin(), MEMBERS.end(), [&](const char* m) { return key == m; }) == MEMBERS.end())
            throw std::runtime_error(where + ": unknown member \"" + key + "\"");
    // Once this loop has passed, the at() calls below cannot fail for an absent member.
    for (const char* key : MEMBERS)
        if (!entry.contains(key)) throw std::runtime_error(where + ": " + key + " is missing");
    auto text = [&](const char* key) {
        const Json& v = entry.at(key);
        if (!v.is_string()) throw std::runtime_error(where + ": " + key + " must be text");
        return v.get<std::string>();
    };
    AchievementObject a;
    const std::optional<AchievementType> type = TypeFromName(text("Type"));
    if (!type) throw std::runtime_error(where + ": Type names no achievement");
    a.Type = *type;
    a.Name = text("Name");
    a.Description = text("Description");
    a.Sprite = text("Sprite");
    const Json& goal = entry.at("Goal");
    // The integer test goes first because get would turn 2.5 into 2. The range is tested on 64
    // bits, before the cast to int could cut a large number.
    if (!goal.is_number_integer() || goal.get<int64_t>() < 1 || goal.get<int64_t>() > MOST_STEPS)
        throw std::runtime_error(where + ": Goal must be a whole number from 1 to " + std::to_string(MOST_STEPS));
    a.Goal = static_cast<int>(goal.get<int64_t>());
    const std::string reward = text("Unlocks");
    const std::optional<SkillType> unlocks = RewardFromName(reward);
    if (!unlocks) throw std::runtime_error(where + ": Unlocks names no skill: \"" + reward + "\"");
    a.Unlocks = *unlocks;
    return a;
}

} // namespace

// A space goes before a capital and before the first digit of a number, unless one is already
// there: "LayOnHands" gives "Lay On Hands", "Level10" gives "Level 10". Capitals in a row are
// split too, "ABC" into "A B C".
std::string SpacedName(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // isupper and isdigit are undefined for negative values, which a plain char can hold for
        // bytes above 127.
        const auto c = static_cast<unsigned char>(name[i]);
        const auto previous = i > 0 ? static_cast<unsigned char>(name[i - 1]) : 0;
        const bool capital = std::isupper(c) != 0;
        const bool digitGroup = std::isdigit(c) != 0 && i > 0 && std::isdigit(previous) == 0;
        if (i > 0 && (capital || digitGroup) && previous != ' ') out += ' ';
        out += static_cast<char>(c);
    }
    return out;
}

// The static is built once, even when threads call together, and lives on, so pointers from Find
// stay valid. If reading throws, nothing is kept and the next call tries again.
const std::vector<AchievementObject>& AchievementCatalog::All() {
    static const std::vector<AchievementObject> all = [] {
        std::vector<AchievementObject> list = Read(BuiltInAchievementsJson());
        std::sort(list.begin(), list.end(),
                  [](const AchievementObject& a, const AchievementObject& b) { return a.Type < b.Type; });
        return list;
    }();
    return all;
}

const AchievementObject* AchievementCatalog::Find(AchievementType type) {
    for (const AchievementObject& a : All())
        if (a.Type == type) return &a;
    return nullptr;
}

std::vector<AchievementObject> AchievementCatalog::Read(std::string_view json) {
    return ReadJsonCatalogue<Json, AchievementObject>(json, "achievements", &ReadEntry, &Problems);
}

// Collects the problems instead of stopping at the first, so one run names them together; an empty
// result means none was found.
std::vector<std::string> AchievementCatalog::Problems(const std::vector<AchievementObject>& list) {
    std::vector<std::string> problems;
    std::set<AchievementType> seen;
    std::set<std::string> names;
    std::set<SkillType> rewards;
    for (const AchievementObject& a : list) {
        const std::string where = IsDefined(a.Type) ? std::string(TypeName(a.Type)) : "achievement " + std::to_string(static_cast<int>(a.Type));
        if (!IsDefined(a.Type)) {
            problems.push_back(where + " is not an achievement");
            // An undefined type takes no part in the duplicate and missing checks.
            continue;
        }
        if (!seen.insert(a.Type).second) problems.push_back(where + " is listed twice");
        // An empty name is not put into the set, so two of them are not also reported as taken.
        if (a.Name.empty()) problems.push_back(where + ": Name is empty");
        else if (!names.insert(a.Name).second) problems.push_back(where + ": the name \"" + a.Name + "\" is taken by another achievement");
        // A player reads it to know what to do: a sentence, not a word.
        if (a.Description.size() < 20) problems.push_back(where + ": Description is too short to tell a player what to do");
        // size() counts bytes, so a letter outside ASCII in UTF-8 weighs more than one. Lengths
        // from 20 to 200 pass.
        if (a.Description.size() > 200) problems.push_back(where + ": Description is too long for its row");
        if (a.Sprite.empty()) problems.push_back(where + ": Sprite is empty");
        // The same range as in ReadEntry, for lists that were not built by it.
        if (a.Goal < 1 || a.Goal > MOST_STEPS) problems.push_back(where + ": Goal is out of range");
        // Nothing may stand in several entries, but a skill has one achievement that grants it;
        // the failed insert finds the second.
        if (a.Unlocks != SkillType::Nothing) {
            if (!IsDefined(a.Unlocks) || a.Unlocks == SkillType::ReservedForSpecificLevel)
                problems.push_back(where + ": Unlocks is not a skill");
            else if (!rewards.insert(a.Unlocks).second)
                problems.push_back(where + ": " + std::string(SkillTypeName(a.Unlocks)) + " is granted by another achievement too");
        }
    }
    // Needs the set the loop above has filled, so it comes last.
    for (size_t i = 0; i < CONFIGURED.size(); ++i)
        if (!seen.count(static_cast<AchievementType>(i))) problems.push_back(std::string(CONFIGURED[i].type) + " is missing");
    return problems;
}

// The view points at a string literal and stays valid. An undefined type gives an empty view, as
// in PlatformId and TypeName.
std::string_view AchievementCatalog::ConfiguredName(AchievementType type) {
    const Configured* c = ConfiguredOf(type);
    return c ? c->name : "";
}

std::string_view AchievementCatalog::PlatformId(AchievementType type) {
    const Configured* c = ConfiguredOf(type);
    return c ? c->id : "";
}

// On false, type is left as it was, so a caller must test the result before reading it.
bool AchievementCatalog::FromPlatformId(std::string_view id, AchievementType& type) {
    for (size_t i = 0; i < CONFIGURED.size(); ++i)
        if (id == CONFIGURED[i].id) {
            type = static_cast<AchievementType>(i);
            return true;
        }
    return false;
}

std::string_view AchievementCatalog::TypeName(AchievementType type) {
    const Configured* c = ConfiguredOf(type);
    return c ? c->type : "";
}

} // namespace game
