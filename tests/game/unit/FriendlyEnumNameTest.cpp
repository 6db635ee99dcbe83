/*
 * Compares the text that Helpers::GetFriendlyEnumName makes from a joined name with the text
 * expected on screen. One table holds real game names, the other holds short made-up names that
 * hit the edges of the splitting rule. Both tests loop over Case rows with checks that don't stop
 * at a mismatch, so one run reports each wrong name in a table.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/misc/Helpers.h"

namespace {

using game::Helpers;

// One row of either table. The pointers lead to string literals, which live as long as the
// program, so rows can be copied freely.
struct Case {
    const char* name;
    // The text the splitting really yields, not correct English: no apostrophe can come back, so
    // GodsWork is expected as "Gods Work" and TemplarsVerdict as "Templars Verdict". A new row has
    // to follow the same rule.
    const char* friendly;
};

// Every skill and achievement name as the screens show it.
const std::vector<Case> GAME_NAMES{
    {"PiercingLunge", "Piercing Lunge"}, {"ReinforcedShield", "Reinforced Shield"},
    {"ImprovedThrow", "Improved Throw"}, {"RapidBash", "Rapid Bash"}, {"ImprovedLeap", "Improved Leap"},
    {"CrushingThrow", "Crushing Throw"}, {"Reaction", "Reaction"}, {"ImprovedThrow2", "Improved Throw 2"},
    {"RapidBash2", "Rapid Bash 2"}, {"DisruptiveThrow", "Disruptive Throw"}, {"SweepingBash", "Sweeping Bash"},
    {"ImprovedLeap2", "Improved Leap 2"}, {"Efficiency", "Efficiency"}, {"LetThereBeLight", "Let There Be Light"},
    {"BurningResolve", "Burning Resolve"}, {"ImprovedThrow3", "Improved Throw 3"},
    {"ReinforcedShield2", "Reinforced Shield 2"}, {"SweepingLunge", "Sweeping Lunge"}, {"Protection", "Protection"},
    {"Vengeance", "Vengeance"}, {"Defend", "Defend"}, {"WhirlwindBash", "Whirlwind Bash"},
    {"ImprovedLeap3", "Improved Leap 3"}, {"Thunderclap", "Thunderclap"}, {"Pummel", "Pummel"},
    {"DivineProtection", "Divine Protection"}, {"AvengersShield", "Avengers Shield"}, {"Recall", "Recall"},
    {"Follow", "Follow"}, {"Judgment", "Judgment"}, {"SwiftLeap", "Swift Leap"}, {"CrushingLeap", "Crushing Leap"},
    {"Zealotry", "Zealotry"}, {"GreaterZealotry", "Greater Zealotry"}, {"GreaterMana", "Greater Mana"},
    {"SuperiorMana", "Superior Mana"}, {"ReservedForSpecificLevel", "Reserved For Specific Level"},
    {"Nothing", "Nothing"},
    {"LayOnHands", "Lay On Hands"}, {"FieryCleanse", "Fiery Cleanse"}, {"GodsWork", "Gods Work"},
    {"TheyWillBurn", "They Will Burn"}, {"LeapMastery", "Leap Mastery"}, {"LungeMastery", "Lunge Mastery"},
    {"ShieldMastery", "Shield Mastery"}, {"DeathByFire", "Death By Fire"}, {"TemplarsVerdict", "Templars Verdict"},
    {"DivineDuty", "Divine Duty"}, {"Inquisitor", "Inquisitor"}, {"Victory", "Victory"},
    {"FlawlessJudgment", "Flawless Judgment"}, {"FleetingJustice", "Fleeting Justice"},
    {"WithheldRepentance", "Withheld Repentance"}, {"Chivalry", "Chivalry"}, {"Zealot", "Zealot"},
    {"ReservedCrusade", "Reserved Crusade"}, {"RelicHunter", "Relic Hunter"}, {"TheLoremaster", "The Loremaster"},
    {"Fortitude", "Fortitude"}, {"GrandCrusade", "Grand Crusade"}, {"TheValkyn", "The Valkyn"},
};

TEST(FriendlyEnumName, EverySkillAndAchievementName) {
    // All rows share this one check, so the name is added to the message to tell which row failed.
    for (const Case& c : GAME_NAMES) EXPECT_EQ(Helpers::GetFriendlyEnumName(c.name), c.friendly) << c.name;
}

// The corners of the expression: capitals at the start stay together, a run of capitals inside
// a name splits off before the next word, numbers split off, the first character never gets a space.
TEST(FriendlyEnumName, RunsOfCapitalsAndDigits) {
    // In MyHTMLParser a space goes in before H, because a small letter precedes it, and before P,
    // because a small letter follows it, which gives "My HTML Parser". MyHTML has no word after
    // the run, so the run stays whole. A row of digits counts as one word: Level10Boss keeps the
    // 10 together, and A1B falls into three parts.
    const std::vector<Case> cases{
        {"", ""},
        {"A", "A"},
        {"ABC", "ABC"},
        {"HTMLParser", "HTML Parser"},
        {"MyHTMLParser", "My HTML Parser"},
        {"MyHTML", "My HTML"},
        {"Level10Boss", "Level 10 Boss"},
        {"A1", "A 1"},
        {"A1B", "A 1 B"},
        {"2Fast", "2 Fast"},
        {"lowerStart", "lower Start"},
        {"X2Y", "X 2 Y"},
    };
    for (const Case& c : cases) EXPECT_EQ(Helpers::GetFriendlyEnumName(c.name), c.friendly) << c.name;
}

} // namespace
