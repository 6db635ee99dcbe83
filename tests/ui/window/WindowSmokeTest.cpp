// The game's executable end to end: the real window under a private X server, and frames
// rendered into a PNG with no display at all.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <fstream>
#include <vector>

#include "tests/support/AppProcess.h"

namespace valkyn::test {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    // A file that cannot be opened gives an empty string, so a check on its contents fails with a
    // message instead of stopping the program.
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

class AppTest : public ::testing::Test {
protected:
    AppTest() {
        // The process id and the test's name keep tests that run at the same time in separate
        // folders.
        dir = fs::temp_directory_path() /
              ("valkyn-app-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // The logs vanish with the folder, which is why the checks print a log's contents when they
    // fail.
    ~AppTest() override { fs::remove_all(dir); }
    fs::path dir;
    const std::string app = VALKYN_APP;
};

TEST_F(AppTest, TheWindowOpensRendersAndClosesUnderAnXServer) {
    // Declared before the runs so that the display lasts for both of them.
    PrivateXServer x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb could not be started (scripts/setup installs the Debian package xvfb)";
    // The X, GL and D-Bus client libraries keep allocations until the process ends, which a
    // sanitized build would report as leaks; the game's own drawing code is leak-checked by the
    // in-process rendering tests.
    const std::vector<std::string> env{"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"};
    fs::path log = dir / "window.log";
    // The frame count makes the program end by itself, so the call returns. The same 30 has to
    // come back in the closing line of the log.
    int rc = RunApp({app, "--scene", "demo", "--frames", "30"}, env, log.string());
    std::string out = Slurp(log);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("window open"), std::string::npos) << out;
    EXPECT_NE(out.find("window closed after 30 frames"), std::string::npos) << out;

    // The window's own renderer also makes screenshots.
    fs::path shot = dir / "x11.png";
    rc = RunApp({app, "--screenshot", shot.string(), "--frames", "3"}, env, log.string());
    EXPECT_EQ(rc, 0) << Slurp(log);
    EXPECT_TRUE(fs::exists(shot));
}

TEST_F(AppTest, ScreenshotsNeedNoDisplayAtAll) {
    fs::path shot = dir / "demo.png";
    fs::path log = dir / "shot.log";
    // The display variables are given as bare names here, unlike the NAME=value entries of the
    // window test, and the log must then name the software path.
    int rc = RunApp({app, "--screenshot", shot.string(), "--frames", "5", "--scene", "demo", "--size", "270x480"},
                 {"DISPLAY", "WAYLAND_DISPLAY"}, log.string());
    ASSERT_EQ(rc, 0) << Slurp(log);
    SDL_Surface* s = IMG_Load(shot.c_str());
    ASSERT_NE(s, nullptr) << IMG_GetError();
    // The size is read from the picture itself, so --size has to reach the rendering and not just
    // be accepted.
    EXPECT_EQ(s->w, 270);
    EXPECT_EQ(s->h, 480);
    SDL_FreeSurface(s);
    EXPECT_NE(Slurp(log).find("software, no display"), std::string::npos) << Slurp(log);
}

TEST_F(AppTest, BadScreenshotRequestsFailWithOneLineAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--screenshot", (dir / "no" / "such" / "x.png").string(), "--frames", "1"}, "does not exist"},
        {{"--screenshot", dir.string(), "--frames", "1"}, "is a folder"},
        {{"--screenshot", (dir / "x.png").string(), "--frames", "0"}, "--frames needs"},
        {{"--screenshot", (dir / "x.png").string(), "--scene", "nowhere"}, "unknown scene 'nowhere'"},
        {{"--screenshot"}, "--screenshot needs a value"},
        {{"--size", "12x"}, "--size needs"},
        {{"--tour-log", (dir / "x.log").string()}, "--tour-log needs --tour"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{app};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.message);
        fs::path log = dir / "bad.log";
        EXPECT_EQ(RunApp(args, {"DISPLAY", "WAYLAND_DISPLAY"}, log.string()), 2);
        std::string out = Slurp(log);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // Exactly one line break: a usage text or a second message after the error would fail.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    // Two of the refused requests name this file, and neither may leave it behind.
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

// Tours: the game played in the window from a file, its pictures read back from the renderer.
class TourTest : public AppTest {
protected:
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the program is started.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

    // A resumed level 2: the hero on the start cell with a Minotaur beside him.
    void WriteBoard() {
        // The tutorial and the welcome message are marked as already shown, and sound and
        // vibration are off.
        Write("settings.json",
              R"({"$type": "Assets.Scripts.Models.SettingsSave", "ShownRuneTutorial": true, "ShownWelcomeMessage": true,)"
              R"( "Audio": false, "Music": false, "Vibrate": false})");
        // Type 4 is the hero's entry and type 1 a monster's. The tour test searches the saved run
        // for the same two numbers, so they have to change together.
        Write("board.json", R"({"$type": "PlayerSave", "Started": true, "Level": 2, "TurnsThisGame": 1, "MaxHealth": 2,)"
                            R"( "CurrentHealth": 2, "MaxMana": 2, "CurrentMana": 2, "AppliedClassAbilities": true,)"
                            R"( "HexInfos": [{"$type": "HexInfo", "HexId": 5, "HexInfoType": 4},)"
                            R"( {"$type": "HexInfo", "HexId": 9, "HexInfoType": 1, "EnemyType": 0}]})");
    }

    // Runs the program on a tour given as text. Each call overwrites t.tour, while the data folder
    // stays from one call to the next within a test. The 200x300 passed here differs on purpose
    // from the size the tours set, so a test can tell which of the two was used.
    int Tour(const std::string& text, const std::vector<std::string>& env, const fs::path& log, bool withData = true) {
        Write("t.tour", text);
        std::vector<std::string> args{app, "--tour", (dir / "t.tour").string(), "--shots", dir.string(), "--size", "200x300"};
        if (withData) args.insert(args.end(), {"--data", (dir / "data").string()});
        return RunApp(args, env, log.string());
    }
};

// The colours of a picture, sampled on a grid.
std::vector<Uint32> Sample(const fs::path& file) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    // An unreadable picture gives an empty list, which the size check in the test then catches.
    if (!loaded) return {};
    // One fixed format of 32 bits a pixel, whatever the PNG holds, lets the loop read each pixel
    // as one number.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    std::vector<Uint32> out;
    // Every fourth pixel in both directions: 270x480 gives 68 columns, from 0 to 268, and 120
    // rows. Rows are found through the pitch because they may be padded beyond the width.
    for (int y = 0; y < s->h; y += 4)
        for (int x = 0; x < s->w; x += 4)
            out.push_back(static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x]);
    SDL_FreeSurface(s);
    return out;
}

TEST_F(TourTest, ATourTapsTheBoardThroughTheWindowAndWritesWhatItShows) {
    PrivateXServer x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb could not be started (scripts/setup installs the Debian package xvfb)";
    const std::vector<std::string> env{"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                       "ASAN_OPTIONS=detect_leaks=0"};
    WriteBoard();
    fs::path log = dir / "tour.log";
    // The hop from 5 to 13 keeps the Minotaur on 9 beside the hero, so it is struck down.
    int rc = Tour("size 270x480\nsave settings.json\nsave board.json\nseed 1\nwait 1\nshot before\ntap 13\n"
                  "until PlayerExecute 3\nuntil PlayerTurn\nwait 0.5\nshot after\n",
                  env, log);
    ASSERT_EQ(rc, 0) << Slurp(log);
    const std::vector<Uint32> before = Sample(dir / "before.png"), after = Sample(dir / "after.png");
    // The 200x300 from the command line would give 50 by 75 samples instead. This and the next
    // check must stop the test, since the loops below index both lists together.
    ASSERT_EQ(before.size(), static_cast<size_t>(68 * 120)) << "a 270x480 picture: the tour's size wins over --size";
    ASSERT_EQ(after.size(), before.size());
    // Sorted as a copy, because the original order is needed to compare the pictures point by
    // point.
    std::vector<Uint32> colours = before;
    std::sort(colours.begin(), colours.end());
    // std::unique drops only equal neighbours, so the sort above is what makes this a count of
    // different colours.
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 50) << "the board is drawn, not a blank frame";
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    // With 8160 samples the bound is 81, so at least 82 points must differ.
    EXPECT_GT(changed, before.size() / 100) << "the hop and the kill show in the second picture";

    // The run saved at the hero's next turn has him on 13 and no monster left.
    fs::path dump = dir / "dump.log";
    ASSERT_EQ(RunApp({app, "save", "dump", (dir / "data" / "player.valkyn").string()}, {}, dump.string()), 0) << Slurp(dump);
    const std::string save = Slurp(dump);
    // A plain text match: it depends on the order of the keys and on the dump having no spaces
    // between them.
    EXPECT_NE(save.find(R"("HexId":13,"HasSpear":false,"HexInfoType":4)"), std::string::npos) << save;
    EXPECT_EQ(save.find(R"("HexInfoType":1)"), std::string::npos) << save;

    // The tour's seed decides the level it shows: played again, it shows the same pictures.
    rc = Tour("size 270x480\nsave settings.json\nsave board.json\nseed 1\nwait 1\nshot before\n", env, log);
    ASSERT_EQ(rc, 0) << Slurp(log);
    // The replay has overwritten before.png, so the new file is compared with the samples kept in
    // memory from the first run.
    EXPECT_EQ(Sample(dir / "before.png"), before);

    // A state the game never reaches stops the tour with the line named.
    rc = Tour("save settings.json\nsave board.json\nwait 0.1\nuntil Victory 20\nshot never\n", env, log);
    // Status 1 is for a sound tour that fails while it plays; a tour refused beforehand gives 2,
    // as the next test checks.
    EXPECT_EQ(rc, 1);
    EXPECT_NE(Slurp(log).find("line 4: the game did not reach Victory within 20 frames (it is in PlayerTurn)"),
              std::string::npos)
        << Slurp(log);
    // The shot comes after the failed step, so it must not be taken.
    EXPECT_FALSE(fs::exists(dir / "never.png"));
}

TEST_F(TourTest, BadToursFailWithOneLineNamingTheLineAndStatusTwo) {
    WriteBoard();
    // Readable JSON whose level is a word instead of a number, so the fault shows only when the
    // values are read as a save.
    Write("broken.json", R"({"$type": "PlayerSave", "Level": "two"})");
    struct Case {
        std::string tour;
        const char* message;
        bool withData = true;
    };
    const Case cases[] = {
        {"wait 1\n\n# fine\njump 3\n", "line 4: unknown command 'jump'"},
        {"tap 80\n", "line 1: 'tap' needs a cell from 1 to 79, not '80'"},
        {"tap 12 13\n", "line 1: 'tap' takes 1 argument"},
        {"wait -1\n", "line 1: 'wait' needs seconds above 0"},
        {"until Lunch\n", "line 1: 'until' needs a game state"},
        {"until Victory 0\n", "line 1: 'until' needs a frame limit"},
        {"shot ../outside\n", "line 1: 'shot' needs a name of letters"},
        {"key home\n", "line 1: 'key' knows only 'back'"},
        {"pace slow\n", "line 1: 'pace' is 'real' or 'fast', not 'slow'"},
        {"size 12x400\n", "line 1: 'size' needs WIDTHxHEIGHT"},
        {"wait 1\nsize 800x600\n", "line 2: 'size' comes before the first step of play"},
        {"wait 1\nsave board.json\n", "line 2: 'save' comes before the first step of play"},
        {"save missing.json\n", "line 1: " },
        {"save broken.json\nwait 1\n", "line 1: "},
        {"wait 1\n", "needs --data DIR", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tour);
        fs::path log = dir / "bad.log";
        EXPECT_EQ(Tour(c.tour, {"DISPLAY", "WAYLAND_DISPLAY"}, log, c.withData), 2);
        const std::string out = Slurp(log);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // The message must name the tour file as well, even where the real complaint is the absent
        // --data.
        EXPECT_NE(out.find("t.tour"), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    fs::path log = dir / "bad.log";
    EXPECT_EQ(RunApp({app, "--tour", (dir / "none.tour").string(), "--data", (dir / "data").string()}, {}, log.string()), 2);
    EXPECT_NE(Slurp(log).find("cannot read the tour file"), std::string::npos) << Slurp(log);
    EXPECT_FALSE(fs::exists(dir / "data" / "player.valkyn")) << "a broken tour writes no saves";
}

} // namespace
} // namespace valkyn::test
