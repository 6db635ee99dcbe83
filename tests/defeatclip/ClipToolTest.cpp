// "valkyn clip" through the executable: a recorded run's defeat clip, the same GIF again from
// its frames as PNG files, and every bad argument answered with one line and status 2.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/device/FileIO.h"
#include "tests/defeatclip/ClipSupport.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using valkyn::test::Output;

// Runs the built executable through the shell and judges it by exit status, output text and the
// files it leaves. One helper runs a command line and collects its results; the tests chain such
// runs, feeding the files of one into the next, or go through a table of faulty command lines. The
// status stays -1 when the process did not exit normally, which keeps a crash apart from the
// tool's own error codes.
struct Ran {
    int status = -1;
    std::string out, err;
};

Ran RunApp(const std::string& args, const fs::path& folder) {
    Ran r;
    const fs::path errFile = folder / "stderr.txt";
    int status = 0;
    // The pipe carries only standard output, so standard error goes to a file in the test's folder
    // and is read back afterwards. Each run overwrites it, which is why the text is copied into
    // the result.
    r.out = Output(std::string(VALKYN_APP) + " " + args + " 2>'" + errFile.string() + "'", &status);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::error_code ec;
    if (fs::exists(errFile, ec)) r.err = engine::ReadFile(errFile);
    return r;
}

TEST(ClipTool, AReplayBecomesTheDefeatClipAndItsFramesEncodeToTheSameGif) {
    valkyn::test::TempFolder folder("valkyn-clip-tool");
    const fs::path dir = folder.path();
    // The monkey loses its first run of this seed within a few turns.
    const Ran sim = RunApp("sim --runs 1 --seed 1 --policy random --record '" + (dir / "runs").string() + "'", dir);
    ASSERT_EQ(sim.status, 0) << sim.err;
    // The rest of the test needs a lost run, so a simulation that ends otherwise stops here rather
    // than as a puzzling clip failure.
    ASSERT_NE(sim.out.find("defeat"), std::string::npos) << sim.out;
    fs::path replay;
    for (const auto& e : fs::directory_iterator(dir / "runs")) replay = e.path();
    ASSERT_FALSE(replay.empty());

    const Ran clip = RunApp("clip --replay '" + replay.string() + "' --out '" + (dir / "a.gif").string() + "' --frames-out '" +
                             (dir / "frames").string() + "'",
                         dir);
    ASSERT_EQ(clip.status, 0) << clip.err;
    EXPECT_EQ(clip.err.find("diverged"), std::string::npos) << "the replay played as recorded: " << clip.err;
    EXPECT_NE(clip.out.find("(defeat)"), std::string::npos) << clip.out;
    int pngs = 0;
    for (const auto& e : fs::directory_iterator(dir / "frames")) pngs += e.path().extension() == ".png";
    const valkyn::test::DecodedGif gif = valkyn::test::DecodeWithGiflib(dir / "a.gif");
    ASSERT_TRUE(gif.error.empty()) << gif.error;
    EXPECT_GT(gif.frames, 0);
    // Each frame written as a PNG has to appear in the GIF, still ones included.
    EXPECT_EQ(gif.frames, pngs);
    EXPECT_EQ(gif.width, 270);
    EXPECT_EQ(gif.height, 480);
    EXPECT_EQ(gif.loops, 0);

    const Ran again = RunApp("clip --frames-in '" + (dir / "frames").string() + "' --fps 15 --out '" + (dir / "b.gif").string() + "'", dir);
    ASSERT_EQ(again.status, 0) << again.err;
    // The two files can match only if the frame folder holds the complete clip in order and the
    // given 15 frames a second is the rate the replay was drawn at.
    EXPECT_EQ(engine::ReadFile(dir / "b.gif"), engine::ReadFile(dir / "a.gif"));
}

TEST(ClipTool, BadArgumentsGiveOneLineAndStatusTwo) {
    valkyn::test::TempFolder folder("valkyn-clip-tool");
    const fs::path dir = folder.path();
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "frames");
    engine::WriteFileAtomic(dir / "not-a-replay", "hello\n", false);
    engine::WriteFileAtomic(dir / "frames" / "frame-1.png", "not a picture", false);
    const std::string out = " --out '" + (dir / "x.gif").string() + "'";
    // Each pair is a command line and a piece of the message it must give. Some lines hold two
    // mistakes and so fix the order of the checks: a rate of 0 is reported before the folder is
    // found empty, and a bad output path before the unreadable replay.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"clip", "expected --out"},
        {"clip --replay a --frames-in b" + out, "expected --out"},
        {"clip --frames-in '" + (dir / "empty").string() + "'" + out, "needs --fps"},
        {"clip --frames-in '" + (dir / "empty").string() + "' --fps 0" + out, "--fps needs"},
        {"clip --frames-in '" + (dir / "empty").string() + "' --fps 15" + out, "no PNG frames"},
        {"clip --frames-in '" + (dir / "missing").string() + "' --fps 15" + out, "no such folder"},
        {"clip --frames-in '" + (dir / "frames").string() + "' --fps 15" + out, "not a readable PNG"},
        {"clip --replay '" + (dir / "not-a-replay").string() + "'" + out, "not-a-replay"},
        {"clip --replay '" + (dir / "not-a-replay").string() + "' --out '" + (dir / "nowhere" / "x.gif").string() + "'", "does not exist"},
        {"clip --replay '" + (dir / "not-a-replay").string() + "' --out '" + dir.string() + "'", "is a directory"},
        {"clip --frames-in '" + (dir / "empty").string() + "' --fps 15 --frames-out d" + out, "goes with --replay"},
        {"clip --bogus", "unexpected"},
    };
    for (const auto& [args, says] : cases) {
        SCOPED_TRACE(args);
        const Ran r = RunApp(args, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        // Exactly one line break means one line of message, with no usage text or second error
        // after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The output must not be left behind, not even empty, since the arguments are refused
        // before a clip exists.
        EXPECT_FALSE(fs::exists(dir / "x.gif"));
    }
}

} // namespace
