// A run killed at any hero turn and resumed from its save goes on exactly as if it had never
// stopped; and the play tool reproduces a run from its seed and its taps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Random.h"
#include "tests/support/TempFolder.h"
#include "tools/PlayTool.h"

namespace {

using tools::PlaySession;

// A folder of the test's own.
class Folder : public valkyn::test::TempFolder {
public:
    Folder() : TempFolder("valkyn-resume") {}
};

// What two runs are compared by: the state at each hero turn, the outcome and the final state.
struct Played {
    std::vector<nlohmann::ordered_json> snapshots;
    nlohmann::ordered_json outcome;
    nlohmann::ordered_json last;
};

// Plays the taps in order, going on from won levels and lost runs as the walker does, and
// restarts the process before the hero turns listed.
Played Play(uint64_t seed, const std::vector<int>& taps, const std::set<size_t>& restartBefore) {
    Folder folder;
    // The folder is declared before the session and so is destroyed after it, which keeps the save
    // files in place while the session lives.
    PlaySession session(seed, folder.path());
    session.Begin();
    for (size_t i = 0; i < taps.size(); ++i) {
        // The restart comes before the status is read, so a won or lost level is also resumed
        // first and its button is pressed in the new process.
        if (restartBefore.count(i)) session.Restart();
        if (session.Status() == "victory") session.ClickButton("NextLevelBtn");
        if (session.Status() == "defeat") session.ClickButton("TryAgainBtn");
        // The taps hold cells only, which is why the button clicks between levels are made again
        // above.
        session.Tap(taps[i]);
    }
    return {session.TurnSnapshots(), session.Outcome(), session.Snapshot()};
}

TEST(Resume, AKilledRunGoesOnAsTheUninterruptedOne) {
    constexpr uint64_t SEED = 4;
    std::vector<int> taps;
    Played reference;
    {
        // The reference run has its own scope: its session and folder are gone before the replay
        // starts, so the replay cannot lean on them.
        Folder folder;
        PlaySession session(SEED, folder.path());
        session.Begin();
        session.Run({{tools::PlayCommand::Kind::Auto, 90, ""}});
        taps = session.Taps();
        reference = {session.TurnSnapshots(), session.Outcome(), session.Snapshot()};
    }
    // Three won levels make sure that the comparison crosses level changes and not just turns
    // within one board.
    ASSERT_GE(reference.outcome["levelsWon"].get<int>(), 3) << reference.outcome.dump();
    // One snapshot for each tap lets index i mean the same hero turn in both lists.
    ASSERT_EQ(reference.snapshots.size(), taps.size());

    // A fixed seed picks the same restarts every time. The set drops repeated picks, so the loop
    // goes on until twelve different turns are chosen.
    engine::Random pick(20261223);
    std::set<size_t> restarts;
    while (restarts.size() < 12) restarts.insert(static_cast<size_t>(pick.Range(0, static_cast<int>(taps.size()))));
    const Played resumed = Play(SEED, taps, restarts);

    ASSERT_EQ(resumed.snapshots.size(), reference.snapshots.size());
    // Going turn by turn makes a failure name the first turn that differs, which the final state
    // alone could not show.
    for (size_t i = 0; i < taps.size(); ++i)
        ASSERT_EQ(resumed.snapshots[i], reference.snapshots[i]) << "hero turn " << i << (restarts.count(i) ? " (resumed)" : "");
    EXPECT_EQ(resumed.last, reference.last);
    EXPECT_EQ(resumed.outcome, reference.outcome);
}

TEST(PlayTool, TheSameSeedAndScriptGiveTheSameOutcome) {
    std::ostringstream first, second, err;
    Folder folder;
    const std::string script = (folder.path() / "run.txt").string();
    {
        // The temporary stream closes at the end of this statement, so the script is fully written
        // before the tool opens it.
        std::ofstream(script) << "# two levels' worth of walking\nauto 25\n";
    }
    ASSERT_EQ(tools::RunPlayTool({"--headless", "--seed", "5", "--script", script}, first, err), 0) << err.str();
    ASSERT_EQ(tools::RunPlayTool({"--headless", "--seed", "5", "--script", script}, second, err), 0) << err.str();
    // The raw text is compared, so the order and format of the output must match as well as its
    // values.
    EXPECT_EQ(first.str(), second.str());
    const auto outcome = nlohmann::json::parse(first.str());
    for (const char* key : {"status", "level", "kills", "stars", "gold", "turns", "taps"}) EXPECT_TRUE(outcome.contains(key)) << key;

    EXPECT_FALSE(outcome["taps"].empty());
}

TEST(PlayTool, RejectsBadScriptsAndArguments) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {{"tap 80\n", "line 1"}, {"walk 3\n", "unknown command"}, {"\nauto\n", "line 2"}, {"restart now\n", "line 1"}};
    for (const Case& c : cases) {
        std::istringstream in(c.script);
        try {
            tools::ParsePlayScript(in);
            // Reached only when the parser did not throw.
            ADD_FAILURE() << "accepted " << c.script;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    std::ostringstream out, err;
    // Code 2 means the run never began: here --headless is missing, then the seed is negative,
    // then the script cannot be opened.
    EXPECT_EQ(tools::RunPlayTool({"--seed", "1", "--script", "x"}, out, err), 2);
    EXPECT_EQ(tools::RunPlayTool({"--headless", "--seed", "-1", "--script", "x"}, out, err), 2);
    EXPECT_EQ(tools::RunPlayTool({"--headless", "--seed", "1", "--script", "/nonexistent/script"}, out, err),
              2);
}

// A tap the hero cannot make stops the run with a clear error and the outcome so far.
TEST(PlayTool, AnImpossibleTapIsReported) {
    Folder folder;
    const std::string script = (folder.path() / "run.txt").string();
    {
        std::ofstream(script) << "tap 79\n";
    }
    std::ostringstream out, err;
    // Code 1 marks a run that started and then failed, unlike the 2 given for bad arguments. The
    // error goes to err, so out still holds an outcome that parses as JSON.
    EXPECT_EQ(tools::RunPlayTool({"--headless", "--seed", "1", "--script", script}, out, err), 1);
    EXPECT_NE(err.str().find("tap 79"), std::string::npos) << err.str();
    const auto outcome = nlohmann::json::parse(out.str());
    EXPECT_EQ(outcome["level"], 1);
    EXPECT_EQ(outcome["status"], "playing");
}

} // namespace
