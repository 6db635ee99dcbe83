// The JSON form of the records: what support tools print and what they write back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/models/SaveJson.h"
#include "tests/models/SampleSaves.h"

using namespace game;

namespace {

// Each record goes to JSON and back, and FromJson finds the type again from the text alone.
// Comparing the variants also compares which record type they hold.
TEST(SaveJsonTest, RecordsComeBackFromTheirJson) {
    PlayerSave odd = valkyn::test::QuestRunSave();
    // The name mixes a tab, quotes, a backslash, a control character and characters of several
    // bytes, so both the escaping in ToJson and the unescaping in FromJson are exercised.
    odd.Quest.Name = "tab\there \"quoted\" \\ \x01 漢字";
    // A negative level comes back unchanged: the JSON form checks that a number fits the member's
    // type, not that the game can play it.
    odd.Level = -6;
    odd.SaveName.reset();
    for (const SaveRecord& r :
         std::vector<SaveRecord>{valkyn::test::RunSave(), odd, valkyn::test::ProgressGeneral(),
                                 valkyn::test::AchievementSettings(), GeneralSave{}}) {
        SaveRecord back = SaveJson::FromJson(SaveJson::ToJson(r));
        EXPECT_TRUE(back == r) << SaveJson::ToJson(r);
    }
}

TEST(SaveJsonTest, ControlCharactersAreEscaped) {
    GeneralSave g;
    g.Characters = std::vector<std::string>{"a\nb\"c\\"};
    EXPECT_THAT(SaveJson::ToJson(g), ::testing::HasSubstr(R"("Characters":["a\u000ab\"c\\"])"));
}

TEST(SaveJsonTest, MembersLeftOutKeepTheValuesOfANewRecord) {
    SaveRecord r = SaveJson::FromJson(R"({"$type":"Assets.Scripts.Models.SettingsSave","Music":false})");
    SettingsSave expected;
    expected.Music = false;
    // The whole record is compared, so this also proves that reading Music changed no other
    // member.
    EXPECT_TRUE(std::get<SettingsSave>(r) == expected);

    r = SaveJson::FromJson(R"({"$type":"PlayerSave","Quest":{"Id":4}})");
    // The reference points into r, so r must not be assigned again while p is in use.
    const PlayerSave& p = std::get<PlayerSave>(r);
    EXPECT_EQ(p.Level, 1);
    EXPECT_EQ(p.Quest.Id, 4);
    // A nested object follows the same rule: giving only the Id leaves the other members of the
    // quest as in a new one.
    EXPECT_FALSE(p.Quest.Name.has_value());
    EXPECT_EQ(p.SaveName, "player.valkyn");
}

TEST(SaveJsonTest, BadDescriptionsAreRefusedWithThePlace) {
    // The message is a part of the expected error text, so a case may name the full path to the
    // bad member or only the words that matter.
    struct Case {
        const char* json;
        const char* message;
    };
    // The numbers sit right at the limits. A Level of 2147483648 is one above the largest 32-bit
    // value, and -2147483649 is one below the smallest. List positions in messages count from 0,
    // so in [[1],[2,"x"]] the bad element is Layouts[1][1]. A date can be refused for its offset
    // alone, as with 841, or for the pair: 60 is refused together with 0. A member given twice is
    // refused even when a different one stands between the two.
    const Case cases[] = {
        {"{", "not valid JSON"},
        {"[]", "expected a JSON object"},
        {R"({"Level":1})", "has no \"$type\""},
        {R"({"$type":"HexInfo"})", "\"$type\" \"HexInfo\" is not a save record"},
        {R"({"$type":"PlayerSave","Levels":1})", "PlayerSave: unknown member \"Levels\" of PlayerSave"},
        {R"({"$type":"PlayerSave","Started":1})", "PlayerSave.Started: expected true or false"},
        {R"({"$type":"PlayerSave","Level":2147483648})", "PlayerSave.Level: 2147483648 is out of range"},
        {R"({"$type":"PlayerSave","Level":-2147483649})", "out of range"},
        {R"({"$type":"PlayerSave","Level":1.5})", "PlayerSave.Level: expected an integer"},
        {R"({"$type":"PlayerSave","Level":"7"})", "expected an integer"},
        {R"({"$type":"PlayerSave","Skills":[3,37]})", "PlayerSave.Skills[1]: 37 is not a value of SkillType"},
        {R"({"$type":"PlayerSave","Skills":[3,null]})", "PlayerSave.Skills[1]: list elements cannot be null"},
        {R"({"$type":"PlayerSave","Quest":{"Layouts":[[1],[2,"x"]]}})",
         "PlayerSave.Quest.Layouts[1][1]: expected an integer"},
        {R"({"$type":"PlayerSave","Quest":{"$type":"HexInfo"}})",
         "PlayerSave.Quest: \"$type\" must be \"Quest\""},
        {R"({"$type":"PlayerSave","Quest":null})", "PlayerSave.Quest: expected an object"},
        {R"({"$type":"PlayerSave","HexInfos":[{"HexInfoType":8}]})",
         "PlayerSave.HexInfos[0].HexInfoType: 8 is not a value of HexInfoType"},
        {R"({"$type":"Assets.Scripts.Models.SettingsSave","Achievements":[{"Date":"12"}]})",
         "expected a date as"},
        {R"({"$type":"Assets.Scripts.Models.SettingsSave","Achievements":[{"Date":"12 x"}]})",
         "expected a date as"},
        {R"({"$type":"Assets.Scripts.Models.SettingsSave","Achievements":[{"Date":"0 841"}]})",
         "offset 841 minutes is out of range"},
        {R"({"$type":"Assets.Scripts.Models.SettingsSave","Achievements":[{"Date":"0 60"}]})",
         "date \"0 60\" is out of range"},
        {R"({"$type":"Assets.Scripts.Models.SettingsSave","Achievements":[{"Date":"3155378975999999999 -60"}]})",
         "out of range"},
        {R"({"$type":"PlayerSave","Level":1,"Level":2})", "the member \"Level\" is given twice"},
        {R"({"$type":"PlayerSave","$type":"GeneralSave"})", "the member \"$type\" is given twice"},
        {R"({"$type":"PlayerSave","Quest":{"Level":1,"Stage":0,"Level":3}})",
         "the member \"Level\" is given twice"},
        {R"({"$type":"PlayerSave","HexInfos":[{"HexInfoType":1},{"HexInfoType":1,"HexInfoType":2}]})",
         "the member \"HexInfoType\" is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            SaveJson::FromJson(c.json);
            // ADD_FAILURE does not end the test, so the remaining cases still run after one is
            // wrongly accepted. An exception of another type is not caught below and fails the
            // test.
            ADD_FAILURE() << "accepted";
        } catch (const SaveJsonError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
        }
    }
}

// Each object has members of its own: the same name in sibling and nested objects is no duplicate.
TEST(SaveJsonTest, TheSameMemberInTwoObjectsIsNoDuplicate) {
    const SaveRecord record = SaveJson::FromJson(
        R"({"$type":"PlayerSave","Level":4,"HexInfos":[{"HexInfoType":1},{"HexInfoType":1}],"Quest":{"Level":4}})");
    const auto& player = std::get<PlayerSave>(record);
    EXPECT_EQ(player.Level, 4);
    // The list must be present before it is dereferenced in the next check, so a missing one ends
    // the test here.
    ASSERT_TRUE(player.HexInfos.has_value());
    EXPECT_EQ(player.HexInfos->size(), 2u);
}

} // namespace
