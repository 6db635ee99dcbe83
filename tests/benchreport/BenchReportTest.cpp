// The performance report's generator on a small run: the rows, their figures in the goal's unit,
// ratios and marks, the rows without a goal or without an entry, and clear errors for bad files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/report/BenchReport.h"

namespace {

using valkyn::report::BenchRun;
using valkyn::report::GoalBook;
using valkyn::report::ReportError;

// The path starts from VALKYN_SOURCE_DIR, which the build has to define, so the tests look for
// their JSON files under that root and not beside the test binary.
const std::filesystem::path FIXTURES = std::filesystem::path(VALKYN_SOURCE_DIR) / "tests" / "benchreport";

// Reads both files and builds the table from them. Members are initialised in the order they are
// declared, and the table's initialiser uses goals and run, so table must stay below both. Each
// test makes its own Fixture, so no test sees another's changes.
struct Fixture {
    GoalBook goals = GoalBook::Read(FIXTURES / "goals.json");
    BenchRun run = BenchRun::Read(FIXTURES / "results.json");
    valkyn::report::Table table = valkyn::report::BuildTable(goals, run);
};

TEST(BenchReport, EveryResultGetsARowInTheGoalsOrder) {
    Fixture f;
    struct Expected {
        const char *name, *goal, *figure, *ratio, *mark;
    };
    // The ratio is the figure over the goal, and the goal's direction decides what it means: 1.50
    // µs against "< 2 µs" gives 0.750 and passes, while 1,500 cycles/s against "≥ 2,000 cycles/s"
    // gives the same 0.750 and fails. A missing counter fails, a skipped benchmark does not, and a
    // result that has no entry comes last.
    const std::vector<Expected> expected = {
        {"`BM_Fast`", "< 2 µs", "1.50 µs CPU", "0.750", "pass"},
        {"`BM_Slow/8`", "< 2 ms on one core", "3.50 ms CPU; a|b", "1.75", "**FAIL**"},
        // Measured in real time: the wall figure, and the CPU beside it as they differ.
        {"`BM_Art/110`", "< 300 ms", "150 ms wall (90.0 CPU)", "0.500", "pass"},
        // The median of the repetitions, not the mean, converted to the goal's unit; the counters
        // the entry shows.
        {"`BM_Rep`", "< 0.05 ms", "0.0400 ms CPU, median of 3; monsters 26; frames missing", "0.800", "pass"},
        {"`BM_Throughput/greedy`", "≥ 2,000 cycles/s", "2,500 cycles/s", "1.25", "pass"},
        {"`BM_Throughput/random`", "≥ 2,000 cycles/s", "1,500 cycles/s", "0.750", "**FAIL**"},
        {"`BM_NoCounter`", "≥ 10 runs/s", "no counter `runsPerSecond`", "—", "**FAIL**"},
        {"`BM_Window`", "< 4 ms", "skipped: no display (run under xvfb-run or a desktop)", "—", "skipped"},
        {"`BM_Baseline`", "—", "0.200 ms CPU (0.300 wall)", "—", "—"},
        {"`BM_Unlisted`", "—", "12.0 µs CPU", "—", "—"},
    };
    // Has to stop the test on a mismatch, because the loop indexes the rows by the positions of
    // expected.
    ASSERT_EQ(f.table.rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& row = f.table.rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.name, expected[i].name);
        EXPECT_EQ(row.goal, expected[i].goal);
        EXPECT_EQ(row.figure, expected[i].figure);
        EXPECT_EQ(row.ratio, expected[i].ratio);
        EXPECT_EQ(row.mark, expected[i].mark);
    }
    // Fixed positions, counted from 0: row 8 is `BM_Baseline`, which has an entry but no goal, and
    // row 9 is `BM_Unlisted`, which has no entry to take a text from. A row added earlier in the
    // fixture shifts both.
    EXPECT_EQ(f.table.rows[8].measures, "no goal, only a figure (for comparison)");
    EXPECT_EQ(f.table.rows[9].measures, "—");
}

// The whole list of warnings is compared, so an extra one fails too. `BM_Unlisted` is warned of
// first although its row is the table's last.
TEST(BenchReport, WarnsOfMissingEntriesAndCountersAndListsGoalsNotRun) {
    Fixture f;
    // In the run's order.
    EXPECT_EQ(f.table.warnings, (std::vector<std::string>{"BM_Unlisted has no entry in the goals file",
                                                          "BM_NoCounter reports no counter 'runsPerSecond'"}));
    // The benchmark that did not run is kept out of the rows and listed here with its goal; the
    // size must hold before element 0 is read.
    ASSERT_EQ(f.table.notMeasured.size(), 1u);
    EXPECT_EQ(f.table.notMeasured[0], "`BM_NotRun`: lands later (goal ≥ 5 x)");
}

TEST(BenchReport, MarkdownHasTheMachineTheTableAndTheNotes) {
    Fixture f;
    valkyn::report::ReportOptions options;
    options.machineExtras = {"load average when the run ended: 5, 4, 3"};
    const std::string md = valkyn::report::RenderMarkdown(f.goals, f.run, f.table, options);
    // Each part is searched for on its own, so this checks the wording but not the order of the
    // parts. Parts that end in a line break also pin the end of their line.
    for (const char* part : {"# Speed\n\nFigures of the fixture run.\n",
                             "- CPU: Test CPU 9000, 4 cores at 3,000 MHz\n",
                             "when the run began: 3.50, 2.25, 1.00 (a loaded machine",
                             "- compiler: GNU 12.2.0; build type: Release; Google Benchmark library built as: release\n",
                             "- date: 2026-01-02T03:04:05+00:00\n",
                             "- load average when the run ended: 5, 4, 3\n",
                             "| benchmark | what it measures | goal | figure | figure / goal | result |\n",
                             // A pipe in a cell must not split it.
                             "| `BM_Slow/8` | a slow pass | < 2 ms on one core | 3.50 ms CPU; a\\|b | 1.75 | **FAIL** |\n",
                             "- `BM_NotRun`: lands later",
                             "A hand-written note that survives regeneration.\n"})
        EXPECT_NE(md.find(part), std::string::npos) << "missing: " << part << "\nin:\n" << md;
    // Every row of the table is a line of the report.
    size_t lines = 0;
    // A table row is recognised by a line starting with a pipe and a backticked name, which the
    // heading line lacks. Searching on from at + 1 moves past the match just counted; from at it
    // would find the same one for ever.
    for (size_t at = md.find("\n| `"); at != std::string::npos; at = md.find("\n| `", at + 1)) ++lines;
    EXPECT_EQ(lines, f.table.rows.size());
}

TEST(BenchReport, ConvertsUnitsAndFormatsFigures) {
    EXPECT_DOUBLE_EQ(valkyn::report::SecondsPer("ns"), 1e-9);
    EXPECT_DOUBLE_EQ(valkyn::report::SecondsPer("us"), 1e-6);
    EXPECT_DOUBLE_EQ(valkyn::report::SecondsPer("µs"), 1e-6);
    EXPECT_DOUBLE_EQ(valkyn::report::SecondsPer("ms"), 1e-3);
    EXPECT_DOUBLE_EQ(valkyn::report::SecondsPer("s"), 1.0);
    EXPECT_THROW(valkyn::report::SecondsPer("min"), ReportError);
    // Below 1,000 the figures keep three significant digits, so 12.345 becomes "12.3" and 0.5 is
    // padded to "0.500". From 1,000 up they are whole numbers with commas, and a minus sign stays
    // in front. Zero is plain "0".
    const std::vector<std::pair<double, const char*>> cases = {
        {0.0, "0"},       {0.000123456, "0.000123"}, {0.5, "0.500"},       {1.0, "1.00"},
        {12.345, "12.3"}, {999.4, "999"},            {1234.0, "1,234"},    {1234567.0, "1,234,567"},
        {-2500.0, "-2,500"}};
    for (auto [value, text] : cases) EXPECT_EQ(valkyn::report::FormatNumber(value), text) << value;
}

TEST(BenchReport, MatchesNamesAndPatterns) {
    using valkyn::report::Matches;
    EXPECT_TRUE(Matches("BM_A", "BM_A"));
    // Without a star the whole name has to match; being the start of a longer name is not enough.
    EXPECT_FALSE(Matches("BM_A", "BM_AB"));
    EXPECT_TRUE(Matches("BM_Save/sync:*", "BM_Save/sync:1"));
    EXPECT_TRUE(Matches("*Hardware", "BM_DrawDemoHardware"));
    // Two stars in one pattern: they take "Tween" and "200", and the literal "/1" must still end
    // the name, which is why "/0" fails below.
    EXPECT_TRUE(Matches("BM_*/*/1", "BM_Tween/200/1"));
    EXPECT_FALSE(Matches("BM_*/*/1", "BM_Tween/200/0"));
    // The exact entry wins over a pattern listed before it.
    auto book = GoalBook::Parse(R"({"benchmarks": [{"name": "BM_*", "measures": "any"}, {"name": "BM_X", "measures": "x"}]})", "g");
    ASSERT_NE(book.Find("BM_X"), nullptr);
    EXPECT_EQ(book.Find("BM_X")->measures, "x");
    // No entry is called `BM_Y`, so the lookup falls back to the pattern `BM_*`. A name that
    // neither an entry nor a pattern covers gives a null pointer, so callers have to check.
    EXPECT_EQ(book.Find("BM_Y")->measures, "any");
    EXPECT_EQ(book.Find("Other"), nullptr);
}

// Runs f and passes if it throws a ReportError whose text contains part; message is just the label
// in the test's output. An exception of another type is not caught here and fails the test through
// the framework.
void ExpectError(const std::string& message, const std::function<void()>& f, const std::string& part) {
    try {
        f();
        ADD_FAILURE() << message << ": no error";
    } catch (const ReportError& e) {
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << message << ": " << e.what();
    }
}

// Parse takes the text itself and a name that its errors begin with, so no file called run.json is
// needed. Read is given a path and names that file in its error.
TEST(BenchReport, BadFilesGiveClearErrors) {
    ExpectError("truncated results", [] { BenchRun::Parse(R"({"benchmarks": [{"name": )", "run.json"); },
                "run.json: not valid JSON");
    ExpectError("not a benchmark run", [] { BenchRun::Parse(R"({"results": []})", "run.json"); },
                "run.json: not Google Benchmark's JSON output");
    ExpectError("a result without its time",
                [] { BenchRun::Parse(R"({"benchmarks": [{"name": "BM_A", "time_unit": "ns", "cpu_time": 1}]})", "run.json"); },
                "BM_A has no number 'real_time'");
    ExpectError("a missing file", [] { BenchRun::Read(FIXTURES / "no-such-run.json"); }, "no-such-run.json: cannot be read");
    // Each text breaks one rule of the goals file, paired with the part of the error that tells
    // it. Entries are numbered from 1 in the messages, so the second "A" is reported as entry 2.
    const std::vector<std::pair<std::string, std::string>> goals = {
        {R"({"benchmarks": [)", "goals.json: not valid JSON"},
        {R"({"benchmarks": {}})", "'benchmarks' must be a list"},
        {R"({"benchmarks": [{"measures": "x"}]})", "benchmark entry 1 has no 'name'"},
        {R"({"benchmarks": [{"name": "A"}, {"name": "A"}]})", "benchmark entry 2 (A) appears twice"},
        {R"({"benchmarks": [{"name": "A", "goal": {"below": 1, "above": 2, "unit": "ms"}}]})", "exactly one of 'below' and 'above'"},
        {R"({"benchmarks": [{"name": "A", "goal": {"below": 1, "unit": "minutes"}}]})", "unknown time unit 'minutes'"},
        {R"({"benchmarks": [{"name": "A", "goal": {"below": 1}}]})", "a time goal needs a 'unit'"},
        {R"({"benchmarks": [{"name": "A", "goal": {"below": "fast", "unit": "ms"}}]})", "the goal's value must be a number"},
        {R"({"benchmarks": [{"name": "A", "goal": {"below": 1, "unit": "ms", "time": "wall"}}]})", "'time' must be"},
    };
    // The lambda captures the loop's structured bindings by reference, which needs C++20.
    // ExpectError calls it before the iteration ends, so the references stay valid.
    for (const auto& [text, part] : goals) ExpectError(text, [&] { GoalBook::Parse(text, "goals.json"); }, part);
}

} // namespace
