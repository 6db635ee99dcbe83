// `valkyn quests`: the catalogue as JSON, one quest by id, and refusal of bad arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/progression/QuestHelper.h"
#include "tools/QuestTool.h"

using nlohmann::json;

namespace {

// Result of one run in this process. Keeping the two streams apart lets a test check that a
// refusal prints nothing to the output and that a success prints nothing to the errors.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Hands RunQuestTool two string streams in place of the real ones, and copies their text only
// after the call has returned.
ToolRun RunTool(const std::vector<std::string>& options) {
    std::ostringstream out;
    std::ostringstream err;
    int status = RunQuestTool(options, out, err);
    return {status, out.str(), err.str()};
}

} // namespace

// The amount is one more than the number of quests, since ids start at 1 and stop before it: 4
// gives ids 1, 2 and 3.
TEST(QuestToolTest, PrintsTheCatalogueAsJson) {
    ToolRun run = RunTool({"--amount", "4", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty());
    json catalogue = json::parse(run.out);
    ASSERT_TRUE(catalogue.is_array());
    ASSERT_EQ(catalogue.size(), 3u);

    const json& first = catalogue[0];
    // Comparing the whole key set makes an added or renamed member fail, not just a lost one.
    std::set<std::string> keys;
    for (auto it = first.begin(); it != first.end(); ++it)
        keys.insert(it.key());
    EXPECT_EQ(keys, (std::set<std::string>{"id", "name", "level", "totalLevels", "stage", "currentStage",
                                           "layouts", "enemies", "skills"}));
    EXPECT_EQ(first["id"], 1);
    EXPECT_EQ(first["name"], "The Tome of Emissaries");
    EXPECT_EQ(first["level"], 101);
    EXPECT_EQ(first["totalLevels"], 3);
    EXPECT_EQ(first["stage"], 1);
    EXPECT_EQ(first["currentStage"], 1);
    EXPECT_EQ(first["skills"], json({21, 12, 30, 27, 23}));
    // The expected layout comes from the game's own table, so the test pins which entry is chosen,
    // index 18, and not its contents.
    EXPECT_EQ(first["layouts"][0], json(game::QuestHelper::Variables.Layouts[18]));
    ASSERT_EQ(first["enemies"].size(), 3u);
    EXPECT_EQ(first["enemies"][0][0], json({{"enemyType", 0}, {"hexId", 51}}));
    EXPECT_EQ(first["enemies"][0][1], json({{"enemyType", 2}, {"hexId", 43}}));
    EXPECT_EQ(first["enemies"][2].size(), 12u);
    EXPECT_EQ(catalogue[1]["name"], "The Testament of unus");
}

TEST(QuestToolTest, OneQuestByIdIsTheSameAsInTheCatalogue) {
    // Running twice in one process must not continue the random sequence.
    ToolRun all = RunTool({"--amount", "40", "--json"});
    // Id 17 sits at index 16 of the array. A single quest is printed as a bare object, not as an
    // array of one.
    ToolRun one = RunTool({"--amount", "40", "--id", "17"});
    ASSERT_EQ(all.status, 0);
    ASSERT_EQ(one.status, 0) << one.err;
    json quest = json::parse(one.out);
    ASSERT_TRUE(quest.is_object());
    EXPECT_EQ(quest, json::parse(all.out)[16]);
    EXPECT_EQ(quest["id"], 17);
    // Options may come in either order, and --json is accepted beside --id.
    EXPECT_EQ(json::parse(RunTool({"--id", "1", "--amount", "2", "--json"}).out)["name"],
              "The Tome of Emissaries");
}

// Amount 1 is the edge: the only candidate id would be 1, which is already the excluded end. Both
// amounts succeed with status 0.
TEST(QuestToolTest, AnEmptyCatalogueIsAnEmptyArray) {
    for (const char* amount : {"0", "1"}) {
        ToolRun run = RunTool({"--amount", amount, "--json"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(json::parse(run.out), json::array()) << amount;
    }
}

TEST(QuestToolTest, BadArgumentsGiveOneLineAndStatusTwo) {
    // Amount 3 has only ids 1 and 2, so id 3 is refused just like id 0. "12abc" checks that
    // trailing text is not ignored, and 99999999999 is too large for a 32-bit int. Amount 5 alone
    // is valid but asks for no output, with neither --json nor --id.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"--json"},
        {"--amount"},
        {"--amount", "x", "--json"},
        {"--amount", "12abc", "--json"},
        {"--amount", "-1", "--json"},
        {"--amount", "100001", "--json"},
        {"--amount", "99999999999", "--json"},
        {"--amount", "5"},
        {"--amount", "3", "--id", "3"},
        {"--amount", "3", "--id", "0"},
        {"--amount", "3", "--id"},
        {"--amount", "2", "--amount", "3", "--json"},
        {"--amount", "3", "--json", "--colour"},
    };
    for (const auto& options : cases) {
        std::string shown;
        for (const std::string& o : options)
            shown += o + " ";
        ToolRun run = RunTool(options);
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_TRUE(run.out.empty()) << shown;
        // The check must stop here on an empty string, because calling back() on one is undefined.
        ASSERT_FALSE(run.err.empty()) << shown;
        // One newline in total, and that one at the very end, means exactly one complete line.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << shown;
        EXPECT_EQ(run.err.back(), '\n') << shown;
    }
}

TEST(QuestToolTest, TheCommandLineEntryTakesTheSubcommandsArguments) {
    // Only the help is cheap to run through the real streams; it must not be refused.
    std::string name = "quests";
    std::string help = "--help";
    // The array starts with the subcommand's name, where a program's own name would usually stand.
    // Both strings must outlive the call, as argv only points into them.
    char* argv[] = {name.data(), help.data()};
    EXPECT_EQ(RunQuestTool(2, argv), 0);
}
