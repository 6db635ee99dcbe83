/*
 * Runs the level tool in process, with string streams in place of the console, and checks its exit
 * code, its JSON and its error text. The tests go through RunTool, which turns either outcome into
 * a JSON value they can inspect.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "tools/LevelTool.h"

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A run expected to fail
// comes back as an object with the error text under "error"; otherwise the output is parsed, and
// parse throws if it is not valid JSON.
nlohmann::json RunTool(const std::vector<std::string>& args, int expectedCode = 0) {
    std::ostringstream out, err;
    EXPECT_EQ(tools::RunLevelTool(args, out, err), expectedCode) << err.str();
    if (expectedCode != 0) return nlohmann::json{{"error", err.str()}};
    return nlohmann::json::parse(out.str());
}

TEST(LevelTool, PrintsTheFreshLevelInPlacementOrder) {
    nlohmann::json level = RunTool({"15", "--seed", "42", "--json"});
    EXPECT_EQ(level["level"], 15);
    EXPECT_EQ(level["requiredKills"], 0);
    EXPECT_EQ(level["goalLocked"], false);
    const auto& units = level["units"];
    ASSERT_EQ(units.size(), 1u + 12u + 2u);
    EXPECT_EQ(units[0]["kind"], "Player");
    EXPECT_EQ(units[0]["hex"], 5);
    // Level 15's monsters in list order, then the portal and the tome.
    const std::vector<std::string> kinds{"Minotaur", "Minotaur", "Minotaur", "Minotaur", "Minotaur", "Ork",
                                         "Ork",      "Demon",    "Demon",    "Demon",    "Skeleton", "Skeleton"};
    // The hero takes index 0, so monster i sits at i + 1: the twelve fill 1 to 12, leaving 13 for
    // the portal and 14 for the tome.
    for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(units[i + 1]["kind"], kinds[i]) << i;
    EXPECT_EQ(units[13]["kind"], "Portal");
    EXPECT_EQ(units[14]["kind"], "Tome");
    std::set<int> lava(level["lava"].begin(), level["lava"].end());
    EXPECT_FALSE(lava.empty());
    for (const auto& u : units) EXPECT_EQ(lava.count(u["hex"].get<int>()), 0u);
}

TEST(LevelTool, SameSeedSameLevelOtherSeedOtherLevel) {
    const nlohmann::json a = RunTool({"46", "--seed", "7", "--json"});
    EXPECT_EQ(a, RunTool({"46", "--seed", "7", "--json"}));
    EXPECT_NE(a, RunTool({"46", "--seed", "8", "--json"}));
    EXPECT_EQ(a["requiredKills"], 12);
    EXPECT_EQ(a["goalLocked"], true);
    EXPECT_EQ(a["units"].back()["kind"], "Portal");
}

TEST(LevelTool, RefusesBadArguments) {
    // In order: no arguments, missing options, no output format, a level that is not a number, a
    // negative level, one too large, a negative seed and an unknown format.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"5"}, {"5", "--seed", "1"}, {"x", "--seed", "1", "--json"},
                                               {"-3", "--seed", "1", "--json"}, {"1000000", "--seed", "1", "--json"},
                                               {"5", "--seed", "-1", "--json"}, {"5", "--seed", "1", "--xml"}}) {
        nlohmann::json r = RunTool(args, 2);
        EXPECT_NE(r["error"].get<std::string>().find("valkyn level"), std::string::npos);
    }
}

} // namespace
