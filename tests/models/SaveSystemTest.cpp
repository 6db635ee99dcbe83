// The save files on disk: first launch, loading, deleting, repairs of old and damaged files,
// failed writes and the credential scrambler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/Log.h"
#include "engine/device/Device.h"
#include "engine/device/FileIO.h"
#include "game/models/SaveSystem.h"
#include "game/misc/Session.h"
#include "tests/models/NrbfBytes.h"
#include "tests/models/SampleSaves.h"

using namespace game;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own and collects the log lines. The data folder, the loaded
// records, the log sink and the scramble key are shared by the whole process, so SetUp and
// TearDown have to put them back around every test.
class SaveSystemTest : public ::testing::Test {
protected:
    // The process id and the test name make the folder unique, so tests run side by side do not
    // touch each other's files. The folder is removed and not created again here: a test that
    // writes files before InitSaves creates it first. Session::Begin has to come before the test's
    // InitSaves, which loads only once.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("valkyn-saves-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        engine::Device::SetDataFolder(dir);
        game::Session::Begin();
        SaveSystem::ReportGeneral = nullptr;
        // The sink gets a view of the line, so the text is copied into log. The lambda holds this
        // fixture's address and must be taken out again before the fixture goes.
        engine::Log::SetSink([this](engine::LogLevel, std::string_view line) { log.emplace_back(line); });
    }
    // The sink is removed first, because it points into this fixture. The folder gets its
    // permissions back before it is deleted, since entries cannot be removed from a folder without
    // write permission. Both calls take an error code, so a folder that was never created does not
    // throw here.
    void TearDown() override {
        engine::Log::SetSink(nullptr);
        game::Session::Begin();
        SaveSystem::ScrambleKey = SaveSystem::DEFAULT_SCRAMBLE_KEY;
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }

    // Joins the lines, each ended by a line break, so that one substring search covers them all.
    // An empty result means that nothing was logged.
    std::string Logged() const {
        std::string all;
        for (const auto& l : log)
            all += l + "\n";
        return all;
    }
    // Searching backwards from position 0 matches only at the start of the name, so this is a test
    // for the prefix. The undamaged file itself lacks the ".damaged-" part and is not counted. The
    // folder must exist, and the order of the results is not defined.
    std::vector<fs::path> Damaged(const std::string& name) const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(name + ".damaged-", 0) == 0) found.push_back(e.path());
        return found;
    }

    fs::path dir;
    std::vector<std::string> log;
};

TEST_F(SaveSystemTest, FirstLaunchWritesDefaultGeneralAndSettingsButNoRun) {
    SaveSystem::InitSaves();
    EXPECT_FALSE(SaveSystem::CurrentPlayerSave.has_value());
    EXPECT_FALSE(fs::exists(dir / "player.valkyn"));
    ASSERT_TRUE(fs::exists(dir / "general.valkyn"));
    ASSERT_TRUE(fs::exists(dir / "settings.valkyn"));

    SettingsSave settings = SaveSystem::ReadFile<SettingsSave>((dir / "settings.valkyn").string());
    EXPECT_TRUE(settings.Audio && settings.Music && settings.Vibrate);
    EXPECT_EQ(settings.GearSet, GearSet::Valkyn);
    // The list must be present and empty; an absent one would not compare equal.
    EXPECT_EQ(settings.Achievements, std::vector<AchievementSave>{});
    GeneralSave general = SaveSystem::ReadFile<GeneralSave>((dir / "general.valkyn").string());
    EXPECT_EQ(general.GoldCoins, 0);
    EXPECT_EQ(general.QuestAmount, 0);
    // What was written and what is held in memory must agree from the first launch on.
    EXPECT_TRUE(*SaveSystem::CurrentSettingsSave == settings);
    EXPECT_TRUE(*SaveSystem::CurrentGeneralSave == general);
    // Files missing at the first launch are normal and must not be logged as failures.
    EXPECT_EQ(Logged(), "");
}

TEST_F(SaveSystemTest, InitSavesLoadsOncePerProcess) {
    SaveSystem::InitSaves();
    SaveSystem::CurrentGeneralSave->GoldCoins = 9;
    // With the file gone, a second load would show twice: the 9 coins would be lost and a default
    // general file would appear again.
    fs::remove(dir / "general.valkyn");
    SaveSystem::InitSaves();
    EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, 9);
    EXPECT_FALSE(fs::exists(dir / "general.valkyn"));
}

TEST_F(SaveSystemTest, RecordsWrittenAreLoadedBackOnTheNextLaunch) {
    fs::create_directories(dir);
    // The files are written before the first InitSaves of this session, as an earlier launch would
    // have left them.
    ASSERT_TRUE(SaveSystem::Save(valkyn::test::RunSave()));
    ASSERT_TRUE(SaveSystem::Save(valkyn::test::ProgressGeneral()));
    ASSERT_TRUE(SaveSystem::Save(valkyn::test::AchievementSettings()));
    SaveSystem::InitSaves();
    ASSERT_TRUE(SaveSystem::CurrentPlayerSave.has_value());
    EXPECT_TRUE(*SaveSystem::CurrentPlayerSave == valkyn::test::RunSave());
    EXPECT_TRUE(*SaveSystem::CurrentGeneralSave == valkyn::test::ProgressGeneral());
    EXPECT_TRUE(*SaveSystem::CurrentSettingsSave == valkyn::test::AchievementSettings());
    EXPECT_TRUE(SaveSystem::HasStartedRun());
}

TEST_F(SaveSystemTest, ARunNeverStartedIsNotResumed) {
    // A lesson's record is the other kind never started; this build has no lessons and sets it
    // aside (see SaveValidationTest).
    PlayerSave unstarted = valkyn::test::RunSave();
    unstarted.Started = false;
    fs::create_directories(dir);
    SaveSystem::Save(unstarted);
    SaveSystem::InitSaves();
    // The record is loaded all the same, so a present CurrentPlayerSave does not yet mean a run to
    // resume; HasStartedRun also takes Started into account.
    ASSERT_TRUE(SaveSystem::CurrentPlayerSave.has_value());
    EXPECT_FALSE(SaveSystem::HasStartedRun());
}

TEST_F(SaveSystemTest, DeleteWithoutAFileLeavesNoFileAndNoRun) {
    SaveSystem::InitSaves();
    // First the run exists in memory only, so Delete finds no file and still has to clear the
    // record. The second half repeats it with both a file and a record.
    SaveSystem::CurrentPlayerSave = valkyn::test::RunSave();
    SaveSystem::Delete<PlayerSave>();
    EXPECT_FALSE(SaveSystem::CurrentPlayerSave.has_value());
    EXPECT_FALSE(fs::exists(dir / "player.valkyn"));

    SaveSystem::Save(valkyn::test::RunSave());
    SaveSystem::CurrentPlayerSave = valkyn::test::RunSave();
    SaveSystem::Delete<PlayerSave>();
    EXPECT_FALSE(SaveSystem::CurrentPlayerSave.has_value());
    EXPECT_FALSE(fs::exists(dir / "player.valkyn"));
    // Loading a missing file gives an empty result, and the check of the log below shows that this
    // counts as no error.
    EXPECT_FALSE(SaveSystem::Load<PlayerSave>().has_value());
    EXPECT_EQ(Logged(), "");
}

TEST_F(SaveSystemTest, AnOldGeneralRecordGetsItsMissingListsInMemoryOnly) {
    using namespace valkyn::test;
    // Builds by hand a stream whose class has just two members, the coins and the save name, since
    // Encode writes today's full set. The values after the class must follow the order of its
    // members: 31 for the coins, then the name as a string object.
    NrbfBytes b;
    b.Header().Library();
    b.Class(1, GeneralSave::STORED_NAME,
            {Prim("<GoldCoins>k__BackingField"), Text(SaveBase::SAVE_NAME_MEMBER)})
        .I32(31)
        .String(3, "general.valkyn")
        .End();
    fs::create_directories(dir);
    engine::WriteFileAtomic(dir / "general.valkyn", b.bytes);
    SaveSystem::InitSaves();
    EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, 31);
    EXPECT_EQ(SaveSystem::CurrentGeneralSave->CompletedTutorials, std::vector<int32_t>{});
    EXPECT_EQ(SaveSystem::CurrentGeneralSave->CompletedQuests, std::vector<int32_t>{});
    // The two lists of numbers are filled in as empty, but Characters stays absent, so code that
    // reads it must still expect no value.
    EXPECT_FALSE(SaveSystem::CurrentGeneralSave->Characters.has_value());
    // Loading repairs the record in memory and does not write it back; the file keeps its old
    // form.
    EXPECT_EQ(engine::ReadFile(dir / "general.valkyn"), b.bytes);
}

TEST_F(SaveSystemTest, DamagedFilesAreMovedAsideAndReplacedByDefaults) {
    fs::create_directories(dir);
    std::string settingsBytes = SaveFormat::Encode(valkyn::test::AchievementSettings());
    // Cut in the middle, so the stream starts as a proper one and then ends too early. Together
    // with a record of the wrong class and an empty file this gives three different ways to fail.
    std::string brokenSettings = settingsBytes.substr(0, settingsBytes.size() / 2);
    std::string wrongClass =
        SaveFormat::Encode(valkyn::test::ProgressGeneral()); // a general record in the run file
    engine::WriteFileAtomic(dir / "settings.valkyn", brokenSettings);
    engine::WriteFileAtomic(dir / "player.valkyn", wrongClass);
    engine::WriteFileAtomic(dir / "general.valkyn", "");

    SaveSystem::InitSaves();

    EXPECT_FALSE(SaveSystem::CurrentPlayerSave.has_value()); // an unreadable run starts no run
    // A run has no default to put in its place, unlike the settings and the general record, whose
    // files are written anew.
    EXPECT_FALSE(fs::exists(dir / "player.valkyn"));
    EXPECT_TRUE(*SaveSystem::CurrentSettingsSave == SettingsSave{});
    EXPECT_TRUE(*SaveSystem::CurrentGeneralSave == GeneralSave{});
    EXPECT_TRUE(SaveSystem::ReadFile<SettingsSave>((dir / "settings.valkyn").string()) == SettingsSave{});
    EXPECT_TRUE(SaveSystem::ReadFile<GeneralSave>((dir / "general.valkyn").string()) == GeneralSave{});

    // Nothing is lost: each damaged file is kept, byte for byte, under a dated name.
    for (auto [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"settings.valkyn", brokenSettings}, {"player.valkyn", wrongClass}, {"general.valkyn", ""}}) {
        auto moved = Damaged(name);
        // The first match is read below, so the test must stop here if none was found.
        ASSERT_EQ(moved.size(), 1u) << name;
        // The name ends in eight digits, a T, six digits and a Z, with nothing after it, when no
        // other file was set aside under the same name.
        EXPECT_THAT(moved[0].filename().string(),
                    ::testing::MatchesRegex(name + "\\.damaged-[0-9]{8}T[0-9]{6}Z"));
        EXPECT_EQ(engine::ReadFile(moved[0]), bytes);
        EXPECT_THAT(Logged(),
                    HasSubstr("Could not read the save file " + (dir / name).string() + ". Error: "));
    }
    EXPECT_THAT(Logged(), HasSubstr("not a PlayerSave"));
    EXPECT_THAT(Logged(), HasSubstr("the file is empty"));
}

// The game scene tells the player of each file once: where it went and why.
TEST_F(SaveSystemTest, EveryFileSetAsideIsListedOnceForThePlayer) {
    fs::create_directories(dir);
    // The sample board already has its hero, so this one on cell 60 is the second.
    PlayerSave twoHeroes = valkyn::test::RunSave();
    twoHeroes.HexInfos->push_back({.HexId = 60, .HexInfoType = HexInfoType::Player});
    // Save writes the record without refusing it; the board is only judged when it is loaded.
    ASSERT_TRUE(SaveSystem::Save(twoHeroes));
    engine::WriteFileAtomic(dir / "settings.valkyn", "not a save");
    SaveSystem::InitSaves();
    EXPECT_FALSE(SaveSystem::CurrentPlayerSave.has_value());

    // Taking the list also empties it, which the last check of this test confirms, so a caller
    // must keep the result if it is needed again. The player file comes before the settings file.
    const auto listed = SaveSystem::TakeSetAsideFiles();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].Path, (dir / "player.valkyn").string());
    EXPECT_THAT(listed[0].Reason, HasSubstr("2 heroes"));
    EXPECT_EQ(listed[1].Path, (dir / "settings.valkyn").string());
    // A file that cannot be decoded gets this fixed reason, and the details go to the log. A file
    // that decodes but cannot be played gives the reason from the validation, as with the two
    // heroes.
    EXPECT_EQ(listed[1].Reason, "it could not be read");
    for (const auto& f : listed) {
        EXPECT_TRUE(fs::exists(f.MovedTo)) << f.MovedTo;
        EXPECT_THAT(f.MovedTo, HasSubstr(f.Path + ".damaged-"));
    }
    EXPECT_EQ(engine::ReadFile(listed[0].MovedTo), SaveFormat::Encode(twoHeroes));
    EXPECT_THAT(Logged(), HasSubstr("Could not use the save file " + (dir / "player.valkyn").string() +
                                    ": the board holds 2 heroes"));
    EXPECT_TRUE(SaveSystem::TakeSetAsideFiles().empty());
}

// A value out of range is brought back in memory and logged; the file keeps its bytes until the
// game writes the run again.
TEST_F(SaveSystemTest, AValueOutOfRangeIsBroughtBackAndLogged) {
    fs::create_directories(dir);
    PlayerSave hearts = valkyn::test::RunSave();
    hearts.MaxHealth = 200'000;
    ASSERT_TRUE(SaveSystem::Save(hearts));
    // Read after saving, so the comparison at the end shows whether loading touched the file.
    const std::string bytes = engine::ReadFile(dir / "player.valkyn");
    SaveSystem::InitSaves();
    ASSERT_TRUE(SaveSystem::CurrentPlayerSave.has_value());
    EXPECT_EQ(SaveSystem::CurrentPlayerSave->MaxHealth, 8);
    // The 2 hearts left are within the corrected capacity of 8, so only MaxHealth changes.
    EXPECT_EQ(SaveSystem::CurrentPlayerSave->CurrentHealth, 2);
    EXPECT_THAT(Logged(), HasSubstr((dir / "player.valkyn").string() + " into range: MaxHealth 200000 -> 8"));
    EXPECT_EQ(engine::ReadFile(dir / "player.valkyn"), bytes);
    // A corrected record stays in use and its file stays in place, so there is nothing to tell the
    // player about.
    EXPECT_TRUE(SaveSystem::TakeSetAsideFiles().empty());
}

TEST_F(SaveSystemTest, ASecondDamagedFileInTheSameSecondKeepsTheFirst) {
    fs::create_directories(dir);
    engine::WriteFileAtomic(dir / "player.valkyn", "one");
    EXPECT_FALSE(SaveSystem::Load<PlayerSave>().has_value());
    // The dated name counts in whole seconds, so this file will normally ask for the same name as
    // the one before. If it simply replaced it, only one damaged file would be found below.
    engine::WriteFileAtomic(dir / "player.valkyn", "two");
    EXPECT_FALSE(SaveSystem::Load<PlayerSave>().has_value());
    auto moved = Damaged("player.valkyn");
    ASSERT_EQ(moved.size(), 2u);
    // Compared as a set, because neither the folder's order nor the names tell which file came
    // first.
    std::set<std::string> contents{engine::ReadFile(moved[0]), engine::ReadFile(moved[1])};
    EXPECT_EQ(contents, (std::set<std::string>{"one", "two"}));
}

TEST_F(SaveSystemTest, AFailedWriteIsLoggedAndLeavesTheOldFile) {
    // The write has to fail on every machine, and the way to bring that about depends on the user
    // running the test. Both ways fail on the settings file, so they share the check of the log at
    // the end.
    if (::geteuid() == 0) {
        // root writes through permissions; a directory in the file's place fails for everyone.
        fs::create_directories(dir / "settings.valkyn" / "inside");
        EXPECT_FALSE(SaveSystem::Save(SettingsSave{}));
        EXPECT_TRUE(fs::is_directory(dir / "settings.valkyn"));
    } else {
        fs::create_directories(dir);
        SaveSystem::Save(valkyn::test::AchievementSettings());
        // Reading and searching the folder stay allowed, but no entry can be created, renamed or
        // removed in it, so the new file cannot take the old one's place.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(SaveSystem::Save(SettingsSave{}));
        fs::permissions(dir, fs::perms::owner_all);
        // The old record must still load whole: the defaults that could not be written must not
        // have damaged it.
        EXPECT_TRUE(SaveSystem::Load<SettingsSave>() == valkyn::test::AchievementSettings());
    }
    EXPECT_THAT(Logged(), HasSubstr("Could not write the save file " + (dir / "settings.valkyn").string() +
                                    ". Error: "));
}

TEST_F(SaveSystemTest, SaveWritesTheFileNamedForTheTypeWhateverTheRecordSays) {
    SettingsSave settings;
    // If the path were built from this name, the file would land one level above the data folder.
    settings.SaveName = "../escaped.valkyn";
    fs::create_directories(dir);
    SaveSystem::Save(settings);
    EXPECT_TRUE(fs::exists(dir / "settings.valkyn"));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escaped.valkyn"));
}

TEST_F(SaveSystemTest, LeftoverTemporaryFilesAreRemovedAtStart) {
    fs::create_directories(dir);
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before InitSaves runs. Only names in the pattern of unfinished writes are removed; the
    // player's other files stay.
    std::ofstream(dir / ".player.valkyn.tmp-123-0") << "half";
    std::ofstream(dir / "notes.txt") << "mine";
    SaveSystem::InitSaves();
    EXPECT_FALSE(fs::exists(dir / ".player.valkyn.tmp-123-0"));
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));
}

TEST_F(SaveSystemTest, GetPathNamesTheSettingsFileForAnyOtherType) {
    // SavePath ends with a slash, so a file name can be appended directly.
    std::string base = dir.string() + "/";
    EXPECT_EQ(SaveSystem::SavePath(), base);
    EXPECT_EQ(SaveSystem::GetPath<PlayerSave>(), base + "player.valkyn");
    EXPECT_EQ(SaveSystem::GetPath<GeneralSave>(), base + "general.valkyn");
    EXPECT_EQ(SaveSystem::GetPath<SettingsSave>(), base + "settings.valkyn");
    // An achievement is no file of its own but part of the settings record, and GetPath falls back
    // to that file for a type it does not know.
    EXPECT_EQ(SaveSystem::GetPath<AchievementSave>(), base + "settings.valkyn");
}

TEST_F(SaveSystemTest, SaveGeneralReportsAndWritesEvenWhenTheReportFails) {
    SaveSystem::InitSaves();
    std::vector<std::string> reports;
    // Each call is noted as kind, number of levels, reset or keep, and daily id, so tutorial with
    // the one level -6 becomes "tutorial:1:keep:0". The note is taken before the throw, so a
    // failed report is listed too.
    SaveSystem::ReportGeneral = [&](const std::string& kind, const std::vector<int32_t>& levels, bool reset,
                                    int32_t daily) {
        reports.push_back(kind + ":" + std::to_string(levels.size()) + ":" + (reset ? "reset" : "keep") +
                          ":" + std::to_string(daily));
        if (kind == "streak") throw std::runtime_error("offline");
    };
    // The list can be used without a check because InitSaves has made sure that it is present.
    SaveSystem::CurrentGeneralSave->CompletedTutorials->push_back(-6);
    SaveSystem::SaveGeneral("tutorial", {-6}, false, 0);
    EXPECT_EQ(SaveSystem::Load<GeneralSave>()->CompletedTutorials, std::vector<int32_t>{-6});

    SaveSystem::CurrentGeneralSave->DailyQuestStreak = 0;
    SaveSystem::CurrentGeneralSave->GoldCoins = 5;
    SaveSystem::SaveGeneral("streak", {}, true, 1520);
    // The kind "other" writes the file but is not passed to ReportGeneral, which is why only two
    // reports are expected below.
    SaveSystem::SaveGeneral("other", {}, false, 0);
    EXPECT_EQ(SaveSystem::Load<GeneralSave>()->GoldCoins, 5);
    EXPECT_EQ(reports, (std::vector<std::string>{"tutorial:1:keep:0", "streak:0:reset:1520"}));
    // The exception from the callback ends in the log and does not reach the caller of
    // SaveGeneral.
    EXPECT_THAT(Logged(), HasSubstr("Something failed while reporting the general save. Error: offline"));
}

// Only the low byte of each UTF-16 unit is combined with the key by XOR, and the high byte stays.
// The same operation a second time cancels the first, so one function both scrambles and restores.
TEST(ScramblerTest, AppliedTwiceGivesTheTextBackAndKeepsHighBytes) {
    // Covers units with a zero and a non-zero high byte, the largest unit, and a character beyond
    // 16 bits, which takes two units that are scrambled one by one.
    std::u16string text = u"player@example.com \u00e9\u4e2d\u0100\uffff\U0001F409";
    std::u16string once = SaveSystem::EncryptDecrypt(text);
    // The loop below indexes both texts by the same position, so their lengths must agree first.
    ASSERT_EQ(once.size(), text.size());
    EXPECT_NE(once, text);
    for (size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(once[i] & 0xFF00, text[i] & 0xFF00) << i;
        EXPECT_EQ(once[i] & 0x00FF, (text[i] ^ SaveSystem::DEFAULT_SCRAMBLE_KEY) & 0x00FF) << i;
    }
    EXPECT_EQ(SaveSystem::EncryptDecrypt(once), text);

    std::string utf8 = "player@example.com é中Ā🐉";
    std::string scrambled = SaveSystem::EncryptDecrypt(utf8);
    EXPECT_NE(scrambled, utf8);
    // The overload for UTF-8 must give a result that it can read again itself, or this second call
    // could not restore the text.
    EXPECT_EQ(SaveSystem::EncryptDecrypt(scrambled), utf8);
}

TEST(ScramblerTest, TheKeyIsASetting) {
    SaveSystem::ScrambleKey = 0x01;
    // With the key 1 only the lowest bit flips: a is 0x61 and becomes 0x60, the backquote, and b
    // is 0x62 and becomes 0x63, the letter c.
    EXPECT_EQ(SaveSystem::EncryptDecrypt(std::u16string_view(u"ab")), u"`c");
    // This test has no fixture whose TearDown restores the key, so it must put the default back
    // itself; other tests in the process share it.
    SaveSystem::ScrambleKey = SaveSystem::DEFAULT_SCRAMBLE_KEY;
    EXPECT_EQ(SaveSystem::EncryptDecrypt(std::u16string_view(u"ab"))[0],
              u'a' ^ SaveSystem::DEFAULT_SCRAMBLE_KEY);
}

} // namespace
