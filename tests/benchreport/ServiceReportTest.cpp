// The backend service's section of the report: bench/server/run's loads as rows beside their goals
// (all of a row's goals must pass), failed loads shown as failures without figures, and the section
// still there, naming what was not measured, when the server benchmark did not run.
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
using valkyn::report::ServiceRun;

// The anonymous namespace keeps this constant and the helpers below local to this source file, so
// the benchmark tests can use the same names without a clash when both are linked together.
const std::filesystem::path FIXTURES = std::filesystem::path(VALKYN_SOURCE_DIR) / "tests" / "benchreport";

// Holds the inputs but no table, since the tests build different ones from them: the service's
// rows, the benchmarks' rows, or a report with the service run left out.
struct ServiceFixture {
    GoalBook goals = GoalBook::Read(FIXTURES / "service-goals.json");
    BenchRun run = BenchRun::Read(FIXTURES / "results.json");
    ServiceRun service = ServiceRun::Read(FIXTURES / "service-results.json");
};

TEST(ServiceReport, EveryLoadGetsARowInTheGoalsOrder) {
    ServiceFixture f;
    // The service section is optional in a goals file, so it is checked before the next line
    // dereferences it.
    ASSERT_TRUE(f.goals.service.has_value());
    const auto table = valkyn::report::BuildServiceTable(*f.goals.service, &f.service);
    struct Expected {
        const char *name, *goal, *rate, *p50, *p99, *details, *mark;
    };
    // The rate column is per core: two servers with 9,500 calls/s in all show 4,750. Their scaling
    // compares the total with the single server's 5,000, which gives 1.90 and passes "≥ 1.8 × one
    // server". A load that the goals file does not list still gets a row, at the end, with dashes
    // for what it lacks.
    const std::vector<Expected> expected = {
        {"`sqlite/read`", "≥ 6,000 calls/s per core; < 10 ms at p99", "7,250", "3.10 ms", "8.20 ms",
         "server CPU 138 µs a call (its core 99 % busy); 217,512 calls, all 2xx", "pass"},
        // Both goals must pass: the latency does, the rate does not.
        {"`sqlite/write`", "≥ 6,000 calls/s per core; < 10 ms at p99", "4,200", "6.50 ms", "9.25 ms",
         // Other work on the server's core is named once it is large enough to move the figure.
         "server CPU 237 µs a call (its core 99 % busy); other work took 12 % of the server's cores; 41.3 server threads waiting "
         "for the core on average; 126,000 calls, all 2xx",
         "**FAIL**"},
        {"`postgresql/1/read`", "—", "5,000", "4.00 ms", "11.0 ms", "PostgreSQL CPU 61.5 µs a call; 150,000 calls, all 2xx", "—"},
        {"`postgresql/2/read`", "≥ 1.8 × one server", "4,750", "4.20 ms", "12.0 ms",
         "2 servers: 9,500 calls/s in all; 1.90 × one server; 285,000 calls, all 2xx", "pass"},
        // A load with errors is a failure, not a figure.
        {"`postgresql/2/write`", "≥ 1.8 × one server", "—", "—", "—", "failed: 12 answers outside 2xx of 90,000", "**FAIL**"},
        {"`redis/read`", "—", "100", "—", "—", "—", "—"},
    };
    // Stops here on a mismatch, as the loop reads both lists at the same index.
    ASSERT_EQ(table.rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& row = table.rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.name, expected[i].name);
        EXPECT_EQ(row.goal, expected[i].goal);
        EXPECT_EQ(row.rate, expected[i].rate);
        EXPECT_EQ(row.p50, expected[i].p50);
        EXPECT_EQ(row.p99, expected[i].p99);
        EXPECT_EQ(row.details, expected[i].details);
        EXPECT_EQ(row.mark, expected[i].mark);
    }
    // Row 2 is `postgresql/1/read`. It is listed without goals, so it has a text and no mark and
    // causes no warning, unlike `redis/read`, which is in the run but not in the goals file.
    EXPECT_EQ(table.rows[2].measures, "one server (no goal of its own)");
    EXPECT_EQ(table.warnings, std::vector<std::string>{"redis/read has no row in the goals file's service section"});
    // The opposite case: a row of the goals file that the run has no result for is left out of the
    // table and listed with its goal.
    ASSERT_EQ(table.notMeasured.size(), 1u);
    EXPECT_EQ(table.notMeasured[0], "`postgresql/1/write`: not in the run (goal < 10 ms at p99)");
}

// The run has a rate but no 'scaling', the figure that the goal asks for. The row must then fail
// and not pass unnoticed, and the gap is told twice: in the row's details and as a warning.
TEST(ServiceReport, AGoalWithoutItsFigureFails) {
    auto goals = GoalBook::Parse(R"({"benchmarks": [], "service": {"rows": [{"name": "a", "goals": [
        {"above": 1.8, "unit": "x", "counter": "scaling"}]}]}})", "g");
    auto run = ServiceRun::Parse(R"({"results": [{"name": "a", "values": {"callsPerSecondPerCore": 10}}]})", "r");
    const auto table = valkyn::report::BuildServiceTable(*goals.service, &run);
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].mark, "**FAIL**");
    EXPECT_EQ(table.rows[0].details, "no figure `scaling`");
    EXPECT_EQ(table.warnings, std::vector<std::string>{"a has no figure 'scaling'"});
}

TEST(ServiceReport, MarkdownHasTheSectionAfterTheBenchmarks) {
    ServiceFixture f;
    const auto table = valkyn::report::BuildTable(f.goals, f.run);
    valkyn::report::ReportOptions options;
    // The table passed to RenderMarkdown holds just the benchmarks; the service's rows are made
    // from this run and the goals book during rendering.
    options.service = f.service;
    const std::string md = valkyn::report::RenderMarkdown(f.goals, f.run, table, options);
    const size_t benchmarks = md.find("## Benchmarks\n"), section = md.find("## Backend service\n");
    // Both positions must be real before they are compared. npos is the largest size_t, so a
    // missing service section would otherwise satisfy the "less than" check below.
    ASSERT_NE(benchmarks, std::string::npos);
    ASSERT_NE(section, std::string::npos) << md;
    EXPECT_LT(benchmarks, section);
    // The benchmarks' notes stay with the benchmarks.
    EXPECT_LT(md.find("A note on the benchmarks."), section);
    // The first part runs across several lines, so it pins the order of heading, introduction and
    // machine lines and the blank lines between them. The last one does the same for the note and
    // the closing "Generated by" line.
    for (const char* part : {"## Backend service\n\nCalls of the fixture server.\n\n- CPU: Test CPU 9000, 4 cores\n- cores: the server on core 1\n\n",
                             "| load | what it measures | goal | calls/s per core | p50 | p99 | details | result |\n",
                             "| `sqlite/read` | the read | ≥ 6,000 calls/s per core; < 10 ms at p99 | 7,250 | 3.10 ms | 8.20 ms | ",
                             "| `postgresql/2/write` | two servers writing | ≥ 1.8 × one server | — | — | — | failed: 12 answers outside 2xx of 90,000 | **FAIL** |\n",
                             "- `postgresql/1/write`: not in the run",
                             "A note on the service that survives regeneration.\n\nGenerated by `scripts/bench`"})
        EXPECT_NE(md.find(part), std::string::npos) << "missing: " << part << "\nin:\n" << md;
}

TEST(ServiceReport, WithoutTheServerRunTheSectionListsWhatWasNotMeasured) {
    ServiceFixture f;
    const auto table = valkyn::report::BuildTable(f.goals, f.run);
    // Empty options carry no service run, yet the goals file has a service section, so the heading
    // is still expected.
    const std::string md = valkyn::report::RenderMarkdown(f.goals, f.run, table, {});
    const size_t section = md.find("## Backend service\n");
    ASSERT_NE(section, std::string::npos);
    // The search starts at section, so a match in the benchmarks' part of the report does not
    // count.
    EXPECT_NE(md.find("`bench/server/run` did not run with these figures.", section), std::string::npos);
    EXPECT_EQ(md.find("| load |"), std::string::npos);
    // These are the six rows of the goals file, each expected as a list item, including
    // `postgresql/1/read`, which has no goal. `redis/read` is known from the run alone, so it is
    // not among them.
    for (const char* name : {"`sqlite/read`", "`sqlite/write`", "`postgresql/1/read`", "`postgresql/2/read`", "`postgresql/2/write`",
                             "`postgresql/1/write`"})
        EXPECT_NE(md.find(std::string("- ") + name, section), std::string::npos) << name;
}

// The error text is searched for part, not compared as a whole, so a message can gain words around
// it without breaking the test.
void ExpectError(const std::string& message, const std::function<void()>& f, const std::string& part) {
    try {
        f();
        ADD_FAILURE() << message << ": no error";
    } catch (const ReportError& e) {
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << message << ": " << e.what();
    }
}

TEST(ServiceReport, BadFilesGiveClearErrors) {
    // The benchmarks list is present and empty in each text, so the error has to come from the
    // service section. The last case is a goal that gives a value and a unit but does not name its
    // figure; a load has several, so the name is required.
    const std::vector<std::pair<std::string, std::string>> goals = {
        {R"({"benchmarks": [], "service": []})", "goals.json: service must be an object"},
        {R"({"benchmarks": [], "service": {}})", "service: 'rows' must be a list"},
        {R"({"benchmarks": [], "service": {"rows": [{"measures": "x"}]}})", "service row 1 has no 'name'"},
        {R"({"benchmarks": [], "service": {"rows": [{"name": "a"}, {"name": "a"}]}})", "service row 2 (a) appears twice"},
        {R"({"benchmarks": [], "service": {"rows": [{"name": "a", "goals": {}}]}})", "'goals' must be a list"},
        {R"({"benchmarks": [], "service": {"rows": [{"name": "a", "goals": [{"below": 1, "unit": "ms"}]}]}})",
         "a goal of the service needs a 'counter'"},
    };
    for (const auto& [text, part] : goals) ExpectError(text, [&] { GoalBook::Parse(text, "goals.json"); }, part);
    // Results are numbered from 1 as well. The second text is valid JSON with the key of a
    // benchmark run, and it is refused as the wrong kind of file. The last result has a name
    // alone: a load must bring either its values or the error that explains why it has none.
    const std::vector<std::pair<std::string, std::string>> runs = {
        {R"({"results": )", "server.json: not valid JSON"},
        {R"({"benchmarks": []})", "not bench/server/run's output"},
        {R"({"results": [{"values": {}}]})", "result 1 has no name"},
        {R"({"results": [{"name": "a", "values": {"p99_ms": "fast"}}]})", "value 'p99_ms' must be a number"},
        {R"({"results": [{"name": "a"}]})", "result 1 (a) has neither values nor an error"},
    };
    for (const auto& [text, part] : runs) ExpectError(text, [&] { ServiceRun::Parse(text, "server.json"); }, part);
}

} // namespace
