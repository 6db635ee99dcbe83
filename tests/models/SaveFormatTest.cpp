// The save files' bytes: the shared fixtures written by the reference formatter decode to their
// JSON and encode back byte for byte, and every record survives the trip through our writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/models/SaveFormat.h"
#include "game/models/SaveJson.h"
#include "tests/models/SampleSaves.h"

using namespace game;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparisons need. A
// file that cannot be opened reads as an empty string and not as an error here, so a missing
// fixture shows up as a mismatch in the test that reads it.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const fs::path FIXTURES = fs::path(VALKYN_SHARED_DIR) / "fixtures" / "saves";

TEST(SaveFormatTest, SharedFixturesDecodeToTheirJsonAndEncodeBackByteForByte) {
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(FIXTURES)) {
        if (entry.path().extension() != ".valkyn") continue;
        ++seen;
        SCOPED_TRACE(entry.path().filename().string());
        std::string bytes = ReadAll(entry.path());
        // DecodeAny takes the record's type from the stream itself, so one loop serves fixtures of
        // every record type.
        SaveRecord record = SaveFormat::DecodeAny(bytes);
        std::string json = ReadAll(fs::path(entry.path()).replace_extension(".json"));
        // ToJson ends without a line break, so the ones that close the fixture are dropped before
        // the two texts are compared.
        while (!json.empty() && (json.back() == '\n' || json.back() == '\r'))
            json.pop_back();
        EXPECT_EQ(SaveJson::ToJson(record), json);
        EXPECT_EQ(SaveFormat::Encode(record), bytes);
    }
    // The loop passes without checking anything if the folder holds no fixtures. The four that the
    // next test reads by name are the least that must be found.
    EXPECT_GE(seen, 4);
}

TEST(SaveFormatTest, DefaultRecordsAreTheFixtureDefaults) {
    EXPECT_EQ(SaveFormat::Encode(PlayerSave{}), ReadAll(FIXTURES / "player-default.valkyn"));
    EXPECT_EQ(SaveFormat::Encode(GeneralSave{}), ReadAll(FIXTURES / "general-default.valkyn"));
    EXPECT_EQ(SaveFormat::Encode(SettingsSave{}), ReadAll(FIXTURES / "settings-default.valkyn"));
    EXPECT_EQ(SaveFormat::Encode(valkyn::test::ProgressGeneral()),
              ReadAll(FIXTURES / "general-progress.valkyn"));
}

TEST(SaveFormatTest, RecordsSurviveEncodeAndDecode) {
    using valkyn::test::RunSave;
    // An absent list or name and an empty one are different states in the record, and the format
    // must keep them apart: this record has them reset, emptyLists below has them present with
    // nothing inside.
    PlayerSave absentLists = RunSave();
    absentLists.HexInfos.reset();
    absentLists.Skills.reset();
    absentLists.SaveName.reset();
    PlayerSave emptyLists = valkyn::test::QuestRunSave();
    emptyLists.HexInfos.emplace();
    emptyLists.Quest.Layouts = std::vector<std::vector<int32_t>>{{}, {}, {1}};
    emptyLists.Quest.Name = "";
    emptyLists.SaveName = "";
    PlayerSave big = RunSave();
    // These cells are added to those the sample already holds, so some ids occur twice. The format
    // stores them as they are; refusing such a board is left to SaveValidation.
    for (int i = 0; i < 79; ++i)
        big.HexInfos->push_back({.HexId = i + 1});
    big.Quest = valkyn::test::SampleQuest(3);
    big.Quest.Name = "Ærø 漢字 \xF0\x9F\x90\x89 \"quoted\" back\\slash";
    GeneralSave general = valkyn::test::ProgressGeneral();
    general.Characters = std::vector<std::string>{"", "Witch", "", "Viking", "Healer"};
    general.CompletedTutorials.reset();

    for (const SaveRecord& r :
         std::vector<SaveRecord>{RunSave(), valkyn::test::QuestRunSave(), absentLists, emptyLists, big,
                                 general, valkyn::test::AchievementSettings(), SettingsSave{}}) {
        std::string bytes = SaveFormat::Encode(r);
        SaveRecord back = SaveFormat::DecodeAny(bytes);
        EXPECT_TRUE(back == r) << SaveJson::ToJson(r) << "\n" << SaveJson::ToJson(back);
        // Equal records alone would not show that the bytes are stable, so the decoded record is
        // encoded once more.
        EXPECT_EQ(SaveFormat::Encode(back), bytes);
    }
}

TEST(SaveFormatTest, DecodingTheWrongRecordNamesBoth) {
    std::string general = SaveFormat::Encode(GeneralSave{});
    try {
        SaveFormat::Decode<PlayerSave>(general);
        FAIL() << "a general record was read as a run record";
    } catch (const nrbf::FormatError& e) {
        // The whole text is compared, so a change in the offset, the stored class name or the
        // wording breaks this test.
        EXPECT_STREQ(e.what(),
                     "offset 93: the stream holds a Assets.Scripts.Models.GeneralSave, not a PlayerSave");
    }
}

} // namespace
