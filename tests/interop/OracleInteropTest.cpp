// Our save files against the reference serialiser (Mono's standard binary formatter over
// classes that mirror the records): the same bytes for the same record, and each side reads
// what the other wrote back to the same record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/device/FileIO.h"
#include "game/models/SaveFormat.h"
#include "game/models/SaveJson.h"
#include "tests/models/SampleSaves.h"

// POSIX leaves it to the program to declare this list of environment entries.
extern char** environ;

using namespace game;
namespace fs = std::filesystem;

namespace {

const fs::path SHARED = VALKYN_SHARED_DIR;
// Built from SHARED, so it must stay below it: globals in one source file are set up in the order
// they are written.
const fs::path ORACLE = SHARED / "tools" / "nrbf-oracle" / "oracle";
const fs::path CACHE = NRBF_ORACLE_CACHE_DIR;

// What a finished run left behind. A status of -1 means that the process did not exit by itself,
// for example because a signal ended it.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs the oracle without a shell, its cache in the build tree and a UTF-8 console.
Outcome RunOracle(const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        // Entries that are set anew below are left out here. Otherwise the list would hold the
        // same name twice, and which one wins would be up to the program reading it.
        if (v.rfind("NRBF_ORACLE_CACHE=", 0) == 0 || v.rfind("LC_ALL=", 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back("NRBF_ORACLE_CACHE=" + CACHE.string());
    env.push_back("LC_ALL=C.UTF-8");
    // The full path serves both as the program to start and, by custom, as its first argument. No
    // search path is involved.
    std::vector<std::string> argv{ORACLE.string()};
    argv.insert(argv.end(), args.begin(), args.end());

    // Output goes to files and not pipes: a full pipe would block the child while the parent sits
    // in waitpid. The process id keeps parallel test processes apart, and runs within one process
    // follow each other, so the names can be used again.
    fs::path outFile = fs::temp_directory_path() / ("oracle-out-" + std::to_string(::getpid()));
    fs::path errFile = fs::temp_directory_path() / ("oracle-err-" + std::to_string(::getpid()));
    pid_t pid = ::fork();
    if (pid == 0) {
        int o = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // These pointers lead into the strings of argv and env, which must therefore stay alive
        // and unchanged until execve has taken over. If execve returns, it has failed, and _exit
        // ends the child with 127 without running the test program's own exit work a second time.
        std::vector<char*> a, en;
        for (auto& s : argv)
            a.push_back(s.data());
        // execve finds the end of each list by its null pointer.
        a.push_back(nullptr);
        for (auto& s : env)
            en.push_back(s.data());
        en.push_back(nullptr);
        ::execve(a[0], a.data(), en.data());
        ::_exit(127);
    }
    Outcome r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The raw status packs several facts together, so the exit code may be taken out only after a
    // normal exit.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = engine::ReadFile(outFile);
    r.err = engine::ReadFile(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    return r;
}

// The oracle compiles itself on first use; parallel tests must not race on that.
void EnsureOracleBuilt() {
    // The cache folder has to exist before the lock file can be opened in it.
    fs::create_directories(CACHE);
    int lock = ::open((CACHE / ".build-lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ::flock(lock, LOCK_EX);
    fs::path ready = CACHE / ".ready";
    std::error_code ec;
    // The marker counts only if it is at least as new as both source files, so an edit to either
    // one leads to a new build. The first test guards the others, since asking for the time of a
    // marker that doesn't exist would throw.
    bool fresh = fs::exists(ready) &&
                 fs::last_write_time(ready) >= fs::last_write_time(ORACLE.parent_path() / "Oracle.cs", ec) &&
                 fs::last_write_time(ready) >= fs::last_write_time(ORACLE.parent_path() / "Records.cs", ec);
    if (!fresh) {
        // Any run makes the oracle compile itself, and reading a small sample file is enough. The
        // marker is written only after success, so a failed build is tried again by the next test,
        // and it is written under the lock, so those waiting find it.
        Outcome r = RunOracle({"read", (SHARED / "fixtures" / "saves" / "general-default.valkyn").string()});
        if (r.status == 0) std::ofstream(ready) << "built\n";
        ::flock(lock, LOCK_UN);
        ::close(lock);
        // A failed ASSERT returns from the function at once, so the lock is given back before it.
        ASSERT_EQ(r.status, 0)
            << "the reference serialiser does not run (scripts/setup installs mono-mcs and "
               "mono-runtime): "
            << r.err;
        return;
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
}

// Takes off only the line ends that printing adds; spaces and line breaks inside the text still
// count in the comparison.
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Says where two byte strings part, since the saves themselves are unreadable in a message. For
// "abcd" and "abXd" it gives sizes 4 and 4 and position 2. When one is the start of the other, the
// position is the length of the shorter one.
std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at " + std::to_string(i);
}

// Gives each test a built oracle and an empty folder of its own, which is removed afterwards.
class OracleTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureOracleBuilt();
        // The name of a parameterised test contains a slash, so this path can be two folders deep,
        // which create_directories handles.
        dir = fs::temp_directory_path() / ("valkyn-oracle-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// ---- the records ----

struct Case {
    std::string name;
    SaveRecord record;
};
// GoogleTest finds this function by its name and argument type and prints the case name in place
// of the raw bytes of the record.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Starts from the sample run and sets further members, so that a member left out by either side
// shows up as a difference.
PlayerSave EveryMember() {
    PlayerSave p = valkyn::test::RunSave();
    p.BeenHitThisGame = true;
    p.EnemiesKilledSinceTome = 4;
    p.HoldingTome = true;
    p.UsedRessurrection = true;
    p.Above23Index = 3;
    p.HexInfos->clear();
    // Gives each cell type from 0 to 7 one cell and mixes the flags, so that swapped members can't
    // cancel out. Cell 3, for example, has no bomb, is stunned, holds the spear and gets id 13 and
    // enemy type 3.
    for (int t = 0; t <= 7; ++t)
        p.HexInfos->push_back({.HoldingBomb = t % 2 == 0,
                               .TurnsSinceThrown = t,
                               .Stunned = t % 3 == 0,
                               .HexId = 10 + t,
                               .HasSpear = t == 3,
                               .HexInfoType = static_cast<HexInfoType>(t),
                               .EnemyType = static_cast<EnemyType>(t % 4)});
    p.Skills = std::vector<SkillType>{SkillType::PiercingLunge, SkillType::SuperiorMana,
                                      SkillType::ReservedForSpecificLevel, SkillType::Nothing};
    p.Quest = valkyn::test::SampleQuest(1);
    p.SaveName = "player.valkyn";
    return p;
}

// A list that is there but empty and a list that is absent are different values, and both must
// come back as they were: emplace makes the first, reset the second.
PlayerSave EmptyAndAbsentLists() {
    PlayerSave p;
    p.HexInfos.emplace();
    p.Skills.emplace();
    p.SelectedSkillsForLevel.reset();
    p.Quest.Name = "";
    p.Quest.Layouts = std::vector<std::vector<int32_t>>{{}, {}, {5}};
    p.Quest.Enemies = std::vector<std::vector<EnemyLocation>>{{}, {}};
    p.Quest.Skills.emplace();
    p.SaveName = "";
    return p;
}

// The formatter refers again only to shared objects (the empty string, each element type's
// empty array), and spends an id on such a reference unless it referred to the same object last.
PlayerSave SharedEmptyObjects() {
    PlayerSave p;
    p.HexInfos.emplace();
    p.Skills.emplace();
    p.SelectedSkillsForLevel.emplace();
    p.Quest.Name = "";
    // Equal empty lists stand both side by side and with a filled one between them, so both halves
    // of the rule above come into play.
    p.Quest.Layouts = std::vector<std::vector<int32_t>>{{}, {7}, {}, {}};
    p.Quest.Enemies = std::vector<std::vector<EnemyLocation>>{{}, {{1, 2}}, {}};
    p.Quest.Skills.emplace();
    p.SaveName = "";
    return p;
}

GeneralSave SharedEmptyStrings() {
    GeneralSave g;
    // The same pattern for strings: the empty one returns after "a", directly after itself and
    // after "b".
    g.Characters = std::vector<std::string>{"", "a", "", "", "b", ""};
    g.SaveName = "";
    return g;
}

// The lengths 9, 17 and 33 lie just past a power of two. A .NET list doubles its inner array from
// 4 upwards, so 17 numbers sit in an array of 32, and the unused places matter for equal bytes.
PlayerSave LongNestedLists() {
    PlayerSave p = valkyn::test::QuestRunSave();
    p.Quest.TotalLevels = 4;
    p.Quest.Layouts->push_back({});
    for (int i = 1; i <= 17; ++i)
        p.Quest.Layouts->back().push_back(i);
    std::vector<EnemyLocation> horde;
    for (int i = 0; i < 33; ++i)
        horde.push_back({i % 4, 40 + i});
    p.Quest.Enemies->push_back(horde);
    p.HexInfos.emplace();
    for (int i = 1; i <= 79; ++i)
        p.HexInfos->push_back({.HexId = i, .HexInfoType = HexInfoType::Lava});
    std::vector<SaveSkill> offer;
    for (int i = 1; i <= 9; ++i)
        offer.push_back({static_cast<SkillType>(i)});
    p.SelectedSkillsForLevel = offer;
    return p;
}

PlayerSave NegativeNumbers() {
    PlayerSave p;
    // Level can also carry the number of a tutorial, so it is not limited to real levels.
    p.Level = static_cast<int32_t>(TutorialType::Movement);
    // The smallest and largest 32-bit numbers, which would show a wrong width or a lost sign.
    p.Kills = INT_MIN;
    p.TotalTurns = INT_MAX;
    p.HexInfos = std::vector<HexInfo>{{.TurnsSinceThrown = -1, .HexId = -1}};
    p.Quest.Id = -7;
    p.Quest.Layouts = std::vector<std::vector<int32_t>>{{-1, -79}};
    p.Quest.Enemies = std::vector<std::vector<EnemyLocation>>{{{-1, -3}}};
    p.Quest.Skills = std::vector<int32_t>{-100};
    return p;
}

GeneralSave ManyNames() {
    GeneralSave g = valkyn::test::ProgressGeneral();
    // The -6 stands at both ends on purpose: the list has to keep its order and its repeats.
    g.CompletedTutorials = std::vector<int32_t>{-6, -5, -4, -3, -2, -1, -6};
    g.GoldCoins = INT_MIN;
    g.LastDailyId = INT_MAX;
    g.Characters.emplace();
    for (int i = 1; i <= 9; ++i)
        g.Characters->emplace_back(GearSetName(static_cast<GearSet>(i)));
    g.Characters->push_back("");
    // In UTF-8 this name has 8 characters but 17 bytes, so a length counted in characters would be
    // wrong. The empty names on both sides make the shared empty string return after it.
    g.Characters->push_back("Ærø 漢字 🐉");
    g.Characters->push_back("");
    return g;
}

SettingsSave DatesWithOffsets() {
    SettingsSave s;
    s.GearSet = GearSet::DragonMaster;
    s.ShownRuneTutorial = true;
    s.ShownWelcomeMessage = true;
    s.WinStreak = -2;
    s.Audio = false;
    s.Vibrate = false;
    s.FatFingerMode = true;
    // An absent name, unlike the empty one in the records above.
    s.SaveName.reset();
    // Offsets in minutes. 840 and -840 are 14 hours, the furthest that .NET's DateTimeOffset
    // allows; 345 and -570 are not whole hours.
    const int16_t offsets[] = {840, -840, 330, -60, 0, 345, -570};
    s.Achievements.emplace();
    for (int t = 0; t <= 22; ++t) {
        int16_t off = offsets[t % 7];
        // The first two dates sit at the ends of the range. For t = 0 the offset is 840, the
        // comparison counts as 1 and the ticks are 840 minutes, so taking the offset off again
        // leaves exactly 0. For t = 1 the offset is -840 and the ticks stay 14 hours below the
        // maximum, which the offset then brings back to it. The other dates are ordinary ones with
        // uneven ticks.
        int64_t ticks =
            t == 0 ? off * DateTimeOffset::TICKS_PER_MINUTE * (off > 0)
                   : (t == 1 ? DateTimeOffset::MAX_TICKS + off * DateTimeOffset::TICKS_PER_MINUTE * (off < 0)
                             : 638713838450000000 + t * 123456789LL);
        s.Achievements->push_back({static_cast<AchievementType>(t), {ticks, off}, t * 3, t % 2 == 1});
    }
    s.Achievements->push_back({AchievementType::TheValkyn, {}, 0, false});
    return s;
}

// The names become parts of test names, so they must be unique and free of spaces and signs.
std::vector<Case> Cases() {
    return {
        {"DefaultRun", PlayerSave{}},
        {"DefaultGeneral", GeneralSave{}},
        {"DefaultSettings", SettingsSave{}},
        {"RunInProgress", valkyn::test::RunSave()},
        {"QuestRun", valkyn::test::QuestRunSave()},
        {"Progress", valkyn::test::ProgressGeneral()},
        {"Achievements", valkyn::test::AchievementSettings()},
        {"EveryMember", EveryMember()},
        {"EmptyAndAbsentLists", EmptyAndAbsentLists()},
        {"SharedEmptyObjects", SharedEmptyObjects()},
        {"SharedEmptyStrings", SharedEmptyStrings()},
        {"LongNestedLists", LongNestedLists()},
        {"NegativeNumbers", NegativeNumbers()},
        {"ManyNames", ManyNames()},
        {"DatesWithOffsets", DatesWithOffsets()},
    };
}

class RecordInterop : public OracleTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RecordInterop, SameBytesAndEachReadsTheOther) {
    const SaveRecord& record = GetParam().record;
    // JSON is the neutral form between the two sides. The oracle builds its record from our JSON
    // and writes its own bytes, which must equal ours; it then reads our bytes and prints JSON,
    // which must equal the JSON we started from. Last, we decode its bytes and compare the records
    // themselves.
    std::string ours = SaveFormat::Encode(record);
    std::string json = SaveJson::ToJson(record);

    fs::path jsonFile = dir / "record.json";
    fs::path oracleFile = dir / "oracle.valkyn";
    fs::path ourFile = dir / "ours.valkyn";
    std::ofstream(jsonFile, std::ios::binary) << json;
    engine::WriteFileAtomic(ourFile, ours);

    Outcome wrote = RunOracle({"write-json", jsonFile.string(), oracleFile.string()});
    ASSERT_EQ(wrote.status, 0) << wrote.err;
    std::string theirs = engine::ReadFile(oracleFile);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binary strings in full.
    EXPECT_TRUE(theirs == ours) << FirstDifference(ours, theirs);

    Outcome read = RunOracle({"read", ourFile.string()});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(Trimmed(read.out), json);

    EXPECT_TRUE(SaveFormat::DecodeAny(theirs) == record);
}

INSTANTIATE_TEST_SUITE_P(Records, RecordInterop, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The reference's own samples build lists in other ways (exact capacities, other versions).
TEST_F(OracleTest, WeReadTheReferenceSamplesAsItDoes) {
    // Given a folder, the oracle fills it with its samples. Nothing here knows their contents, so
    // both sides read each file and their JSON is compared.
    Outcome wrote = RunOracle({"write", dir.string()});
    ASSERT_EQ(wrote.status, 0) << wrote.err;
    int seen = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        ++seen;
        // Adds the file name to any failure inside this round of the loop.
        SCOPED_TRACE(e.path().filename().string());
        Outcome read = RunOracle({"read", e.path().string()});
        ASSERT_EQ(read.status, 0) << read.err;
        SaveRecord record = SaveFormat::DecodeAny(engine::ReadFile(e.path()));
        EXPECT_EQ(SaveJson::ToJson(record), Trimmed(read.out));
    }
    // Without this count an empty folder would pass, as the loop would have checked nothing.
    EXPECT_GE(seen, 7);
}

} // namespace
