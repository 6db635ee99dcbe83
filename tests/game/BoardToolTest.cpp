/*
 * Runs the board tool in-process with string streams in place of the console, then checks its exit
 * code, its JSON against the shared board file, and its refusal of other arguments.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tools/BoardTool.h"

namespace {

TEST(BoardTool, PrintsTheBoardAsTheSharedFileHasIt) {
    std::ostringstream out, err;
    ASSERT_EQ(tools::RunBoardTool({"--json"}, out, err), 0) << err.str();
    nlohmann::json printed = nlohmann::json::parse(out.str());
    std::ifstream in(std::string(VALKYN_SHARED_DIR) + "/board.json");
    nlohmann::json shared = nlohmann::json::parse(in);
    ASSERT_EQ(printed["cells"].size(), shared["cells"].size());
    // Cells are matched by index, so the tool must print them in the order of the file. The
    // neighbour lists are compared as arrays, order included.
    for (size_t i = 0; i < shared["cells"].size(); ++i) {
        const auto& a = printed["cells"][i];
        const auto& b = shared["cells"][i];
        EXPECT_EQ(a["id"], b["id"]);
        EXPECT_NEAR(a["x"].get<double>(), b["x"].get<double>(), 1e-6);
        EXPECT_NEAR(a["y"].get<double>(), b["y"].get<double>(), 1e-6);
        EXPECT_EQ(a["neighbors"], b["neighbors"]) << "cell " << b["id"];
    }
    ASSERT_EQ(printed["border"].size(), shared["border"].size());
    // Border positions may come in any order, so each one is searched for.
    for (const auto& p : shared["border"]) {
        bool found = false;
        for (const auto& q : printed["border"])
            found = found || (std::abs(p["x"].get<double>() - q["x"].get<double>()) < 1e-6 &&
                              std::abs(p["y"].get<double>() - q["y"].get<double>()) < 1e-6);
        EXPECT_TRUE(found) << p.dump();
    }
}

TEST(BoardTool, RefusesOtherArguments) {
    std::ostringstream out, err;
    EXPECT_EQ(tools::RunBoardTool({}, out, err), 2);
    EXPECT_EQ(tools::RunBoardTool({"--xml"}, out, err), 2);
    // Both refused calls write to the same stream, so this shows that at least one of them gave
    // the hint.
    EXPECT_NE(err.str().find("expected --json"), std::string::npos);
    EXPECT_TRUE(out.str().empty());
}

} // namespace
