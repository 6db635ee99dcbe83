// Many runs of both bots under the invariant checker: the board holds after every frame, no
// run stalls and none crashes. A broken run fails the test with the replay it left.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/models/Enums.h"
#include "game/progression/Skills.h"
#include "tools/Replay.h"
#include "tools/SimTool.h"

namespace {

// Under the sanitizers a frame costs many times more: fewer runs there.
#ifdef NDEBUG
constexpr int RANDOM_RUNS = 200;
// With NDEBUG set, the greedy bot gets a quarter of the random bot's runs, but its batch below
// allows each run up to 200 turns against 40.
constexpr int GREEDY_RUNS = 50;
#else
// Any build that keeps its asserts takes these lower counts, with or without sanitizers.
constexpr int RANDOM_RUNS = 80;
constexpr int GREEDY_RUNS = 24;
#endif

// One batch to play. The seed belongs to the whole batch; each result carries the seed of its own
// run, and that is the one a failure prints.
struct BatchCase {
    tools::SimPolicy policy;
    int runs;
    int maxTurns;
    uint64_t seed;
};

class SimRuns : public ::testing::TestWithParam<BatchCase> {};

// Plays one batch and gathers every broken run into a single message before failing, so one
// execution shows all the bad seeds and not just the first.
TEST_P(SimRuns, EveryFrameKeepsTheBoard) {
    const BatchCase c = GetParam();
    tools::SimOptions options;
    options.runs = c.runs;
    options.seed = c.seed;
    options.policy = c.policy;
    options.jobs = 2;
    // Without the check the runs would still be played, but the board would go unexamined and this
    // test would lose its point.
    options.check = true;
    options.maxTurns = c.maxTurns;
    const tools::SimBatch batch = tools::PlaySimBatch(options, nullptr);
    // An assert, not an expectation: with results missing, the loop below would pass over the lost
    // runs in silence.
    ASSERT_EQ(static_cast<int>(batch.results.size()), c.runs);
    std::ostringstream broken;
    // Summed over the whole batch, so a few short runs are tolerated as long as the average stays
    // above three: 24 runs need at least 73 turn cycles together.
    int turns = 0;
    for (size_t i = 0; i < batch.results.size(); ++i) {
        const tools::SimResult& r = batch.results[i];
        turns += r.turnCycles;
        // Only these three ends count as broken. Any other end, such as a run stopped by its turn
        // cap, is accepted.
        if (r.end == "violation" || r.end == "stall" || r.end == "crash")
            broken << "\n  run " << i << " seed " << r.seed << ": " << r.end << " " << r.detail << "\n    replay "
                   << r.replayFile;
    }
    EXPECT_TRUE(broken.str().empty()) << "broken runs (replays kept in " << batch.failureFolder << "):" << broken.str();
    // The runs played: the bots got past the first turns.
    EXPECT_GT(turns, 3 * c.runs);
    // The folder goes only when no run broke, since the message above points to the replays in it.
    // The error code keeps a failed removal from throwing and failing a test whose runs were fine.
    if (broken.str().empty()) {
        std::error_code ec;
        std::filesystem::remove_all(batch.failureFolder, ec);
    }
}

// The policy's name becomes the end of the test's name, so a second batch with the same policy
// would need a different naming scheme: gtest wants the names in a suite to be unique.
INSTANTIATE_TEST_SUITE_P(Bots, SimRuns,
                         ::testing::Values(BatchCase{tools::SimPolicy::Random, RANDOM_RUNS, 40, 1},
                                           BatchCase{tools::SimPolicy::Greedy, GREEDY_RUNS, 200, 2}),
                         [](const auto& info) { return std::string(tools::SimPolicyName(info.param.policy)); });

// Runs the tool as its command line would, with the output caught in streams, and compares the
// exit status with the counts in the summary.
TEST(SimTool, SummaryJsonHasTheKeysAndExitStatusFollowsTheRuns) {
    std::ostringstream out, err;
    const int status = tools::RunSimTool({"--runs", "2", "--seed", "4", "--policy", "greedy", "--json", "--check",
                                          "--max-turns", "8"},
                                         out, err);
    // Parsing takes the whole of the output, so a stray line printed next to the JSON makes it
    // throw and fails the test.
    const auto j = nlohmann::json::parse(out.str());
    for (const char* key : {"runs", "violations", "stalls", "crashes", "turnCycles", "turnCyclesPerSecond", "meanLevel"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["runs"], 2);
    EXPECT_EQ(j["perRun"].size(), 2u);
    // The status is 1 however many runs broke, and 0 when none did: one violation and one stall
    // still give 1. Broken runs don't fail this test, only a status that disagrees with them.
    EXPECT_EQ(status, j["violations"].get<int>() + j["stalls"].get<int>() + j["crashes"].get<int>() > 0 ? 1 : 0);
    EXPECT_GT(j["turnCycles"].get<int>(), 0);
}

// Over a handful of seeds the greedy bot throws, leaps and bashes, under the checker, never
// walled in; the summary counts the hero's actions under exactly these kinds.
TEST(SimTool, GreedyBotUsesItsAbilitiesAndTheActionsAreCounted) {
    std::ostringstream out, err;
    const int status = tools::RunSimTool({"--runs", "6", "--seed", "7", "--policy", "greedy", "--json", "--check",
                                          "--max-turns", "120", "--jobs", "3"},
                                         out, err);
    const auto j = nlohmann::json::parse(out.str());
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(j["violations"], 0);
    EXPECT_EQ(j["stalls"], 0);
    EXPECT_EQ(j["crashes"], 0);
    EXPECT_EQ(j["boxedIn"], 0);
    const std::vector<std::string> kinds{"hop",  "strike", "lunge", "defend",   "throw",       "recall",
                                         "follow", "leap", "bash",  "judgment", "classAbility"};
    // Both lists are sorted so that only their contents are compared. A kind added to the tool,
    // renamed or dropped fails here until the list above follows.
    std::vector<std::string> keys, sortedKinds = kinds;
    for (const auto& [key, value] : j["actions"].items()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    std::sort(sortedKinds.begin(), sortedKinds.end());
    EXPECT_EQ(keys, sortedKinds);
    for (const char* used : {"hop", "throw", "leap", "bash"}) EXPECT_GT(j["actions"][used].get<int>(), 0) << used;
    // No class is asked for here, and the count must still be present, as zero. SimClasses below
    // covers the classes that do use an ability.
    EXPECT_EQ(j["actions"]["classAbility"], 0);
    // Every committed action is of one kind: together they are the hero turn cycles, but for a
    // run's last, cut short by its cap.
    int acted = 0;
    // Strike and lunge are left out of this sum although the summary lists them, so nine of the
    // eleven kinds are added up.
    for (const char* kind : {"hop", "defend", "throw", "recall", "follow", "leap", "bash", "judgment", "classAbility"})
        acted += j["actions"][kind].get<int>();
    // The two bounds leave one missing action for each capped run. With 300 turn cycles and 2
    // capped runs, the sum has to lie between 298 and 300.
    EXPECT_LE(acted, j["turnCycles"].get<int>());
    EXPECT_GE(acted, j["turnCycles"].get<int>() - j["capped"].get<int>());
    // Each run lists all the kinds, even those it never used, so the size is the same for every
    // run.
    for (const auto& run : j["perRun"]) EXPECT_EQ(run["actions"].size(), kinds.size());
    // The skills taken are summed over the runs, each under its type's name.
    std::map<std::string, int> taken;
    // A name seen for the first time starts at zero in the map, so runs that took different skills
    // add up without any setup.
    for (const auto& run : j["perRun"])
        for (const auto& [name, count] : run["skills"].items()) taken[name] += count.get<int>();
    std::vector<std::string> names;
    for (const game::Skill& skill : game::SkillCatalog::All()) names.emplace_back(game::SkillTypeName(skill.SkillType));
    std::map<std::string, int> summed;
    for (const auto& [name, count] : j["skills"].items()) {
        // A name outside the catalogue would mean the tool reports skills under some other label
        // than their type's.
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        summed[name] = count.get<int>();
    }
    // The maps must match in names and counts alike, so a skill found in the summary but in no run
    // fails, even with a count of zero.
    EXPECT_EQ(summed, taken);
    // Without this, two empty maps would count as a match and the comparison would prove nothing.
    EXPECT_FALSE(summed.empty());
}

// The parameter is the class name as typed after --class, and also the end of the test's name, so
// it has to be letters and digits only.
class SimClasses : public ::testing::TestWithParam<const char*> {};

// The four classes with an ability to trigger play it, under the checker.
TEST_P(SimClasses, TheGreedyBotPlaysTheClassAndUsesItsAbility) {
    std::ostringstream out, err;
    const int status = tools::RunSimTool({"--runs", "3", "--seed", "7", "--policy", "greedy", "--json", "--check",
                                          "--max-turns", "150", "--jobs", "3", "--class", GetParam()},
                                         out, err);
    const auto j = nlohmann::json::parse(out.str());
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(j["violations"], 0);
    EXPECT_EQ(j["stalls"], 0);
    EXPECT_EQ(j["crashes"], 0);
    // Counted over the three runs together; a single run may end without the ability being used.
    EXPECT_GT(j["actions"]["classAbility"].get<int>(), 0);
}

INSTANTIATE_TEST_SUITE_P(Active, SimClasses, ::testing::Values("Spartan", "Scavenger", "Witch", "DragonMaster"),
                         [](const auto& info) { return std::string(info.param); });

// A command line that must be refused. The tool "sim" picks the simulator and any other name the
// replay tool.
struct BadArgs {
    const char* tool;
    std::vector<std::string> args;
};

class ToolArguments : public ::testing::TestWithParam<BadArgs> {};

// Status 2 sets a refused command line apart from status 1, which the simulator gives for broken
// runs. The complaint goes to the error stream alone, so a caller reading the output finds it
// empty.
TEST_P(ToolArguments, AreRefusedWithOneLineAndStatusTwo) {
    const BadArgs& c = GetParam();
    std::ostringstream out, err;
    const int status = std::string(c.tool) == "sim" ? tools::RunSimTool(c.args, out, err) : tools::RunReplayTool(c.args, out, err);
    EXPECT_EQ(status, 2);
    const std::string e = err.str();
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
    EXPECT_EQ(out.str(), "");
}

// The arguments can't serve as test names, so each case is named by its tool and its place in the
// list, from sim0 to replay18. A case put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolArguments,
    ::testing::Values(BadArgs{"sim", {}}, BadArgs{"sim", {"--runs", "0", "--seed", "1", "--policy", "greedy"}},
                      BadArgs{"sim", {"--runs", "x", "--seed", "1", "--policy", "greedy"}},
                      BadArgs{"sim", {"--runs", "1", "--seed", "-1", "--policy", "greedy"}},
                      BadArgs{"sim", {"--runs", "1", "--seed", "1", "--policy", "smart"}},
                      BadArgs{"sim", {"--runs", "1", "--seed", "1"}},
                      BadArgs{"sim", {"--runs", "1", "--seed", "1", "--policy", "random", "--jobs", "0"}},
                      BadArgs{"sim", {"--runs", "1", "--seed", "1", "--policy", "random", "--step", "0"}},
                      BadArgs{"sim", {"--runs", "1", "--seed", "1", "--policy", "random", "--bogus"}},
                      BadArgs{"sim", {"--runs", "1", "--seed", "1", "--policy", "random", "--quests", "1"}},
                      BadArgs{"sim", {"--runs", "1", "--seed", "1", "--policy", "random", "--quests", "x"}},
                      BadArgs{"sim", {"--runs", "1", "--seed", "1", "--policy", "random", "--level", "0"}},
                      BadArgs{"sim", {"--runs", "1", "--seed", "1", "--policy", "random", "--level", "10001"}},
                      BadArgs{"sim", {"--runs", "1", "--seed", "1", "--policy", "random", "--class", "Paladin"}},
                      BadArgs{"sim", {"--runs", "1", "--seed", "1", "--policy", "random", "--record", "/proc/valkyn"}},
                      BadArgs{"replay", {}}, BadArgs{"replay", {"--step", "2", "x"}},
                      BadArgs{"replay", {"/nonexistent/run.replay"}}, BadArgs{"replay", {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.tool) + std::to_string(info.index); });

} // namespace
