// The shipped achievements: sound, one of each type with a picture of the art catalogue, their
// goals and names the same as the game services' configuration, reward skills that leave every
// rune with a card; and the checker refusing bad content with the reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/content/ArtCatalog.h"
#include "game/content/BuiltInAchievements.h"
#include "game/progression/Achievements.h"
#include "game/progression/Skills.h"

namespace {

using game::AchievementCatalog;
using game::AchievementObject;
using game::AchievementType;
using game::SkillType;
using nlohmann::json;

// A file that can't be opened gives empty text, which json::parse then refuses by throwing, so a
// wrong path fails the calling test instead of passing unnoticed.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The enum values 0 to 22 serve as indexes into the shipped list, so the list order and the enum
// order have to change together, and the count of 23 with them.
TEST(ShippedAchievements, AreSoundOneOfEachTypeInOrderWithPicturesOfTheCatalogue) {
    const std::vector<AchievementObject>& all = AchievementCatalog::All();
    EXPECT_THAT(AchievementCatalog::Problems(all), ::testing::IsEmpty());
    // This has to stop the test on a mismatch, because the loop indexes the list up to 22 without
    // another bounds check.
    ASSERT_EQ(all.size(), 23u);
    const game::ArtCatalog art = game::ArtCatalog::Read(std::string(VALKYN_SOURCE_DIR) + "/game/content/art");
    for (int v = 0; v < 23; ++v) {
        const auto type = static_cast<AchievementType>(v);
        EXPECT_EQ(all[static_cast<size_t>(v)].Type, type);
        const AchievementObject* a = AchievementCatalog::Find(type);
        ASSERT_NE(a, nullptr);
        // The icon is named as the game services' identifier is, with dashes.
        std::string file(AchievementCatalog::PlatformId(type));
        // An identifier of the form a_b must therefore have its picture at achievements/a-b.
        std::replace(file.begin(), file.end(), '_', '-');
        EXPECT_EQ(a->Sprite, "achievements/" + file);
        EXPECT_NE(art.Find(a->Sprite), nullptr) << a->Name << ": " << a->Sprite;
        // The lookup is guarded again because the expectation above doesn't end the test on a null
        // result, and a missing picture should be reported rather than dereferenced.
        EXPECT_FALSE(art.Find(a->Sprite) && art.Find(a->Sprite)->IsSheet()) << a->Sprite << " is a sheet, not an icon";
        if (a->Unlocks != SkillType::Nothing) {
            EXPECT_NE(game::SkillCatalog::Find(a->Unlocks), nullptr) << a->Name;
        }
    }
}

// Entries are matched by position: entry i of the services' list must describe the enum value i.
// An entry moved within that file fails here even when its contents are right.
TEST(ShippedAchievements, GoalsNamesAndIdentifiersAreTheGameServicesOwn) {
    const json services = json::parse(ReadText(std::string(VALKYN_SOURCE_DIR) + "/server/content/gameservices.json"));
    const json& list = services.at("achievements");
    ASSERT_EQ(list.size(), 23u);
    for (size_t i = 0; i < list.size(); ++i) {
        const json& entry = list[i];
        const auto type = static_cast<AchievementType>(i);
        // Adds the whole entry to each failure message below, since the index alone would not show
        // which achievement differs.
        SCOPED_TRACE(entry.dump());
        EXPECT_EQ(entry.at("type").get<std::string>(), AchievementCatalog::TypeName(type));
        EXPECT_EQ(entry.at("name").get<std::string>(), AchievementCatalog::ConfiguredName(type));
        EXPECT_EQ(entry.at("id").get<std::string>(), AchievementCatalog::PlatformId(type));
        EXPECT_EQ(entry.at("steps").get<int>(), AchievementCatalog::Find(type)->Goal);
        // Starting from a real value means that a lookup returning true without writing its result
        // is caught for every entry except TheValkyn's own.
        AchievementType back = AchievementType::TheValkyn;
        EXPECT_TRUE(AchievementCatalog::FromPlatformId(entry.at("id").get<std::string>(), back));
        EXPECT_EQ(back, type);
    }
    // Left unset because only the refusal is checked and the value is never read. The text tried
    // is a display name, which must not pass as an identifier.
    AchievementType none;
    EXPECT_FALSE(AchievementCatalog::FromPlatformId("Lay On Hands", none));
}

// Takes the hardest case, a player who has earned no reward at all, and plays levels 1 to 14 with
// 20 different seeds.
TEST(ShippedAchievements, WithEveryRewardWithheldEveryRuneStillOffersACard) {
    std::vector<SkillType> withheld;
    for (const AchievementObject& a : AchievementCatalog::All())
        if (a.Unlocks != SkillType::Nothing) withheld.push_back(a.Unlocks);
    // With no rewards in the content the loops below would prove nothing about withholding.
    ASSERT_FALSE(withheld.empty());
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        game::SkillHelper::SeedRandom(seed);
        std::vector<SkillType> have;
        // The skills taken carry over from level to level, so later offers are drawn from an ever
        // smaller choice.
        for (int level = 1; level <= 14; ++level) {
            const auto offer = game::SkillHelper::GetSkillsForLevel(level, game::SkillCatalog::All(), withheld, have);
            ASSERT_FALSE(offer.empty()) << "level " << level << ", seed " << seed;
            for (const auto& s : offer)
                EXPECT_EQ(std::count(withheld.begin(), withheld.end(), s.SkillType), 0) << game::SkillTypeName(s.SkillType);
            // Taking the front is valid only because an empty offer has already ended the test.
            have.push_back(offer.front().SkillType);
        }
    }
}

TEST(AchievementNames, SpacesGoBeforeInnerCapitalsAndDigitGroups) {
    // A leading capital gets no space, and a run of digits stays whole: Level12Boss gives "Level
    // 12 Boss", not "Level 1 2 Boss".
    const std::pair<const char*, const char*> cases[] = {
        {"LeapMastery", "Leap Mastery"}, {"LayOnHands", "Lay On Hands"},   {"ImprovedThrow2", "Improved Throw 2"},
        {"Victory", "Victory"},          {"TheValkyn", "The Valkyn"},       {"Level12Boss", "Level 12 Boss"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(game::SpacedName(in), out) << in;
}

// An empty result means the content was accepted. Only runtime_error is turned into text; an
// exception outside that family would escape and fail the test.
std::string Problem(const std::string& text) {
    try {
        AchievementCatalog::Read(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// The shipped file with one entry changed.
std::string Changed(const std::function<void(json&)>& change) {
    // Parsed afresh on each call, so one case's change never reaches the next.
    json list = json::parse(game::BuiltInAchievementsJson());
    change(list);
    return list.dump();
}

TEST(AchievementContent, TheCheckerRefusesBadContentWithItsReason) {
    // The unchanged content must pass first; otherwise the refusals below could come from
    // something other than the change made.
    EXPECT_EQ(Problem(std::string(game::BuiltInAchievementsJson())), "");
    // The indexes rely on the shipped order: entry 0 is LayOnHands and entry 3 is TheyWillBurn.
    // Reordering the content means revisiting these cases.
    const std::pair<std::function<void(json&)>, const char*> cases[] = {
        {[](json& l) { l.erase(l.begin() + 3); }, "TheyWillBurn is missing"},
        {[](json& l) { l[1]["Type"] = "LayOnHands"; }, "LayOnHands is listed twice"},
        {[](json& l) { l[0]["Goal"] = 0; }, "LayOnHands: Goal must be a whole number"},
        {[](json& l) { l[0]["Goal"] = "one"; }, "LayOnHands: Goal must be a whole number"},
        {[](json& l) { l[0]["Unlocks"] = "Fireball"; }, "LayOnHands: Unlocks names no skill"},
        {[](json& l) { l[0]["Unlocks"] = "ReservedForSpecificLevel"; }, "LayOnHands: Unlocks names no skill"},
        {[](json& l) { l[5]["Unlocks"] = "Thunderclap"; }, "granted by another achievement too"},
        {[](json& l) { l[0]["Description"] = "Win."; }, "LayOnHands: Description is too short"},
        {[](json& l) { l[2]["Name"] = l[1]["Name"]; }, "is taken by another achievement"},
        {[](json& l) { l[0]["Colour"] = "gold"; }, "LayOnHands: unknown member \"Colour\""},
        {[](json& l) { l[0].erase("Sprite"); }, "LayOnHands: Sprite is missing"},
        {[](json& l) { l[0]["Type"] = "Fireball"; }, "Fireball: Type names no achievement"},
        {[](json& l) { l = json::object(); }, "must be a JSON array"},
    };
    // Content accepted by mistake gives an empty message, which contains none of the reasons, so
    // the case fails.
    for (const auto& [change, reason] : cases) EXPECT_THAT(Problem(Changed(change)), ::testing::HasSubstr(reason)) << reason;
    // Written by hand because Changed dumps a parsed value and so can only produce well-formed
    // JSON.
    EXPECT_THAT(Problem("[{]"), ::testing::HasSubstr("not JSON"));
}

} // namespace
