// A recorded run plays again exactly: as it was, across a restart from the files, and at a
// frame step six times longer; and a replay that differs says where.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "game/models/PlayerSave.h"
#include "tools/Replay.h"
#include "tools/ScratchFolder.h"
#include "tools/SimRun.h"

namespace {

using tools::ReplayFile;
using tools::ReplayOptions;
using tools::SimInput;
using tools::SimPolicy;
using tools::SimRun;
using tools::SimSettings;
using tools::TurnRecord;

ReplayFile Record(SimPolicy policy, uint64_t seed, int maxTurns, game::GearSet gear = game::GearSet::Valkyn) {
    tools::ScratchFolder folder("valkyn-replay-test");
    SimSettings settings;
    settings.seed = seed;
    settings.policy = policy;
    settings.maxTurns = maxTurns;
    settings.gear = gear;
    settings.heroSelection = gear != game::GearSet::Valkyn;
    SimRun run(settings, folder.path());
    run.SetRecording(true);
    const tools::SimResult result = run.Play();
    ReplayFile file;
    file.settings = settings;
    file.inputs = run.Inputs();
    file.turns = run.Turns();
    file.end = result.end;
    file.frames = result.frames;
    return file;
}

// Through the file format, as the tool reads it.
ReplayFile RoundTrip(const ReplayFile& file) {
    tools::ScratchFolder folder("valkyn-replay-test");
    const auto path = folder.path() / "run.replay";
    tools::WriteReplay(file, path);
    return tools::ReadReplay(path);
}

// Long enough to win a level and go on to the next.
const ReplayFile& Greedy() {
    static const ReplayFile file = Record(SimPolicy::Greedy, 11, 40);
    return file;
}

TEST(Replay, AGreedyRunReplaysExactly) {
    const ReplayFile& file = Greedy();
    ASSERT_GE(file.turns.size(), 12u) << file.end;
    ASSERT_GE(file.turns.back().snapshot["level"].get<int>(), 2) << "the run should pass a level";
    const tools::ReplayOutcome outcome = tools::PlayReplay(RoundTrip(file));
    EXPECT_TRUE(outcome.matched) << outcome.diff;
    EXPECT_EQ(outcome.turnsCompared, static_cast<int>(file.turns.size()));
}

// A quest run and a run begun at a later level say so in their header and replay from it.
TEST(Replay, AQuestRunAndALaterLevelRunReplayExactly) {
    for (const auto& [quests, level] : {std::pair{31, 1}, std::pair{0, 9}}) {
        SCOPED_TRACE(quests ? "quests" : "level 9");
        tools::ScratchFolder folder("valkyn-replay-test");
        SimSettings settings;
        settings.seed = 5;
        settings.maxTurns = 30;
        settings.quests = quests;
        settings.startLevel = level;
        ReplayFile file;
        file.settings = settings;
        {
            SimRun run(settings, folder.path());
            run.SetRecording(true);
            const tools::SimResult result = run.Play();
            file.inputs = run.Inputs();
            file.turns = run.Turns();
            file.end = result.end;
            file.frames = result.frames;
        }
        ASSERT_GE(file.turns.size(), 3u) << file.end;
        const int first = file.turns.front().snapshot["level"].get<int>();
        EXPECT_EQ(first, quests ? game::PlayerSave::QUEST_LEVEL : level);
        const ReplayFile read = RoundTrip(file);
        EXPECT_EQ(read.settings.quests, quests);
        EXPECT_EQ(read.settings.startLevel, level);
        const tools::ReplayOutcome outcome = tools::PlayReplay(read);
        EXPECT_TRUE(outcome.matched) << outcome.diff << " " << outcome.result.detail;
        EXPECT_EQ(outcome.turnsCompared, static_cast<int>(file.turns.size()));
    }
}

struct RestartCase {
    int afterTurn;
};

class ReplayAcrossRestart : public ::testing::TestWithParam<RestartCase> {};

TEST_P(ReplayAcrossRestart, MatchesWhenTheProcessStartsAgainFromTheFiles) {
    const ReplayFile& file = Greedy();
    ReplayOptions options;
    options.restartAfterTurn = GetParam().afterTurn;
    ASSERT_LT(options.restartAfterTurn, static_cast<int>(file.turns.size()));
    const tools::ReplayOutcome outcome = tools::PlayReplay(file, options);
    EXPECT_TRUE(outcome.matched) << "restart after hero turn " << options.restartAfterTurn << ": " << outcome.diff;
    // The resumed hero turn is compared again.
    EXPECT_EQ(outcome.turnsCompared, static_cast<int>(file.turns.size()) + 1);
}

INSTANTIATE_TEST_SUITE_P(Turns, ReplayAcrossRestart, ::testing::Values(RestartCase{3}, RestartCase{9}));

class ReplayAtAnotherStep : public ::testing::TestWithParam<uint64_t> {};

// The rules must not hang on the frame rate: a phone drops frames.
TEST_P(ReplayAtAnotherStep, TheSameTurnsEndAlikeAtATenthOfASecondPerFrame) {
    const uint64_t seed = GetParam();
    const ReplayFile recorded = seed == 11 ? ReplayFile{} : Record(SimPolicy::Greedy, seed, 40);
    const ReplayFile& file = seed == 11 ? Greedy() : recorded;
    ASSERT_GE(file.turns.size(), 8u);
    ReplayOptions options;
    options.step = 0.1f;
    const tools::ReplayOutcome outcome = tools::PlayReplay(file, options);
    EXPECT_TRUE(outcome.matched) << "seed " << seed << ": " << outcome.diff << " [" << outcome.result.detail << "]";
    EXPECT_EQ(outcome.turnsCompared, static_cast<int>(file.turns.size()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReplayAtAnotherStep, ::testing::Values(11, 23, 37));

// The greedy bot presses ability buttons at hero turns and then taps the lit cell; the replay
// presses and taps the same.
TEST(Replay, AGreedyRunWithAbilitiesReplaysExactly) {
    ReplayFile file;
    int presses = 0;
    for (uint64_t seed = 11; seed <= 20 && presses == 0; ++seed) {
        file = Record(SimPolicy::Greedy, seed, 60);
        for (const SimInput& input : file.inputs)
            if (input.kind == SimInput::Kind::Button &&
                (input.name == "LeapButton" || input.name == "BashButton" || input.name == "SpearButton"))
                ++presses;
    }
    ASSERT_GT(presses, 0) << "no greedy run of ten pressed an ability button";
    const tools::ReplayOutcome outcome = tools::PlayReplay(RoundTrip(file));
    EXPECT_TRUE(outcome.matched) << outcome.diff;
    EXPECT_EQ(outcome.turnsCompared, static_cast<int>(file.turns.size()));
}

// A class's run keeps its class in the file, and its abilities replay as they were played.
TEST(Replay, AClassRunWithItsAbilityReplaysExactly) {
    ReplayFile file;
    int uses = 0;
    for (uint64_t seed = 11; seed <= 20 && uses == 0; ++seed) {
        file = Record(SimPolicy::Greedy, seed, 80, game::GearSet::Witch);
        for (const SimInput& input : file.inputs)
            if (input.kind == SimInput::Kind::Button && input.name == "ClassAbilityConfirmBtn") ++uses;
    }
    ASSERT_GT(uses, 0) << "no Witch run of ten scattered";
    const ReplayFile read = RoundTrip(file);
    EXPECT_EQ(read.settings.gear, game::GearSet::Witch);
    EXPECT_TRUE(read.settings.heroSelection);
    const tools::ReplayOutcome outcome = tools::PlayReplay(read);
    EXPECT_TRUE(outcome.matched) << outcome.diff;
    EXPECT_EQ(outcome.turnsCompared, static_cast<int>(file.turns.size()));
}

TEST(Replay, AMonkeyRunReplaysFrameByFrame) {
    // The first of a few seeds whose monkey lives a few turns.
    ReplayFile file;
    for (uint64_t seed = 1; seed <= 10 && file.turns.size() < 3; ++seed) file = Record(SimPolicy::Random, seed, 12);
    ASSERT_GE(file.turns.size(), 3u);
    ASSERT_FALSE(file.inputs.empty());
    const tools::ReplayOutcome outcome = tools::PlayReplay(RoundTrip(file));
    EXPECT_TRUE(outcome.matched) << outcome.diff;
    EXPECT_EQ(outcome.result.end, file.end);
}

TEST(Replay, ADifferenceIsReportedWithItsTurnAndField) {
    ReplayFile file = Greedy();
    const int turn = 6;
    auto& hero = file.turns[static_cast<size_t>(turn)].snapshot["hero"];
    hero["hearts"] = hero["hearts"].get<int>() + 5;
    const tools::ReplayOutcome outcome = tools::PlayReplay(file);
    EXPECT_FALSE(outcome.matched);
    EXPECT_EQ(outcome.turnsCompared, turn + 1);
    EXPECT_NE(outcome.diff.find("hero turn 6"), std::string::npos) << outcome.diff;
    EXPECT_NE(outcome.diff.find("hero.hearts"), std::string::npos) << outcome.diff;
}

TEST(Replay, SnapshotDiffNamesTheFirstDifferentCell) {
    const auto a = nlohmann::ordered_json::parse(R"({"level":2,"cells":[{"id":5,"unit":"Player"},{"id":9,"lava":true}]})");
    const auto b = nlohmann::ordered_json::parse(R"({"level":2,"cells":[{"id":5,"unit":"Player"},{"id":9,"unit":"Demon"}]})");
    EXPECT_EQ(tools::SnapshotDiff(a, a), "");
    EXPECT_EQ(tools::SnapshotDiff(a, b), R"(cell 9: recorded {"lava":true}, now {"unit":"Demon"})");
}

// Cut short anywhere or with bytes garbled, a file is read or refused with a reason, and the
// tool answers with one line and status 2 (or plays what it could read).
TEST(Replay, TruncatedAndGarbledFilesAreRefusedCleanly) {
    const ReplayFile file = Record(SimPolicy::Greedy, 3, 4);
    std::ostringstream whole;
    whole << tools::ReplayHeader(file);
    for (const auto& input : file.inputs) whole << tools::ReplayInputLine(input);
    for (const auto& turn : file.turns) whole << tools::ReplayTurnLine(turn);
    whole << tools::ReplayEndLine(file.end, file.frames, file.inputs.size(), file.turns.size());
    const std::string text = whole.str();
    int refused = 0;
    uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    };
    for (int i = 0; i < 300; ++i) {
        std::string damaged = text;
        const bool cut = i % 2 == 0;
        if (cut) {
            damaged.resize(next() % text.size());
        } else {
            for (int k = 0; k < 3; ++k) damaged[next() % damaged.size()] = static_cast<char>(next() % 256);
        }
        std::istringstream in(damaged);
        bool refusedThis = false;
        try {
            tools::ReadReplay(in);
        } catch (const tools::ReplayError& e) {
            ++refused;
            refusedThis = true;
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
        // The end line and its counts make every cut show, wherever it falls.
        if (cut) {
            EXPECT_TRUE(refusedThis) << "cut to " << damaged.size() << " of " << text.size() << " bytes";
        }
    }
    EXPECT_GT(refused, 100);

    tools::ScratchFolder folder("valkyn-replay-test");
    const std::string header = tools::ReplayHeader(file);
    for (const std::string& bad : {std::string(), std::string("valkyn-replay 2\n"), header.substr(0, header.size() / 2),
                                   text.substr(0, text.find("\nT ") + 40), header + "I 5 0 down 1 nan\n",
                                   header + "save ../escape 00\n", header + "end won 10\nI 11 0 key Escape\n"}) {
        const auto path = folder.path() / "bad.replay";
        std::ofstream(path, std::ios::binary) << bad;
        std::ostringstream out, err;
        EXPECT_EQ(tools::RunReplayTool({path.string()}, out, err), 2) << bad;
        const std::string e = err.str();
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
    }
}

// A recording whose process died keeps the lines it wrote whole, and says so in its end line.
TEST(Replay, ACutRecordingIsEndedAsACrashWithWhatItHolds) {
    ReplayFile file;
    file.settings.seed = 5;
    SimInput tap;
    tap.kind = SimInput::Kind::Cell;
    tap.cell = 40;
    const TurnRecord turn{0, 0, nlohmann::ordered_json{{"level", 1}}};
    const std::string written =
        tools::ReplayHeader(file) + tools::ReplayTurnLine(turn) + tools::ReplayInputLine(tap);
    tools::ScratchFolder folder("valkyn-replay-test");
    const auto path = folder.path() / "cut.replay";
    std::ofstream(path, std::ios::binary) << written << "A 0 1 ce";
    EXPECT_THROW(tools::ReadReplay(path), tools::ReplayError);
    tools::EndCutReplay(path);
    const ReplayFile ended = tools::ReadReplay(path);
    EXPECT_EQ(ended.end, "crash");
    EXPECT_EQ(ended.frames, 0);
    EXPECT_EQ(ended.inputs.size(), 1u);
    EXPECT_EQ(ended.turns.size(), 1u);
    EXPECT_EQ(ended.settings.seed, 5u);

    // A file that has its end line is left as it is.
    std::ifstream in(path, std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(in), {}};
    tools::EndCutReplay(path);
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), before);
    EXPECT_THROW(tools::EndCutReplay(folder.path() / "missing.replay"), tools::ReplayError);
}

// The window game's file of a run still being played reads back as one.
TEST(Replay, ARunStillBeingPlayedRoundTrips) {
    ReplayFile file;
    file.settings.seed = 9;
    file.saves.emplace_back("general.valkyn", std::string("\x00\x01\xff", 3));
    const ReplayFile back = RoundTrip(file);
    EXPECT_EQ(back.end, "");
    EXPECT_EQ(back.saves, file.saves);
    EXPECT_EQ(back.settings.seed, 9u);
}

} // namespace
