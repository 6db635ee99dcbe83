// Which skills a level offers: the fixed levels, the five-level window and its backing by older
// skills, prerequisites, skills held or withheld, the levels that offer nothing, and the seed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/misc/Helpers.h"
#include "game/progression/Skills.h"

namespace {

using game::Skill;
using game::SkillHelper;
using game::SkillType;
using S = SkillType;

// The texts are mere fillers; the offer cases vary only the type, the level and the prerequisite.
Skill Make(SkillType type, int level, SkillType prerequisite = S::Nothing) {
    Skill s;
    s.Name = std::string(game::SkillTypeName(type));
    s.Description = "does things";
    s.Image = "skills/x";
    s.RequiredLevel = level;
    s.RequiredSkill = prerequisite;
    s.SkillType = type;
    return s;
}

// The marker takes the place of a prerequisite. It keeps the skill out of the general draw, even
// on levels whose window would include it.
Skill Fixed(SkillType type, int level) { return Make(type, level, S::ReservedForSpecificLevel); }

// The first level's three, the tenth level's three and a few general skills.
const std::vector<Skill> FIXED_AND_FEW{
    Fixed(S::ReinforcedShield, 1), Fixed(S::ImprovedThrow, 1), Fixed(S::ImprovedLeap, 1),
    Make(S::RapidBash, 2),         Make(S::Zealotry, 3),        Fixed(S::Recall, 10),
    Fixed(S::Follow, 10),          Fixed(S::Judgment, 10),      Make(S::Defend, 9),
};

// An offer must have exactly first.size() + drawn cards. The set in from may be larger than drawn,
// since the seed decides which of its skills appear.
struct OfferCase {
    const char* name;
    std::vector<Skill> catalogue;
    int level;
    std::vector<SkillType> withheld;
    std::vector<SkillType> have;
    // The offer begins with these, in this order (a fixed level's own skills)...
    std::vector<SkillType> first;
    // ...and then holds `drawn` more, each from this set, none twice.
    std::vector<SkillType> from;
    // Zero means the offer ends after the fixed skills, or is empty when there are none of those
    // either.
    size_t drawn;
};

void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.name; }

// The window runs from five levels back up to the level itself. At level 7 it is [2, 7]: Zealotry
// at 2 is inside, RapidBash at 1 comes in only as backing, and Pummel at 8 is still ahead. With
// four skills inside, as in AFullWindowIsNotBacked, the one at level 1 stays out. At level 10 with
// Recall held, two fixed cards remain and one place is free; Defend is alone in [5, 10], so
// Zealotry and RapidBash back it and any of the three may be drawn.
const OfferCase OFFERS[] = {
    {"TheFirstLevelOffersItsThreeInListOrder", FIXED_AND_FEW, 1, {}, {},
     {S::ReinforcedShield, S::ImprovedThrow, S::ImprovedLeap}, {}, 0},
    {"TheFirstLevelWithOneWithheldOffersTwo", FIXED_AND_FEW, 1, {S::ImprovedThrow}, {},
     {S::ReinforcedShield, S::ImprovedLeap}, {}, 0},
    {"TheFirstLevelIsNeverToppedUp", FIXED_AND_FEW, 1, {}, {S::ImprovedLeap, S::ReinforcedShield},
     {S::ImprovedThrow}, {}, 0},
    {"LevelTenForAHeroWithRecallAddsOneGeneralSkill", FIXED_AND_FEW, 10, {}, {S::Recall},
     {S::Follow, S::Judgment}, {S::Defend, S::Zealotry, S::RapidBash}, 1},
    {"LevelTenWithTwoWithheldAddsTwo", FIXED_AND_FEW, 10, {S::Follow, S::Recall}, {},
     {S::Judgment}, {S::Defend, S::Zealotry, S::RapidBash}, 2},
    {"LevelTenWithAllThreeOffersNothingElse", FIXED_AND_FEW, 10, {}, {}, {S::Recall, S::Follow, S::Judgment}, {}, 0},
    // Window [4, 9] holds Defend alone; the most recent older ones are the two of level 3, in
    // list order before the one of level 2.
    {"AWindowOfOneIsBackedByTheTwoMostRecentOlderSkills",
     {Make(S::RapidBash, 2), Make(S::Zealotry, 3), Make(S::Pummel, 3), Make(S::Defend, 9)}, 9, {}, {},
     {}, {S::Defend, S::Zealotry, S::Pummel}, 3},
    {"TheWindowReachesFiveLevelsBackAndNoneAhead",
     {Make(S::RapidBash, 1), Make(S::Zealotry, 2), Make(S::Pummel, 8)}, 7, {}, {},
     {}, {S::Zealotry, S::RapidBash}, 2},
    {"AFullWindowIsNotBacked",
     {Make(S::RapidBash, 1), Make(S::Zealotry, 4), Make(S::Pummel, 5), Make(S::Defend, 6), Make(S::Reaction, 6)},
     7, {}, {}, {}, {S::Zealotry, S::Pummel, S::Defend, S::Reaction}, 3},
    {"FewerThanThreeEligibleGiveFewerCards",
     {Make(S::RapidBash, 2), Make(S::RapidBash2, 3, S::RapidBash), Make(S::Pummel, 9)}, 5, {}, {},
     {}, {S::RapidBash}, 1},
    {"NoEligibleSkillGivesNoCard", {Make(S::RapidBash, 2), Make(S::Pummel, 9)}, 5, {}, {S::RapidBash}, {}, {}, 0},
    {"ALackingPrerequisiteKeepsASkillOut",
     {Make(S::ImprovedThrow2, 2, S::ImprovedThrow), Make(S::Defend, 2), Make(S::Zealotry, 1)}, 4, {}, {},
     {}, {S::Defend, S::Zealotry}, 2},
    {"AHeldPrerequisiteLetsItIn",
     {Make(S::ImprovedThrow2, 2, S::ImprovedThrow), Make(S::Defend, 2), Make(S::Zealotry, 1)}, 4, {},
     {S::ImprovedThrow}, {}, {S::ImprovedThrow2, S::Defend, S::Zealotry}, 3},
    {"HeldAndWithheldSkillsAreNeverOffered",
     {Make(S::RapidBash, 2), Make(S::Zealotry, 2), Make(S::Defend, 2), Make(S::Pummel, 2)}, 3, {S::Pummel},
     {S::RapidBash}, {}, {S::Zealotry, S::Defend}, 2},
    {"AReservedSkillStaysOutOfTheGeneralDraw", {Fixed(S::Recall, 2), Make(S::Defend, 2)}, 3, {}, {}, {}, {S::Defend}, 1},
    {"LevelFifteenStillDraws", {Make(S::Defend, 15), Make(S::Pummel, 3)}, 15, {}, {}, {}, {S::Defend, S::Pummel}, 2},
    {"LevelSixteenOffersNothing", {Make(S::Defend, 15), Make(S::Pummel, 3)}, 16, {}, {}, {}, {}, 0},
    {"LevelZeroOffersNothing", {Make(S::Defend, 1), Make(S::Pummel, 1)}, 0, {}, {}, {}, {}, 0},
    {"ATutorialLevelOffersNothing", {Make(S::Defend, 1), Make(S::Pummel, 1)}, -3, {}, {}, {}, {}, 0},
};

// Holds no state of its own; each test instance gets one row of OFFERS as its parameter.
class Offers : public ::testing::TestWithParam<OfferCase> {};

TEST_P(Offers, HoldTheExpectedCards) {
    const OfferCase& c = GetParam();
    // Every seed draws a valid offer; several seeds let a wrong pick show up.
    for (uint64_t seed = 1; seed <= 25; ++seed) {
        // Reseeding for each round makes a failure repeatable from the seed in its message alone.
        SkillHelper::SeedRandom(seed);
        const std::vector<Skill> offer = SkillHelper::GetSkillsForLevel(c.level, c.catalogue, c.withheld, c.have);
        std::vector<SkillType> types;
        for (const Skill& s : offer) types.push_back(s.SkillType);
        // Has to stop the test on a mismatch: std::equal and the iterator arithmetic below both
        // assume at least first.size() cards.
        ASSERT_EQ(types.size(), c.first.size() + c.drawn) << "seed " << seed;
        EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), types.begin())) << "seed " << seed;
        // Everything after the fixed skills. The order of these drawn cards is not checked, only
        // that each belongs to the allowed set.
        const std::vector<SkillType> rest(types.begin() + static_cast<std::ptrdiff_t>(c.first.size()), types.end());
        for (SkillType t : rest) EXPECT_THAT(c.from, ::testing::Contains(t)) << "seed " << seed;
        // A set drops repeats, so equal sizes prove that no card occurs twice, including a drawn
        // card that repeats a fixed one.
        EXPECT_EQ(std::set<SkillType>(types.begin(), types.end()).size(), types.size()) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Offers, ::testing::ValuesIn(OFFERS),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps the order of the offer. It does not seed, so each call moves the generator on and callers
// must seed first when they need a known result.
std::vector<SkillType> Draw(int level, const std::vector<Skill>& catalogue) {
    std::vector<SkillType> out;
    for (const Skill& s : SkillHelper::GetSkillsForLevel(level, catalogue, {}, {})) out.push_back(s.SkillType);
    return out;
}

// All six are eligible at level 2 and only three are shown, so there are 6 * 5 * 4 = 120 possible
// ordered offers.
const std::vector<Skill> SIX_AT_LEVEL_TWO{Make(S::RapidBash, 2), Make(S::Zealotry, 2), Make(S::Defend, 2),
                                          Make(S::Pummel, 2),    Make(S::Reaction, 2), Make(S::Vengeance, 2)};

TEST(OfferSeed, TheSameSeedDrawsTheSameOfferAndOthersDiffer) {
    // Vectors compare in order, so the same three cards in another order count as a different
    // offer. Twenty seeds must give at least 11 distinct ones, which leaves room for chance
    // repeats.
    std::set<std::vector<SkillType>> seen;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        SkillHelper::SeedRandom(seed);
        const std::vector<SkillType> first = Draw(2, SIX_AT_LEVEL_TWO);
        // The first draw has moved the generator on, so it must be put back before the repeat.
        SkillHelper::SeedRandom(seed);
        EXPECT_EQ(Draw(2, SIX_AT_LEVEL_TWO), first) << "seed " << seed;
        seen.insert(first);
    }
    // Three of six in a shuffled order: twenty seeds drawing one offer would be no draw at all.
    EXPECT_GT(seen.size(), 10u);
}

// Goes through the general game seed instead of SkillHelper's own, and expects it to reset the
// generator behind the offers as well.
TEST(OfferSeed, SeedingTheGameSeedsTheOffers) {
    game::Helpers::SeedRandom(77);
    const std::vector<SkillType> first = Draw(2, SIX_AT_LEVEL_TWO);
    // Drawing moves the offers' generator on; the game's seed puts it back.
    Draw(2, SIX_AT_LEVEL_TWO);
    game::Helpers::SeedRandom(77);
    EXPECT_EQ(Draw(2, SIX_AT_LEVEL_TWO), first);
}

// Six skills are eligible, more than the largest request, so the size of the result depends on the
// request alone. Asking for none must give an empty list.
TEST(OfferSeed, TheGeneralPickTakesAsManyAsAsked) {
    for (int wanted : {0, 1, 2, 3}) {
        SkillHelper::SeedRandom(3);
        EXPECT_EQ(SkillHelper::GetLevelApplicableSkill(SIX_AT_LEVEL_TWO, 2, 5, {}, wanted).size(),
                  static_cast<size_t>(wanted));
    }
}

} // namespace
