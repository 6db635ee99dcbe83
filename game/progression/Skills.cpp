/*
 * Reads and checks the skill content, and draws the cards a level offers. Each JSON entry is
 * turned into a Skill or refused at its first fault; the finished list is then examined as a whole
 * for what no single entry can show, such as duplicates or cycles of prerequisites. The offer side
 * takes its list from the caller, narrows it by what is held, withheld, unlocked and recent, and
 * picks by random keys from one shared generator. Both sides rest on the same table of fixed
 * levels: the check makes the content agree with it, and the offer follows it.
 */
#include "game/progression/Skills.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "game/content/BuiltInSkills.h"
#include "game/models/JsonKeys.h"

namespace game {

namespace {

// The loops and bounds tests below treat everything between these two as a skill, so the enum
// values must run from one to the other without a gap.
constexpr int FIRST_SKILL = static_cast<int>(SkillType::PiercingLunge);
constexpr int LAST_SKILL = static_cast<int>(SkillType::SuperiorMana);
constexpr int MOST_HEARTS_SACRIFICED = 3;
// Power runes stand on levels 1 to 14; level 15 still draws an offer nobody sees, and nothing
// beyond it draws one, so a skill from a later level would never come.
constexpr int LAST_OFFER_LEVEL = 15;
// A general offer draws from the skills of the last five levels.
constexpr int LEVEL_WINDOW = 5;
// The most cards an offer holds, and also the size up to which a thin choice of candidates is
// filled.
constexpr int CARDS = 3;
// Far beyond 36 skills' worth of text.
constexpr uintmax_t MOST_CONTENT_BYTES = 1 << 20;

struct FixedLevel {
    int level;
    std::array<SkillType, 3> skills;
};

// The levels whose offer is always the same three skills, whatever the draw.
constexpr std::array<FixedLevel, 4> FIXED_LEVELS{{
    {1, {SkillType::ReinforcedShield, SkillType::ImprovedThrow, SkillType::ImprovedLeap}},
    {6, {SkillType::Efficiency, SkillType::LetThereBeLight, SkillType::BurningResolve}},
    {10, {SkillType::Recall, SkillType::Follow, SkillType::Judgment}},
    {13, {SkillType::AvengersShield, SkillType::SwiftLeap, SkillType::CrushingLeap}},
}};

// The pointer leads into the constant table and stays valid; null means the level has no cards of
// its own.
const FixedLevel* FixedLevelOf(int level) {
    for (const FixedLevel& f : FIXED_LEVELS)
        if (f.level == level) return &f;
    return nullptr;
}

// The same table read the other way. The first match is enough, since no skill stands under two
// levels.
std::optional<int> FixedLevelOfSkill(SkillType type) {
    for (const FixedLevel& f : FIXED_LEVELS)
        if (std::find(f.skills.begin(), f.skills.end(), type) != f.skills.end()) return f.level;
    return std::nullopt;
}

// Also the guard before a skill number is used as an index into byType.
bool IsSkill(SkillType type) {
    const int v = static_cast<int>(type);
    return v >= FIRST_SKILL && v <= LAST_SKILL;
}

bool Holds(const std::vector<SkillType>& list, SkillType type) {
    return std::find(list.begin(), list.end(), type) != list.end();
}

// A value without a name is shown by its number, as in "skill 99", so a problem line still tells
// which one is meant.
std::string NameOf(SkillType type) {
    const std::string_view name = SkillTypeName(type);
    return name.empty() ? "skill " + std::to_string(static_cast<int>(type)) : std::string(name);
}

// Looks at the direct prerequisite only, not at the chain behind it.
bool PrerequisiteMet(const Skill& skill, const std::vector<SkillType>& alreadyHave) {
    return skill.RequiredSkill == SkillType::Nothing || Holds(alreadyHave, skill.RequiredSkill);
}

using Json = nlohmann::json;

// The exact key set of an entry: another key is refused and each of these is demanded, so a new
// member must be added here as well as read in ReadEntry.
const std::array<const char*, 7> MEMBERS{"Name",          "Description",   "HeartSacrifice", "Image",
                                         "RequiredLevel", "RequiredSkill", "SkillType"};

// Searching through SkillTypeName avoids a second table of names to keep in step. The two special
// values are accepted because RequiredSkill may hold them; as an entry's own SkillType they pass
// here and are reported later by Problems.
std::optional<SkillType> SkillTypeFromName(std::string_view name) {
    for (int v = FIRST_SKILL; v <= LAST_SKILL; ++v)
        if (SkillTypeName(static_cast<SkillType>(v)) == name) return static_cast<SkillType>(v);
    if (name == "ReservedForSpecificLevel") return SkillType::ReservedForSpecificLevel;
    if (name == "Nothing") return SkillType::Nothing;
    return std::nullopt;
}

// Runs before the members have been checked, so SkillType may be absent or not text. The entry is
// then named by its position counted from 1: index 0 gives "skill #1".
std::string Where(size_t index, const Json& entry) {
    const auto type = entry.find("SkillType");
    if (type != entry.end() && type->is_string()) return type->get<std::string>();
    return "skill #" + std::to_string(index + 1);
}

// Checks the shape of an entry; whether its values make sense is left to Problems. Unknown keys
// are looked for before missing ones, so a misspelt key is reported as itself and not as the
// absence of the right one.
Skill ReadEntry(size_t index, const Json& entry) {
    if (!entry.is_object()) throw std::runtime_error("skill #" + std::to_string(index + 1) + " is not an object");
    const std::string where = Where(index, entry);
    for (const auto& [key, value] : entry.items())
        if (std::find(MEMBERS.begin(), MEMBERS.end(), key) == MEMBERS.end())
            throw std::runtime_error(where + ": unknown member \"" + key + "\"");
    // Once this loop has passed, the at() calls in the readers below cannot fail for want of a
    // key.
    for (const char* key : MEMBERS)
        if (!entry.contains(key)) throw std::runtime_error(where + ": " + key + " is missing");
    auto text = [&](const char* key) {
        const Json& v = entry.at(key);
        if (!v.is_string()) throw std::runtime_error(where + ": " + key + " must be text");
        return v.get<std::string>();
    };
    // Takes only a number written as an integer, so 2.0 is refused like "2". The value is held in
    // 64 bits so that its range can be tested before it is narrowed to int.
    auto number = [&](const char* key) {
        const Json& v = entry.at(key);
        if (!v.is_number_integer() || v.get<int64_t>() < INT_MIN || v.get<int64_t>() > INT_MAX)
            throw std::runtime_error(where + ": " + key + " must be a whole number");
        return static_cast<int>(v.get<int64_t>());
    };
    auto type = [&](const char* key) {
        const std::string name = text(key);
        const std::optional<SkillType> t = SkillTypeFromName(name);
        if (!t) throw std::runtime_error(where + ": " + key + " names no skill: \"" + name + "\"");
        return *t;
    };
    Skill skill;
    skill.Name = text("Name");
    skill.Description = text("Description");
    skill.HeartSacrifice = number("HeartSacrifice");
    skill.Image = text("Image");
    skill.RequiredLevel = number("RequiredLevel");
    skill.RequiredSkill = type("RequiredSkill");
    skill.SkillType = type("SkillType");
    return skill;
}

// Empty until the first draw or the first seeding. Random and SeedRandom share this one slot, and
// seeding destroys the generator in it, so a reference obtained from Random must not be kept
// across a SeedRandom call.
std::unique_ptr<engine::Random>& OfferRandom() {
    static std::unique_ptr<engine::Random> random;
    return random;
}

} // namespace

// ---- the catalogue ---------------------------------------------------------------------------

const std::vector<Skill>& SkillCatalog::All() {
    // Read on first use; a build whose content is unsound fails here, at start-up, with the
    // content's problem.
    static const std::vector<Skill> skills = Read(BuiltInSkillsJson());
    return skills;
}

// The result points into the catalogue that All keeps, so it stays valid once returned; it is null
// for a value the catalogue does not list.
const Skill* SkillCatalog::Find(SkillType type) {
    for (const Skill& s : All())
        if (s.SkillType == type) return &s;
    return nullptr;
}

std::vector<Skill> SkillCatalog::Read(std::string_view json) {
    return ReadJsonCatalogue<Json, Skill>(json, "skills", &ReadEntry, &Problems);
}

std::vector<Skill> SkillCatalog::ReadFile(const std::filesystem::path& file) {
    // Only a regular file: a FIFO or a device would block the reading or never end it.
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec) throw std::runtime_error(file.string() + ": " + ec.message());
    if (!std::filesystem::is_regular_file(status)) throw std::runtime_error(file.string() + ": is not a regular file");
    // When the size cannot be found, file_size returns the largest value there is, so this test
    // refuses that file too. Exactly 1,048,576 bytes still pass.
    if (std::filesystem::file_size(file, ec) > MOST_CONTENT_BYTES || ec)
        throw std::runtime_error(file.string() + ": is too big for a skills file");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    return Read(text);
}

// Goes on after a problem instead of stopping, in four passes: each entry by itself, the skills
// nobody listed, the cycles, and the level order of prerequisites. The later passes depend on
// byType, which the first one fills.
std::vector<std::string> SkillCatalog::Problems(const std::vector<Skill>& skills) {
    std::vector<std::string> problems;
    // Indexed by skill number, hence one slot more than the last number. The pointers lead into
    // the caller's list.
    std::vector<const Skill*> byType(LAST_SKILL + 1, nullptr);
    std::set<std::string> titles;
    for (const Skill& s : skills) {
        const std::string name = NameOf(s.SkillType);
        if (!IsSkill(s.SkillType)) {
            problems.push_back(name + " is not a skill");
            continue;
        }
        // A reference to the slot, so that the assignment further down fills the table. Of two
        // entries for one skill the first is kept; the second is reported and its other members
        // are not examined.
        const Skill*& seen = byType[static_cast<size_t>(s.SkillType)];
        if (seen) {
            problems.push_back(name + " is listed twice");
            continue;
        }
        seen = &s;
        if (s.Name.empty()) problems.push_back(name + " has no Name");
        else if (!titles.insert(s.Name).second) problems.push_back(name + ": another skill is also titled \"" + s.Name + "\"");
        if (s.Description.empty()) problems.push_back(name + " has no Description");
        if (s.Image.empty()) problems.push_back(name + " has no Image");
        if (s.HeartSacrifice < 0 || s.HeartSacrifice > MOST_HEARTS_SACRIFICED)
            problems.push_back(name + " sacrifices " + std::to_string(s.HeartSacrifice) + " hearts; a skill costs 0 to " +
                               std::to_string(MOST_HEARTS_SACRIFICED));
        if (s.RequiredLevel < 1 || s.RequiredLevel > LAST_OFFER_LEVEL)
            problems.push_back(name + " requires level " + std::to_string(s.RequiredLevel) +
                               "; skills are offered on levels 1 to " + std::to_string(LAST_OFFER_LEVEL));
        // Table and content must agree in both directions. Recall, for example, must be marked as
        // reserved and carry level 10, while a reserved skill outside the table would never be
        // offered, since the general draw passes over reserved ones.
        const std::optional<int> fixed = FixedLevelOfSkill(s.SkillType);
        const bool reserved = s.RequiredSkill == SkillType::ReservedForSpecificLevel;
        if (fixed && !reserved)
            problems.push_back(name + " is level " + std::to_string(*fixed) +
                               "'s own skill: its RequiredSkill must be ReservedForSpecificLevel");
        if (fixed && s.RequiredLevel != *fixed)
            problems.push_back(name + " is offered on level " + std::to_string(*fixed) + ": its RequiredLevel must be " +
                               std::to_string(*fixed) + ", not " + std::to_string(s.RequiredLevel));
        if (!fixed && reserved) problems.push_back(name + " is ReservedForSpecificLevel, but no level offers it");
        if (s.RequiredSkill != SkillType::Nothing && !reserved && !IsSkill(s.RequiredSkill))
            problems.push_back(name + " requires " + NameOf(s.RequiredSkill) + ", which is not a skill");
    }
    for (int v = FIRST_SKILL; v <= LAST_SKILL; ++v)
        if (!byType[static_cast<size_t>(v)]) problems.push_back(NameOf(static_cast<SkillType>(v)) + " is missing");

    // Null ends a chain: the skill needs nothing, is reserved, names something that is no skill,
    // or needs one that is not in the list. The walks below therefore also work on a list that
    // already has problems.
    auto prerequisite = [&](const Skill& s) -> const Skill* {
        return IsSkill(s.RequiredSkill) ? byType[static_cast<size_t>(s.RequiredSkill)] : nullptr;
    };
    // Each skill once, in the content's order: a chain that comes back to where it started can
    // never be completed; otherwise every link must be on offer before what needs it.
    std::set<SkillType> inReportedCycle;
    for (int v = FIRST_SKILL; v <= LAST_SKILL; ++v) {
        const Skill* s = byType[static_cast<size_t>(v)];
        if (!s) continue;
        std::vector<SkillType> chain{s->SkillType};
        // Follows the links until they end or meet a skill already in the chain; without that
        // second stop a cycle would keep this loop running for ever.
        for (const Skill* p = prerequisite(*s); p; p = prerequisite(*p)) {
            const auto again = std::find(chain.begin(), chain.end(), p->SkillType);
            if (again != chain.end()) {
                // Only a chain that returns to its own start is reported. If A needs B, B needs C
                // and C needs B, the walk from A meets B again in second place and stays silent;
                // the walk from B reports B -> C -> B and marks both, so C does not repeat it.
                if (again == chain.begin() && !inReportedCycle.contains(s->SkillType)) {
                    std::string path;
                    for (SkillType t : chain) {
                        path += NameOf(t) + " -> ";
                        inReportedCycle.insert(t);
                    }
                    problems.push_back("the prerequisites form a cycle: " + path + NameOf(s->SkillType));
                }
                break;
            }
            chain.push_back(p->SkillType);
        }
    }
    for (const Skill& s : skills) {
        // Comparing addresses leaves out the second entry of a duplicate, which byType did not
        // keep.
        if (!IsSkill(s.SkillType) || byType[static_cast<size_t>(s.SkillType)] != &s) continue;
        // Required levels cannot rise all the way round a cycle, so its members would be reported
        // here a second time.
        if (inReportedCycle.contains(s.SkillType)) continue;
        const Skill* p = prerequisite(s);
        // Strictly earlier: a prerequisite from level 4 suits a skill from level 5, but one from
        // level 5 does not.
        if (p && p->RequiredLevel >= s.RequiredLevel)
            problems.push_back(NameOf(s.SkillType) + " (from level " + std::to_string(s.RequiredLevel) + ") needs " +
                               NameOf(p->SkillType) + ", which is only offered from level " +
                               std::to_string(p->RequiredLevel) + "; it must come earlier");
    }
    return problems;
}

// ---- the offer -------------------------------------------------------------------------------

std::vector<Skill> SkillHelper::GetSkillsForLevel(int level, const std::vector<Skill>& allSkills,
                                                  const std::vector<SkillType>& withheld,
                                                  const std::vector<SkillType>& alreadyHave) {
    // Held and withheld skills are dropped before the fixed levels are looked at, so withholding
    // applies to their cards as well.
    std::vector<Skill> pool;
    for (const Skill& s : allSkills)
        if (!Holds(alreadyHave, s.SkillType) && !Holds(withheld, s.SkillType)) pool.push_back(s);

    if (const FixedLevel* fixed = FixedLevelOf(level)) {
        std::vector<Skill> offer;
        // Going through the pool puts the cards in the order of allSkills, not in that of the
        // table.
        for (const Skill& s : pool)
            if (std::find(fixed->skills.begin(), fixed->skills.end(), s.SkillType) != fixed->skills.end())
                offer.push_back(s);
        // The first level teaches the three basic upgrades and nothing else; the later fixed
        // levels fill a card the hero already holds with a general one.
        if (level != 1 && offer.size() < CARDS) {
            // With Recall already held on level 10, two own cards are left and 3 - 2 = 1 more is
            // asked for. It cannot repeat one of them, because the content check makes each fixed
            // skill a reserved one and the general draw skips those.
            const std::vector<Skill> more =
                GetLevelApplicableSkill(pool, level, LEVEL_WINDOW, alreadyHave, CARDS - static_cast<int>(offer.size()));
            offer.insert(offer.end(), more.begin(), more.end());
        }
        return offer;
    }
    // Leaves before any random number is drawn, so asking for such a level does not move the
    // sequence.
    if (level < 1 || level > LAST_OFFER_LEVEL) return {};
    return GetLevelApplicableSkill(pool, level, LEVEL_WINDOW, alreadyHave, CARDS);
}

std::vector<Skill> SkillHelper::GetLevelApplicableSkill(const std::vector<Skill>& applicableSkills, int level,
                                                        int levelModifier, const std::vector<SkillType>& alreadyHave,
                                                        int numberRequired) {
    // Pointers into applicableSkills spare copying the texts until the picks are known; that list
    // must stay unchanged until the end of the method.
    std::vector<const Skill*> candidates;
    for (const Skill& s : applicableSkills)
        if (s.RequiredSkill != SkillType::ReservedForSpecificLevel && !Holds(alreadyHave, s.SkillType))
            candidates.push_back(&s);

    std::vector<const Skill*> window;
    // Both ends count: on level 12 with a modifier of 5, required levels 7 to 12 qualify.
    for (const Skill* s : candidates)
        if (s->RequiredLevel >= level - levelModifier && s->RequiredLevel <= level && PrerequisiteMet(*s, alreadyHave))
            window.push_back(s);

    // A thin window is backed up by the most recent older skills, so a late level still offers
    // three cards while anything is left.
    if (window.size() < CARDS) {
        // The filling goes up to CARDS and not to numberRequired, so even a single wanted card is
        // chosen from three where that many exist.
        std::vector<const Skill*> older;
        for (const Skill* s : candidates)
            if (s->RequiredLevel <= level && PrerequisiteMet(*s, alreadyHave) &&
                std::find(window.begin(), window.end(), s) == window.end())
                older.push_back(s);
        // Highest required level first. With one skill in the window and older ones from levels 3,
        // 8 and 8, both eights join and the 3 stays out. Being stable, the sort keeps equal levels
        // in list order, so a seeded draw can be repeated.
        std::stable_sort(older.begin(), older.end(),
                         [](const Skill* a, const Skill* b) { return a->RequiredLevel > b->RequiredLevel; });
        for (size_t i = 0; i < older.size() && window.size() < CARDS; ++i)
            window.push_back(older[i]);
    }

    std::vector<std::pair<int, const Skill*>> keyed;
    // Shuffles by random keys: each skill in the window takes one draw, even when fewer cards are
    // wanted, so the number of draws follows from the window alone.
    for (const Skill* s : window)
        keyed.emplace_back(Random().Range(0, INT_MAX), s);
    // Compares the keys only. The pair's own comparison would settle equal keys by address, which
    // can differ from run to run.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<Skill> picked;
    for (const auto& [key, s] : keyed) {
        // Compared as int, so zero or a negative number picks nothing instead of becoming a huge
        // unsigned count. When fewer skills are left than asked for, all of them are returned.
        if (static_cast<int>(picked.size()) >= numberRequired) break;
        picked.push_back(*s);
    }
    return picked;
}

// Seeds itself from the clock at the first use, unless SeedRandom has already filled the slot.
engine::Random& SkillHelper::Random() {
    auto& r = OfferRandom();
    if (!r) r = std::make_unique<engine::Random>(
                    static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return *r;
}

// Starts the sequence afresh: the same seed followed by the same calls on the same lists gives the
// same offers.
void SkillHelper::SeedRandom(uint64_t seed) { OfferRandom() = std::make_unique<engine::Random>(seed); }

} // namespace game
