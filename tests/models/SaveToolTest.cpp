// "valkyn save dump" and "valkyn save write": JSON out of a file and a file out of JSON.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/device/FileIO.h"
#include "game/models/SaveFormat.h"
#include "tools/SaveTool.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

const fs::path FIXTURES = fs::path(VALKYN_SHARED_DIR) / "fixtures" / "saves";

// Each test gets an empty folder named after the process and the test, and talks to the tool
// through string streams in place of the console.
class SaveToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("valkyn-savetool-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Clears both streams first, so out and err hold the text of the latest call only. Returns the
    // tool's exit status.
    int Run(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        return tools::RunSaveTool(args, out, err);
    }

    fs::path dir;
    std::ostringstream out, err;
};

TEST_F(SaveToolTest, DumpPrintsTheCanonicalJsonAndWriteMakesTheSameFile) {
    for (const char* name : {"player-default", "general-progress", "settings-default"}) {
        SCOPED_TRACE(name);
        fs::path file = FIXTURES / (std::string(name) + ".valkyn");
        fs::path json = FIXTURES / (std::string(name) + ".json");
        ASSERT_EQ(Run({"dump", file.string()}), 0) << err.str();
        std::string expected = engine::ReadFile(json);
        while (!expected.empty() && expected.back() == '\n')
            expected.pop_back();
        // The fixture's line breaks at the end are cut and one is added, so the dump must end in
        // exactly one whatever the fixture ends in.
        EXPECT_EQ(out.str(), expected + "\n");
        EXPECT_EQ(err.str(), "");

        // The same name is used in every round, so from the second round on the tool also has to
        // replace an existing file.
        fs::path written = dir / "out.valkyn";
        ASSERT_EQ(Run({"write", json.string(), written.string()}), 0) << err.str();
        EXPECT_EQ(engine::ReadFile(written), engine::ReadFile(file));
    }
}

TEST_F(SaveToolTest, BadInputGivesOneLineAndStatusTwo) {
    // The line break inside the JSON is deliberate: the error must still fit on one line. The bad
    // member is well-formed JSON of the wrong type, while broken.json below ends before its value.
    std::ofstream(dir / "bad.json") << "{\"$type\":\"PlayerSave\",\n\"Level\":\"high\"}";
    std::ofstream(dir / "broken.json") << "{\"$type\":";
    std::ofstream(dir / "bad.valkyn") << "not a save";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The inputs cover a file that is no save, a missing file, JSON that is wrong in content or in
    // form, a target in a folder that does not exist, and wrong arguments. For the missing file
    // and the missing folder only the file name is expected, since the rest of the text may depend
    // on the system.
    std::vector<Case> cases = {
        {{"dump", (dir / "bad.valkyn").string()}, "bad.valkyn: offset 0: not a binary object stream"},
        {{"dump", (dir / "missing.valkyn").string()}, "missing.valkyn"},
        {{"write", (dir / "bad.json").string(), (dir / "x.valkyn").string()},
         "PlayerSave.Level: expected an integer"},
        {{"write", (dir / "broken.json").string(), (dir / "x.valkyn").string()}, "not valid JSON"},
        {{"write", (FIXTURES / "general-default.json").string(), (dir / "no" / "such" / "x.valkyn").string()},
         "x.valkyn"},
        {{"dump"}, "usage: valkyn save"},
        {{"copy", "a", "b"}, "usage: valkyn save"},
        {{}, "usage: valkyn save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(c.args), 2);
        // Nothing may reach the normal output on failure, or a script reading it could take part
        // of a message for JSON.
        EXPECT_EQ(out.str(), "");
        std::string line = err.str();
        EXPECT_THAT(line, HasSubstr(c.message));
        // Exactly one line break, so the message is one complete line.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    }
    // Input that was refused must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(dir / "x.valkyn"));
}

} // namespace
