#pragma once
// The performance report: Google Benchmark's JSON results joined with the goals file (what each
// benchmark measures, its goal and notes), rendered as the Markdown of docs/performance.md.
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace valkyn::report {

// A bad goals file or results file: the message names the file and what is wrong.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Goal {
    enum class Direction { Below, Above };
    Direction direction = Direction::Below;
    double value = 0.0;
    // A time unit (ns, us, µs, ms, s) for a time goal; the counter's own unit label otherwise.
    std::string unit;
    // Empty for a time goal; else the benchmark counter the goal is about.
    std::string counter;
    // "cpu" or "real" to force the timer; empty: wall time for benchmarks measured in real time,
    // the benchmark thread's CPU time otherwise.
    std::string time;
    // Printed after the goal, e.g. "on one core".
    std::string where;
};

struct GoalEntry {
    // An exact benchmark name (without Google Benchmark's run options such as /real_time or
    // /repeats:5) or a pattern with '*' for any characters.
    std::string pattern;
    std::string measures;
    std::optional<Goal> goal;
    std::string note;
    // Counters shown beside the figure, by name.
    std::vector<std::string> shownCounters;
};

// A row of the backend service's load benchmark (bench/server/run): one load on one database with
// one or two server processes, judged on the figures its goals name.
struct ServiceEntry {
    // The result's name, e.g. "sqlite/read".
    std::string name;
    std::string measures;
    std::string note;
    // Every goal names its figure in `counter` (callsPerSecondPerCore, p99_ms, scaling, ...); the
    // row passes when all of them do.
    std::vector<Goal> goals;
};

struct ServiceBook {
    std::string title = "Backend service";
    std::vector<std::string> intro;
    std::vector<ServiceEntry> entries;
    std::vector<std::string> notes;
    const ServiceEntry* Find(const std::string& name) const;
};

struct GoalBook {
    std::string title = "Performance";
    std::vector<std::string> intro;
    std::vector<GoalEntry> entries;
    // Hand-written paragraphs printed after the table.
    std::vector<std::string> notes;
    // The backend service's section, when the goals file has one.
    std::optional<ServiceBook> service;

    static GoalBook Parse(const std::string& text, const std::string& source);
    static GoalBook Read(const std::filesystem::path& file);
    // The exact entry for the name, else the first pattern that matches it.
    const GoalEntry* Find(const std::string& name) const;
};

struct Result {
    // The benchmark's name with the run options taken off.
    std::string name;
    bool realTimeMeasured = false;
    // Seconds per iteration (the median when repetitions ran).
    double realSeconds = 0.0;
    double cpuSeconds = 0.0;
    // The time unit the benchmark asked for: the figure's unit when there is no goal.
    std::string timeUnit = "ns";
    std::map<std::string, double> counters;
    std::string label;
    bool skipped = false;
    std::string error;
    // How many repetitions the median is of (1: a single run).
    int repetitions = 1;
};

struct BenchRun {
    // Google Benchmark's context, plus the values the bench executable adds (compiler, build type,
    // CPU model).
    std::map<std::string, std::string> context;
    std::vector<double> loadAverage;
    int cores = 0;
    double mhz = 0.0;
    // In the order of the run.
    std::vector<Result> results;

    static BenchRun Parse(const std::string& text, const std::string& source);
    static BenchRun Read(const std::filesystem::path& file);
};

// What bench/server/run measured: the machine and run lines, and a result per load.
struct ServiceResult {
    std::string name;
    // Why the load failed (answers outside 2xx, socket errors, lost writes); empty when measured.
    std::string error;
    // callsPerSecond, callsPerSecondPerCore, p50_ms, p99_ms, serverBusy, serverCpuPerCall_us,
    // serverThreadsWaiting, coreOtherWork, coreStolen, databaseCpuPerCall_us, calls, processes,
    // scaling: each when measured.
    std::map<std::string, double> values;
};

struct ServiceRun {
    std::vector<std::string> machine;
    std::vector<ServiceResult> results;

    static ServiceRun Parse(const std::string& text, const std::string& source);
    static ServiceRun Read(const std::filesystem::path& file);
};

struct Row {
    std::string name, measures, goal, figure, ratio, mark;
};

struct ServiceRow {
    std::string name, measures, goal, rate, p50, p99, details, mark;
};

struct ServiceTable {
    std::vector<ServiceRow> rows;
    std::vector<std::string> notMeasured;
    std::vector<std::string> warnings;
};

struct Table {
    std::vector<Row> rows;
    // Goal entries with no result in this run, as a sentence each.
    std::vector<std::string> notMeasured;
    std::vector<std::string> warnings;
};

struct ReportOptions {
    // Extra lines for the machine list: the load at the end, the command line.
    std::vector<std::string> machineExtras;
    // The file names the footer points to.
    std::string goalsFile = "bench/goals.json";
    // The backend service's run, when there was one.
    std::optional<ServiceRun> service;
};

bool Matches(const std::string& pattern, const std::string& name);
// A figure with three significant digits, thousands grouped ("1,250", "12.2", "0.153").
std::string FormatNumber(double value);
// Seconds per unit for "ns", "us", "µs", "ms", "s"; throws ReportError for another unit.
double SecondsPer(const std::string& unit);
// The CPU's name from /proc/cpuinfo, or empty.
std::string CpuModel();

Table BuildTable(const GoalBook& goals, const BenchRun& run);
// The rows in the goals file's order, then results without an entry; no run: every entry is
// listed as not measured.
ServiceTable BuildServiceTable(const ServiceBook& book, const ServiceRun* run);
std::string RenderMarkdown(const GoalBook& goals, const BenchRun& run, const Table& table, const ReportOptions& options);

} // namespace valkyn::report
