// The shipped skill catalogue: sound, every skill once with its icon's name, and every level with
// a power rune offering a card whatever the hero took before; and the checker refusing each kind
// of bad content with the reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/content/BuiltInSkills.h"
#include "game/progression/Skills.h"

namespace {

using game::Skill;
using game::SkillCatalog;
using game::SkillHelper;
using game::SkillType;

// PlayOffers stops here because it demands a card on each level it visits. OfferRows goes on to
// level 15 and copes with an empty offer.
constexpr int LAST_RUNE_LEVEL = 14;

// Puts a hyphen before each capital or digit except at the start, then lowers the letters. Each
// digit counts as its own word, so "Throw12" would give "throw-1-2".
std::string Kebab(std::string_view name) {
    std::string out;
    for (char c : name) {
        // The casts matter because isupper, isdigit and tolower are undefined for negative values,
        // which a plain char can have.
        const bool boundary = std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
        if (boundary && !out.empty()) out += '-';
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool Holds(const std::vector<SkillType>& list, SkillType t) {
    return std::find(list.begin(), list.end(), t) != list.end();
}

// Walks the enum values 1 to 36 instead of the list, so a skill left out of the catalogue is
// noticed by its number. The image path must follow from the type's name, not from the displayed
// Name.
TEST(ShippedSkills, AreSoundAndNameTheirIcons) {
    const std::vector<Skill>& all = SkillCatalog::All();
    EXPECT_THAT(SkillCatalog::Problems(all), ::testing::IsEmpty());
    ASSERT_EQ(all.size(), 36u);
    for (int v = 1; v <= 36; ++v) {
        const auto type = static_cast<SkillType>(v);
        const Skill* s = SkillCatalog::Find(type);
        // Later checks dereference the pointer, so a missing skill has to end the test.
        ASSERT_NE(s, nullptr) << v;
        EXPECT_EQ(s->Image, "skills/" + Kebab(game::SkillTypeName(type)));
        EXPECT_FALSE(s->Name.empty());
        EXPECT_GE(s->Description.size(), 20u) << s->Name;
    }
    EXPECT_EQ(SkillCatalog::Find(SkillType::Nothing), nullptr);
    // The loop trusts Kebab for its expected values, so one result is pinned here by hand.
    EXPECT_EQ(Kebab("ImprovedThrow2"), "improved-throw-2");
}

// A run from level 1 to the last rune: the hero takes every offer's first card, or none.
void PlayOffers(uint64_t seed, bool takeFirstCard) {
    // Seeded once for the whole run: each level's offer continues the random sequence left by the
    // level before, so the visiting order affects the cards.
    SkillHelper::SeedRandom(seed);
    std::vector<SkillType> have;
    for (int level = 1; level <= LAST_RUNE_LEVEL; ++level) {
        const std::vector<Skill> offer = SkillHelper::GetSkillsForLevel(level, SkillCatalog::All(), {}, have);
        // A failed assertion leaves only this function, so the calling test still plays its
        // remaining seeds. It also guards the front() call below, which needs at least one card.
        ASSERT_FALSE(offer.empty()) << "level " << level << ", seed " << seed;
        EXPECT_LE(offer.size(), 3u);
        // The fixed levels past the first always fill three cards.
        if (level == 6 || level == 10 || level == 13) {
            EXPECT_EQ(offer.size(), 3u) << "level " << level;
        }
        std::set<SkillType> distinct;
        for (const Skill& s : offer) {
            // The second part of insert's result is false when the type was already present, which
            // means the same card was offered twice.
            EXPECT_TRUE(distinct.insert(s.SkillType).second);
            EXPECT_LE(s.RequiredLevel, level);
            EXPECT_FALSE(Holds(have, s.SkillType));
            // Nothing and ReservedForSpecificLevel share the enum with real skills but are markers
            // that no hero holds. Without this test, each card of a fixed level would fail the
            // prerequisite check.
            if (s.RequiredSkill != SkillType::Nothing && s.RequiredSkill != SkillType::ReservedForSpecificLevel) {
                EXPECT_TRUE(Holds(have, s.RequiredSkill)) << game::SkillTypeName(s.SkillType);
            }
        }
        // Added only after the checks, which must see the skills the hero had before this offer.
        if (takeFirstCard) have.push_back(offer.front().SkillType);
    }
}

// The held list stays empty, so a skill with a real prerequisite can't help to fill an offer. This
// finds levels that would depend on such skills.
TEST(ShippedSkills, EveryRuneLevelOffersACardToAHeroWithNoSkills) {
    for (uint64_t seed = 1; seed <= 40; ++seed) PlayOffers(seed, false);
}

// Here the pool shrinks by one card a level, up to 13 held skills when level 14 is drawn, while
// held prerequisites can open new ones.
TEST(ShippedSkills, EveryRuneLevelOffersACardToAHeroWhoTookEveryFirstCard) {
    for (uint64_t seed = 1; seed <= 40; ++seed) PlayOffers(seed, true);
}

// Compares the types position by position, so the order of the text counts too. The sizes are
// asserted first because the loop indexes both lists.
TEST(ShippedSkills, TheBuiltInTextIsWhatTheGameReads) {
    const std::vector<Skill> again = SkillCatalog::Read(game::BuiltInSkillsJson());
    ASSERT_EQ(again.size(), SkillCatalog::All().size());
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].SkillType, SkillCatalog::All()[i].SkillType);
}

// ---- the checker -----------------------------------------------------------------------------

using Json = nlohmann::ordered_json;

// Returns a reference into the document, so a table row edits the entry in place. An unknown type
// throws logic_error, which the test's runtime_error handler does not catch, so a mistyped row
// can't pass as a refusal.
Json& Entry(Json& all, std::string_view type) {
    for (Json& e : all)
        if (e["SkillType"] == type) return e;
    throw std::logic_error("no entry " + std::string(type));
}

// A row either edits the built-in catalogue through change, or leaves change null and supplies its
// whole text.
struct BadContent {
    const char* name;
    std::function<void(Json&)> change;
    // The reason, at the start of the error.
    std::string message;
    // Text instead of the changed catalogue (for what is not even JSON).
    std::string text = {};
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const BadContent& c, std::ostream* os) { *os << c.name; }

// Some edits break more than one rule, and the message tells which problem comes first. Duplicate
// overwrites Pummel with Defend, so Pummel is lost as well, yet the double entry is reported.
// PrerequisiteLater moves RapidBash to level 9, but the error names RapidBash2, which still waits
// at level 7. Empty loses all 36 skills: one is named and 35 are counted. NotAnObject appends to
// 36 entries, hence #37.
const BadContent BAD[] = {
    {"UnknownSkill", [](Json& j) { Entry(j, "Pummel")["SkillType"] = "Fireball"; },
     "Fireball: SkillType names no skill: \"Fireball\""},
    {"UnknownPrerequisite", [](Json& j) { Entry(j, "Pummel")["RequiredSkill"] = "Spear"; },
     "Pummel: RequiredSkill names no skill: \"Spear\""},
    {"Duplicate", [](Json& j) { Entry(j, "Pummel") = Entry(j, "Defend"); }, "Defend is listed twice"},
    {"Missing", [](Json& j) { j.erase(j.begin() + 3); }, "RapidBash is missing"},
    {"PrerequisiteOnTheSameLevel", [](Json& j) { Entry(j, "ImprovedThrow2")["RequiredLevel"] = 1; },
     "ImprovedThrow2 (from level 1) needs ImprovedThrow, which is only offered from level 1; it must come earlier"},
    {"PrerequisiteLater", [](Json& j) { Entry(j, "RapidBash")["RequiredLevel"] = 9; },
     "RapidBash2 (from level 7) needs RapidBash, which is only offered from level 9; it must come earlier"},
    {"Cycle",
     [](Json& j) {
         // Both edits are needed to close the loop. Entry searches by SkillType, which neither
         // edit touches, so the second lookup still succeeds.
         Entry(j, "Pummel")["RequiredSkill"] = "Thunderclap";
         Entry(j, "Thunderclap")["RequiredSkill"] = "Pummel";
     },
     "the prerequisites form a cycle: Thunderclap -> Pummel -> Thunderclap"},
    {"RequiresItself", [](Json& j) { Entry(j, "Defend")["RequiredSkill"] = "Defend"; },
     "the prerequisites form a cycle: Defend -> Defend"},
    {"SacrificeTooHigh", [](Json& j) { Entry(j, "Defend")["HeartSacrifice"] = 4; },
     "Defend sacrifices 4 hearts; a skill costs 0 to 3"},
    {"SacrificeNegative", [](Json& j) { Entry(j, "Defend")["HeartSacrifice"] = -1; },
     "Defend sacrifices -1 hearts; a skill costs 0 to 3"},
    {"LevelTooHigh", [](Json& j) { Entry(j, "Defend")["RequiredLevel"] = 16; },
     "Defend requires level 16; skills are offered on levels 1 to 15"},
    {"LevelZero", [](Json& j) { Entry(j, "Defend")["RequiredLevel"] = 0; },
     "Defend requires level 0; skills are offered on levels 1 to 15"},
    {"FixedNotReserved", [](Json& j) { Entry(j, "Recall")["RequiredSkill"] = "Nothing"; },
     "Recall is level 10's own skill: its RequiredSkill must be ReservedForSpecificLevel"},
    {"FixedOnAnotherLevel", [](Json& j) { Entry(j, "SwiftLeap")["RequiredLevel"] = 12; },
     "SwiftLeap is offered on level 13: its RequiredLevel must be 13, not 12"},
    {"ReservedButNotFixed", [](Json& j) { Entry(j, "Defend")["RequiredSkill"] = "ReservedForSpecificLevel"; },
     "Defend is ReservedForSpecificLevel, but no level offers it"},
    {"NoName", [](Json& j) { Entry(j, "Defend")["Name"] = ""; }, "Defend has no Name"},
    {"TitleTwice", [](Json& j) { Entry(j, "Defend")["Name"] = "Pummel"; },
     "Pummel: another skill is also titled \"Pummel\""},
    {"UnknownMember", [](Json& j) { Entry(j, "Defend")["Cost"] = 1; }, "Defend: unknown member \"Cost\""},
    {"MemberMissing", [](Json& j) { Entry(j, "Defend").erase("Image"); }, "Defend: Image is missing"},
    {"NotAWholeNumber", [](Json& j) { Entry(j, "Defend")["HeartSacrifice"] = 1.5; },
     "Defend: HeartSacrifice must be a whole number"},
    {"NotText", [](Json& j) { Entry(j, "Defend")["Description"] = 3; }, "Defend: Description must be text"},
    {"NotAnArray", [](Json& j) { j = Json::object(); }, "the skills must be a JSON array of skills"},
    {"NotAnObject", [](Json& j) { j.push_back(7); }, "skill #37 is not an object"},
    {"Empty", [](Json& j) { j = Json::array(); }, "PiercingLunge is missing (and 35 more problems)"},
    {"KeyTwice", nullptr, "the member \"Name\" is given twice",
     R"([{"Name": "A", "Name": "B", "Description": "x", "HeartSacrifice": 0, "Image": "skills/a",
         "RequiredLevel": 2, "RequiredSkill": "Nothing", "SkillType": "Defend"}])"},
    {"NotJson", nullptr, "not JSON: ", "[{\"Name\": "},
};

class Checker : public ::testing::TestWithParam<BadContent> {};

TEST_P(Checker, RefusesTheContentWithTheReason) {
    const BadContent& c = GetParam();
    std::string text = c.text;
    // An empty std::function tests as false, and the row's own text is then used as it stands.
    // KeyTwice needs this, since a parsed object can't hold the same key twice.
    if (c.change) {
        // Parsed afresh for each row, so one row's damage can't reach the next.
        Json all = Json::parse(game::BuiltInSkillsJson());
        c.change(all);
        text = all.dump(2);
    }
    try {
        SkillCatalog::Read(text);
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        // Only the start is compared, because further text may follow, such as the JSON parser's
        // own words after "not JSON: ".
        EXPECT_THAT(message, ::testing::StartsWith(c.message));
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

// The row names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Table, Checker, ::testing::ValuesIn(BAD),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// docs/skills.md shows the offers of a hero who takes no skill, drawn with this seed level after
// level; the table there must be what the catalogue gives.
constexpr uint64_t DOC_SEED = 1;

// Seeds on entry, so each call returns the same rows. The levels must be drawn in ascending order
// from 1, as each draw depends on those before it. A skill costing 2 hearts gets " (2♥)" after its
// name, a free one gets nothing, and an empty offer becomes a dash.
std::vector<std::string> OfferRows() {
    SkillHelper::SeedRandom(DOC_SEED);
    std::vector<std::string> rows;
    for (int level = 1; level <= 15; ++level) {
        std::string cards;
        for (const Skill& s : SkillHelper::GetSkillsForLevel(level, SkillCatalog::All(), {}, {})) {
            if (!cards.empty()) cards += ", ";
            cards += s.Name;
            if (s.HeartSacrifice > 0) cards += " (" + std::to_string(s.HeartSacrifice) + "♥)";
        }
        rows.push_back("| " + std::to_string(level) + " | " + (cards.empty() ? "—" : cards) + " |");
    }
    return rows;
}

TEST(ShippedSkills, TheDocumentedOffersAreTheDrawnOnes) {
    // The macro must expand to a string literal, as it is joined to the path by literal
    // concatenation.
    std::ifstream in(VALKYN_SOURCE_DIR "/docs/skills.md");
    ASSERT_TRUE(in) << "docs/skills.md";
    // Rows are looked up as whole lines, so a trailing space in the document fails the test, while
    // the position and order of the rows are not checked.
    std::set<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.insert(line);
    std::string all;
    // The full table is built before any row is checked, so a failure can print all of it, ready
    // to copy. The second call to OfferRows reseeds and gives the same rows.
    for (const std::string& row : OfferRows()) all += row + "\n";
    for (const std::string& row : OfferRows()) EXPECT_TRUE(lines.contains(row)) << "the table should read:\n" << all;
}

} // namespace
