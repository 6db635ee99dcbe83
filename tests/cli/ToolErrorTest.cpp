// The tools' bad inputs, through the real executable: each gives exit status 2 and one line on
// stderr that says what is wrong, and none of them hangs (a FIFO, a folder, a missing file, an
// unusable temporary folder, a replay cut short).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Runs the program named by VALKYN_APP as a child process and compares its exit status, stdout and
// stderr with expected text. Each row of ROWS becomes one case of a parameterised suite: its {dir}
// marks are replaced by a temporary folder, RunApp starts the child and polls it until it ends or
// the time limit passes, and the test checks what was captured. The rows share one ToolFixture,
// made before the suite's first case and deleted after its last, so whatever one case changes
// there the next one sees. Three plain tests use RunApp with folders of their own, and those on
// the skill and achievement catalogues also expect status 0 for good input.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Far beyond what any of these takes in a sanitized build; reaching it means the tool hung.
constexpr int TIMEOUT_SECONDS = 60;

struct Outcome {
    // -1 when it did not exit by itself (killed at the timeout or by a signal).
    int status = -1;
    // Set only when RunApp killed the child at the limit. A child ended by another signal, or
    // never started, leaves this false and status at -1, so a test has to check both.
    bool timedOut = false;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, not an error. Bytes come back unchanged,
// line breaks included, which the check on the last byte of stderr relies on.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the program with NAME=value settings added to the environment, stdin empty.
Outcome RunApp(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const fs::path& dir) {
    // Owns the text that envp points into, so it must be complete before the first pointer is
    // taken: a later push_back could move the strings.
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        bool replaced = false;
        // Compares up to and including the '=', so TMPDIR=/x replaces TMPDIR=/tmp but leaves
        // TMPDIR2=/tmp alone. Every setting needs its '=': without one, npos + 1 wraps to 0 and
        // the empty prefix would match, and drop, every inherited variable.
        for (const std::string& x : env)
            if (kv.rfind(x.substr(0, x.find('=') + 1), 0) == 0) replaced = true;
        // The inherited value is left out, not merely followed by the new one, because with a name
        // listed twice it is up to the child which value it finds.
        if (!replaced) envStore.push_back(kv);
    }
    envStore.insert(envStore.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn takes no counts; it finds the end of both the argument and the environment array
    // by a null pointer.
    argv.push_back(nullptr);
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Files rather than pipes: the loop below only polls, so a child with much to print would
    // block on a full pipe and look hung. The folder must exist already, as O_CREAT makes only the
    // file.
    const fs::path outFile = dir / "stdout.txt", errFile = dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading stdin gives end of file at once, so a tool that asks for input cannot wait on the
    // terminal of the test run.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_TRUNC matters because the rows share one output folder; without it the tail of a longer
    // earlier output could remain.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // The program is taken as a path, with no search of PATH, and args must not be empty. The
    // error comes back as the return value, and pid means something only when that is 0.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    // Nothing ran, so the files may still hold an earlier run's text and are not read. The status
    // of -1 then fails the caller's check.
    if (rc != 0) return outcome;
    // The steady clock keeps the limit right even if the system time is changed during the run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(TIMEOUT_SECONDS);
    for (;;) {
        int status = 0;
        // With WNOHANG the call returns 0 while the child still runs, and its pid once it has
        // ended, which also reaps it.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
            break;
        }
        // A tool that opens a FIFO for reading with no writer would block for ever; this ends it.
        // The second waitpid has no WNOHANG, so the child is gone, and can write no more, before
        // its files are read.
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            outcome.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    outcome.out = Slurp(outFile);
    outcome.err = Slurp(errFile);
    return outcome;
}

// "{dir}" in a row stands for the fixture folder.
std::string Expand(std::string s, const std::string& dir) {
    // Each search starts again at the front, so dir must not itself contain "{dir}" or the loop
    // would never end. With dir /t/a, "{dir}/x {dir}/y" becomes "/t/a/x /t/a/y"; the 5 is the
    // length of the mark.
    for (size_t at; (at = s.find("{dir}")) != std::string::npos;)
        s.replace(at, 5, dir);
    return s;
}

// The rows fill this by position, so the order of the fields is part of the table: a row that sets
// env must also spell out prefix before it.
struct BadInput {
    // Becomes part of the GoogleTest case name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
    // The one line on stderr, without its line break.
    std::string message;
    // The line need only start with the message (the rest names a size or an OS reason).
    bool prefix = false;
    std::vector<std::string> env = {};
    // The tool played runs and printed their lines before it failed; none may name a replay.
    bool playsRuns = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages,
// where it would otherwise dump the bytes of the row.
void PrintTo(const BadInput& row, std::ostream* os) {
    *os << row.name;
}

// Files every row may point at, made once: a script, a folder, a FIFO, a symlink loop, save JSON
// and replays, each bad in one way.
class ToolFixture {
public:
    ToolFixture() {
        // The process id keeps test processes that run at the same time apart. Ids are reused, so
        // a folder left by a run that died is cleared first.
        dir = fs::temp_directory_path() / ("valkyn-cli-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "adir");
        fs::create_directories(dir / "run");
        Write("script.txt", "auto 1\n");
        Write("afile", "x\n");
        Write("empty.tour", "# nothing to see\n");
        // Printed raw, these bytes would set the title of many terminals. The matching row expects
        // them spelled out as \x1b and \x07 in the message.
        Write("evil.txt", "\x1b]0;owned\x07 1\n");
        ::mkfifo((dir / "fifo").c_str(), 0600);
        // Where the replay of run 0 of "sim --seed 3" goes.
        fs::create_directories(dir / "record");
        ::mkfifo((dir / "record" / "run-0-239508239919120299.replay").c_str(), 0600);
        // The link names itself, so opening it fails for every user, root included, unlike a file
        // that merely lacks read permission.
        fs::create_symlink("loop", dir / "loop");
        Write("general.json", R"({"$type":"Assets.Scripts.Models.GeneralSave"})");
        Write("dup.json", R"({"$type":"Assets.Scripts.Models.PlayerSave","Level":1,"Level":2})");
        // Each entry takes 12 bytes with its quotes and comma, the first one 11, so the list alone
        // is 1,799,999 bytes long.
        std::string big = R"({"$type":"Assets.Scripts.Models.GeneralSave","Characters":[)";
        for (int i = 0; i < 150000; ++i)
            big += (i ? ",\"" : "\"") + std::string("character") + "\"";
        Write("big.json", big + "]}");
        const std::string header =
            "valkyn-replay 2\nseed 7\npolicy greedy\ntwoTap 0\nstep 0x1.1111111111111p-6\n"
            "maxTurns 5\nmaxSeconds 0x1.c2p+11\n";
        Write("good.replay", header + "end cap 0 0 0\n");
        Write("cut.replay", header);
        // The last two numbers are the counts of inputs and hero turns. This one claims 1 and 0
        // while the file holds neither.
        Write("miscount.replay", header + "end cap 10 1 0\n");
        Write("nobreak.replay", header + "end cap 0 0 0");
        Write("seconds.replay",
              "valkyn-replay 2\nseed 7\npolicy greedy\nstep 0x1p-6\nmaxSeconds -1\nend cap 0 0 0\n");
        // The end line counts the one input correctly, which leaves the x of 2 to the power 40 as
        // the thing to refuse.
        Write("far.replay", header + "I 0 0 down 0x1p40 0\nend cap 0 1 0\n");
        Write("old.replay", "valkyn-replay 1\nseed 7\npolicy greedy\nstep 0x1p-6\nend cap 0\n");
        Write("no-skills.json", "[]");
        Write("dup-skills.json", R"([{"SkillType": "Defend", "SkillType": "Pummel"}])");
    }
    ~ToolFixture() {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // A failed write goes unreported.
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    fs::path dir;
};

class ToolErrors : public ::testing::TestWithParam<BadInput> {
protected:
    // GoogleTest makes a new ToolErrors object for each case, so the files hang on a static
    // pointer and are built once for the suite.
    static void SetUpTestSuite() { fixture = new ToolFixture; }
    static void TearDownTestSuite() {
        delete fixture;
        fixture = nullptr;
    }
    static ToolFixture* fixture;
};

ToolFixture* ToolErrors::fixture = nullptr;

TEST_P(ToolErrors, GiveOneLineAndStatusTwo) {
    const BadInput& row = GetParam();
    const std::string dir = fixture->dir.string();
    std::vector<std::string> args{VALKYN_APP};
    for (const std::string& a : row.args)
        args.push_back(Expand(a, dir));
    std::vector<std::string> env;
    for (const std::string& e : row.env)
        env.push_back(Expand(e, dir));
    const Outcome outcome = RunApp(args, env, fixture->dir / "run");
    ASSERT_FALSE(outcome.timedOut) << "the tool hung";
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    const std::string expected = Expand(row.message, dir);
    // Must stop the test here, since back() on an empty string is undefined.
    ASSERT_FALSE(outcome.err.empty());
    EXPECT_EQ(outcome.err.back(), '\n');
    // Only the final line break is cut off, so any other one left in the text means that more than
    // one line was printed.
    const std::string line = outcome.err.substr(0, outcome.err.size() - 1);
    EXPECT_EQ(line.find('\n'), std::string::npos) << outcome.err;
    if (row.prefix) {
        EXPECT_THAT(line, ::testing::StartsWith(expected));
    } else {
        EXPECT_EQ(line, expected);
    }
    if (row.playsRuns) {
        EXPECT_THAT(outcome.out, ::testing::Not(::testing::HasSubstr(" replay "))) << "a replay that is not there";
    } else {
        EXPECT_EQ(outcome.out, "");
    }
}

// Must stay above ROWS: both are initialised at run time, in the order they stand in the file, and
// the rows read this string.
const std::string PLAY = "play --headless --seed 1 --script";

// Splits at each space with no quoting. "save dump x" gives three words, two spaces in a row give
// an empty one, and a trailing space adds nothing. The rows are split before {dir} is expanded, so
// a temporary folder with a space in its path still stays one argument.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        // For the last word space is npos, and the huge count is cut to the end of the text by
        // substr.
        words.push_back(text.substr(at, space - at));
        at = space == std::string::npos ? text.size() : space + 1;
    }
    return words;
}

// Many messages end in the system's own error text, and one row uses /proc/sys, so the table is
// tied to Linux and its wording. The seed 3 of SimRecordOverAFifo belongs with the replay name the
// fixture gives its FIFO; change them together. UnknownOptionWithALineBreak lists its argument
// directly because Words would split it at the space.
const BadInput ROWS[] = {
    {"ContentWithoutCheck", {"content"}, "valkyn content: expected check [FILE] (try valkyn content --help)"},
    {"ContentCheckTwoFiles", Words("content check {dir}/afile {dir}/afile"),
     "valkyn content: expected check [FILE] (try valkyn content --help)"},
    {"ContentCheckMissingFile", Words("content check {dir}/missing"),
     "valkyn content: {dir}/missing: No such file or directory"},
    {"ContentCheckFifo", Words("content check {dir}/fifo"),
     "valkyn content: {dir}/fifo: is a FIFO, not a regular file"},
    {"ContentCheckNotJson", Words("content check {dir}/afile"), "valkyn content: {dir}/afile: not JSON: ", true},
    {"ContentCheckKeyTwice", Words("content check {dir}/dup-skills.json"),
     "valkyn content: {dir}/dup-skills.json: the member \"SkillType\" is given twice"},
    {"ContentCheckUnsound", Words("content check {dir}/no-skills.json"),
     "valkyn content: {dir}/no-skills.json: PiercingLunge is missing (and 35 more problems)"},
    {"PlayMissingScript", Words(PLAY + " {dir}/missing"),
     "valkyn play: {dir}/missing: No such file or directory"},
    {"PlayDirectoryScript", Words(PLAY + " {dir}/adir"), "valkyn play: {dir}/adir: is a directory"},
    {"PlayFifoScript", Words(PLAY + " {dir}/fifo"), "valkyn play: {dir}/fifo: is a FIFO, not a regular file"},
    {"PlayUnreadableScript", Words(PLAY + " {dir}/loop"),
     "valkyn play: {dir}/loop: Too many levels of symbolic links"},
    {"PlayScriptQuotingControlBytes", Words(PLAY + " {dir}/evil.txt"),
     "valkyn play: {dir}/evil.txt: line 1: unknown command '\\x1b]0;owned\\x07'"},
    {"PlayDataOnAFile", Words(PLAY + " {dir}/script.txt --data {dir}/afile"),
     "valkyn play: the data folder {dir}/afile: is not a folder"},
    {"PlayDataUnderAFile", Words(PLAY + " {dir}/script.txt --data {dir}/afile/saves"),
     "valkyn play: the data folder {dir}/afile/saves: Not a directory"},
    {"PlayUnusableTmpdir",
     Words(PLAY + " {dir}/script.txt"),
     "valkyn play: cannot make a scratch folder in the temporary folder (TMPDIR {dir}/afile): Not a "
     "directory",
     false,
     {"TMPDIR={dir}/afile"}},
    {"ScreenshotDataOnAFile", Words("--screenshot {dir}/shot.png --data {dir}/afile"),
     "valkyn: --data {dir}/afile: is not a folder"},
    {"ScreenshotDataUnderAFile", Words("--screenshot {dir}/shot.png --data {dir}/afile/saves"),
     "valkyn: --data {dir}/afile/saves: Not a directory"},
    {"ScreenshotIntoAFifo", Words("--screenshot {dir}/fifo --frames 1"),
     "valkyn: cannot write screenshot {dir}/fifo: it is not a regular file"},
    {"ServerNotAUrl", Words("--server ftp://x --screenshot {dir}/shot.png"),
     "valkyn: --server needs an http or https URL such as http://127.0.0.1:8480, not 'ftp://x'"},
    {"ArtMissingFolder", Words("--art {dir}/nowhere --screenshot {dir}/shot.png"),
     "valkyn: --art {dir}/nowhere: no such folder"},
    {"TourDirectory", Words("--tour {dir}/adir --data {dir}/tour-data"),
     "valkyn: {dir}/adir: cannot read the tour file: is a directory"},
    {"TourFifo", Words("--tour {dir}/fifo --data {dir}/tour-data"),
     "valkyn: {dir}/fifo: cannot read the tour file: is a FIFO, not a regular file"},
    {"TourDataOnAFile", Words("--tour {dir}/empty.tour --data {dir}/afile"),
     "valkyn: {dir}/empty.tour: the data folder {dir}/afile: is not a folder"},
    {"UnknownOptionWithALineBreak",
     {"--bogus\nsecond line"},
     "valkyn: unknown option '--bogus\\nsecond line' (try --help)"},
    {"SoundsOutOnAFile", Words("sounds --out {dir}/afile"), "valkyn sounds: {dir}/afile: is not a folder"},
    {"SaveDumpFifo", Words("save dump {dir}/fifo"), "valkyn save: {dir}/fifo: is a FIFO, not a regular file"},
    {"SaveDumpDirectory", Words("save dump {dir}/adir"), "valkyn save: {dir}/adir: is a directory"},
    {"SaveWriteDuplicateKey", Words("save write {dir}/dup.json {dir}/out.valkyn"),
     "valkyn save: {dir}/dup.json: the member \"Level\" is given twice"},
    {"SaveWriteTooLarge", Words("save write {dir}/big.json {dir}/out.valkyn"),
     "valkyn save: {dir}/out.valkyn: the save would be ", true},
    {"SaveWriteOverAFifo", Words("save write {dir}/general.json {dir}/fifo"),
     "valkyn save: {dir}/fifo: is a FIFO, not a regular file"},
    {"SimRecordOnAFile", Words("sim --runs 1 --seed 1 --policy greedy --record {dir}/afile"),
     "valkyn sim: the folder {dir}/afile: is not a folder"},
    {"SimRecordUnwritable", Words("sim --runs 1 --seed 1 --policy greedy --record /proc/sys"),
     "valkyn sim: the folder /proc/sys: cannot write in it: ", true},
    {"SimRecordOverAFifo", Words("sim --runs 1 --seed 3 --policy greedy --max-turns 1 --record {dir}/record"),
     "valkyn sim: 1 replay could not be written ({dir}/record/run-0-239508239919120299.replay: is a FIFO, not a "
     "regular file)",
     false, {}, true},
    {"SimUnusableTmpdir",
     Words("sim --runs 1 --seed 1 --policy greedy --max-turns 2"),
     "valkyn sim: cannot make a scratch folder in the temporary folder (TMPDIR {dir}/afile): Not a directory",
     false,
     {"TMPDIR={dir}/afile"}},
    {"ReplayUnusableTmpdir",
     Words("replay {dir}/good.replay"),
     "valkyn replay: cannot make a scratch folder in the temporary folder (TMPDIR {dir}/nowhere): No such "
     "file or directory",
     false,
     {"TMPDIR={dir}/nowhere"}},
    {"ReplayDirectory", Words("replay {dir}/adir"), "valkyn replay: {dir}/adir: is a directory"},
    {"ReplayFifo", Words("replay {dir}/fifo"), "valkyn replay: {dir}/fifo: is a FIFO, not a regular file"},
    {"ReplayWithoutEndLine", Words("replay {dir}/cut.replay"),
     "valkyn replay: {dir}/cut.replay: truncated: no end line after line 7"},
    {"ReplayMiscounted", Words("replay {dir}/miscount.replay"),
     "valkyn replay: {dir}/miscount.replay: line 8: truncated: the end line counts 1 inputs and 0 hero "
     "turns, the file holds 0 "
     "and 0"},
    {"ReplayEndWithoutLineBreak", Words("replay {dir}/nobreak.replay"),
     "valkyn replay: {dir}/nobreak.replay: line 8: truncated: the end line has no line break"},
    {"ReplaySecondsOutOfRange", Words("replay {dir}/seconds.replay"),
     "valkyn replay: {dir}/seconds.replay: line 5: bad maxSeconds '-1'"},
    {"ReplayPointerOutOfRange", Words("replay {dir}/far.replay"),
     "valkyn replay: {dir}/far.replay: line 8: bad x '0x1p40'"},
    {"ReplayOfTheFirstFormat", Words("replay {dir}/old.replay"),
     "valkyn replay: {dir}/old.replay: not a replay file (no 'valkyn-replay 2' line)"},
};

// Names each case after its row instead of its index, so a filter can pick one, as in
// Table/ToolErrors.GiveOneLineAndStatusTwo/PlayFifoScript.
INSTANTIATE_TEST_SUITE_P(Table, ToolErrors, ::testing::ValuesIn(ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

// Root reads any file whatever its mode; everyone else is told why not.
TEST(ToolErrorsUnprivileged, AnUnreadableScriptGivesTheReason) {
    if (::geteuid() == 0) GTEST_SKIP() << "root can read a file of mode 000";
    const fs::path dir = fs::temp_directory_path() / ("valkyn-cli-mode-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "script.txt") << "auto 1\n";
    // Comes after the write, as the mode would also keep the test itself from opening the file.
    fs::permissions(dir / "script.txt", fs::perms::none);
    const Outcome outcome =
        RunApp({VALKYN_APP, "play", "--headless", "--seed", "1", "--script", (dir / "script.txt").string()},
               {}, dir);
    // Cleans up before the checks, because a failed ASSERT returns at once. The file's mode does
    // not matter, since deleting needs rights on the folder; dir is used below only as text.
    fs::remove_all(dir);
    ASSERT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "valkyn play: " + (dir / "script.txt").string() + ": Permission denied\n");
}

} // namespace

namespace {

// The sound catalogue, built in and as a file, is answered on stdout with status 0.
TEST(ContentCheck, TheShippedSkillsAreSound) {
    // Holds nothing but the captured stdout and stderr; the catalogue is read from the source tree
    // or from the program itself.
    const fs::path dir = fs::temp_directory_path() / ("valkyn-content-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{VALKYN_APP, "content", "check"},
          std::vector<std::string>{VALKYN_APP, "content", "check", VALKYN_SOURCE_DIR "/game/content/skills.json"}}) {
        const Outcome outcome = RunApp(args, {}, dir);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        // The same 36 as in the ContentCheckUnsound row, where an empty list gives one named
        // problem and 35 more. A new skill changes both.
        EXPECT_EQ(outcome.out, "skills: 36 sound\n");
        EXPECT_EQ(outcome.err, "");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The achievements likewise; a changed file is refused with its first problem.
TEST(ContentCheck, TheShippedAchievementsAreSoundAndABadFileIsRefused) {
    const fs::path dir = fs::temp_directory_path() / ("valkyn-achievements-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{VALKYN_APP, "content", "check", "--achievements"},
          std::vector<std::string>{VALKYN_APP, "content", "check", "--achievements",
                                   VALKYN_SOURCE_DIR "/game/content/achievements.json"}}) {
        const Outcome outcome = RunApp(args, {}, dir);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, "achievements: 23 sound\n");
    }
    {
        // The braces close the stream, and so flush the file, before the child reads it.
        std::ofstream bad(dir / "achievements.json");
        bad << R"([{"Type":"LayOnHands","Name":"Lay On Hands","Description":"Heal with one heart and no mana.","Goal":1,"Sprite":"ui/regen","Unlocks":"Nothing"}])";
    }
    const Outcome outcome = RunApp({VALKYN_APP, "content", "check", "--achievements", (dir / "achievements.json").string()}, {}, dir);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    // Looks for a part of the message only, so the path before it and the count of further
    // problems may change freely.
    EXPECT_NE(outcome.err.find("FieryCleanse is missing"), std::string::npos) << outcome.err;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
