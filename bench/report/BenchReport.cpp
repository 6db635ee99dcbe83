/*
 * Turns the JSON of a Google Benchmark run and of a service load run, judged against a goals file,
 * into one Markdown report. The Parse functions check their input and throw a ReportError that
 * names the source and the entry. BuildTable then pairs results with goal entries and decides pass
 * or fail, and RenderMarkdown lays out that finished table. The service section differs: its table
 * is built during rendering, from the goals and the options. Benchmark times are held in seconds
 * in between and converted to a goal's or result's unit only for the table. BuildTable's warnings
 * stay in the Table for the caller and are not rendered.
 */
#include "bench/report/BenchReport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace valkyn::report {

using nlohmann::json;

namespace {

// Binary mode hands the bytes to the parser unchanged. Only a failure to open the file is reported
// here, while an empty file fails later, in ParseJson.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ReportError(file.string() + ": cannot be read");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Callers only have to handle ReportError: the library's own exception is turned into one here,
// with the source put in front of the parser's message.
json ParseJson(const std::string& text, const std::string& source) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        throw ReportError(source + ": not valid JSON (" + e.what() + ")");
    }
}

// A missing key and a null both give an empty string, so callers test for empty to mean "not
// given". A value of another type throws, so that a mistyped entry is not taken for an absent one.
std::string Text(const json& obj, const char* key, const std::string& where) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    if (!it->is_string()) throw ReportError(where + ": '" + key + "' must be a string");
    return it->get<std::string>();
}

// A single string counts as a list of one, so "intro": "text" and "intro": ["text"] mean the same.
// Missing or null gives an empty list. It also reads lists that are not prose, such as the names
// of the counters to show.
std::vector<std::string> Paragraphs(const json& obj, const char* key, const std::string& where) {
    std::vector<std::string> out;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return out;
    if (it->is_string()) return {it->get<std::string>()};
    if (!it->is_array()) throw ReportError(where + ": '" + key + "' must be a string or a list of strings");
    for (const json& p : *it) {
        if (!p.is_string()) throw ReportError(where + ": '" + key + "' must be a string or a list of strings");
        out.push_back(p.get<std::string>());
    }
    return out;
}

// Reads one goal for either a benchmark or a service row. A goal with a counter is about that
// figure and its unit is only a label. A goal without one is about time, so its unit must be one
// that SecondsPer can convert.
Goal ParseGoal(const json& g, const std::string& where) {
    if (!g.is_object()) throw ReportError(where + ": 'goal' must be an object or null");
    Goal goal;
    const bool below = g.contains("below"), above = g.contains("above");
    // Equal flags mean that both keys are there or neither is, so one comparison refuses both
    // cases.
    if (below == above) throw ReportError(where + ": the goal needs exactly one of 'below' and 'above'");
    const json& v = below ? g["below"] : g["above"];
    if (!v.is_number()) throw ReportError(where + ": the goal's value must be a number");
    goal.direction = below ? Goal::Direction::Below : Goal::Direction::Above;
    goal.value = v.get<double>();
    // BuildTable divides the figure by this value to get the ratio, so zero must not get through.
    if (!(goal.value > 0.0)) throw ReportError(where + ": the goal's value must be above zero");
    goal.unit = Text(g, "unit", where);
    goal.counter = Text(g, "counter", where);
    goal.time = Text(g, "time", where);
    goal.where = Text(g, "where", where);
    if (goal.counter.empty()) {
        if (goal.unit.empty()) throw ReportError(where + ": a time goal needs a 'unit'");
        try {
            // Called only for its exception: an unknown unit is reported here, with the entry's
            // name, and not later while the table is built.
            SecondsPer(goal.unit);
        } catch (const ReportError& e) {
            throw ReportError(where + ": " + e.what());
        }
    }
    // Empty is allowed and leaves the choice of clock to the way the benchmark itself was timed.
    if (!goal.time.empty() && goal.time != "cpu" && goal.time != "real")
        throw ReportError(where + ": 'time' must be \"cpu\" or \"real\"");
    return goal;
}

// Google Benchmark appends its run options to the name; the report keys on the rest.
std::string CleanName(const std::string& full, bool& realTime) {
    // These options carry a value, so they are recognised by their beginning: "iterations:1" or
    // "min_time:3.000".
    static const char* OPTIONS[] = {"min_time:", "min_warmup_time:", "repeats:", "iterations:"};
    std::string out;
    realTime = false;
    size_t start = 0;
    bool first = true;
    // Splits at each slash and joins the parts that are not options.
    // "BM_IdleMainMenuWindow/iterations:1/manual_time" becomes "BM_IdleMainMenuWindow" with
    // realTime set, while "BM_TweenStep/200/1" keeps its arguments and stays unchanged.
    while (start <= full.size()) {
        size_t slash = full.find('/', start);
        std::string part = full.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        bool option = false;
        // The first part is the benchmark's own name and is kept whatever it says.
        if (!first) {
            if (part == "real_time" || part == "manual_time") {
                realTime = true;
                option = true;
            } else if (part == "process_time") {
                // process_time is dropped from the name but leaves realTime alone, since it is
                // about how CPU time is counted.
                option = true;
            }
            for (const char* o : OPTIONS)
                if (part.rfind(o, 0) == 0) option = true;
        }
        if (!option) out += (out.empty() ? "" : "/") + part;
        first = false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

// Numbers that the library writes for its own bookkeeping. BenchRun::Parse takes every other
// number of an entry as a counter, so a field missing from this set would turn up among the
// counters.
bool IsTimingField(const std::string& key) {
    static const std::set<std::string> FIELDS = {"family_index", "per_family_instance_index", "repetitions",
                                                 "repetition_index", "threads", "iterations", "real_time",
                                                 "cpu_time"};
    return FIELDS.count(key) != 0;
}

// Needs at least one value. The vector is taken by copy because it is sorted here. An even count
// gives the mean of the two middle values: 1, 2, 3, 4 gives 2.5.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The context is kept as text whatever its JSON type. Numbers go through FormatNumber and so come
// out rounded and grouped.
std::string ContextText(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number()) return FormatNumber(v.get<double>());
    return v.dump();
}

// The goals file and the library can write plain "us"; only the report shows the micro sign.
std::string UnitLabel(const std::string& unit) { return unit == "us" ? "µs" : unit; }

// A goal as it was written: "4 ms", "0.3 ms", "2,000 cycles/s".
std::string GoalText(const Goal& goal) {
    std::string v = FormatNumber(goal.value);
    // FormatNumber pads to a fixed precision, so 4 arrives as "4.00" and 0.3 as "0.300". Zeros are
    // cut only behind a decimal point, because "2,000" must keep its own.
    if (v.find('.') != std::string::npos) {
        while (v.back() == '0') v.pop_back();
        if (v.back() == '.') v.pop_back();
    }
    std::string s = (goal.direction == Goal::Direction::Below ? "< " : "≥ ") + v;
    if (!goal.unit.empty()) s += " " + UnitLabel(goal.unit);
    if (!goal.where.empty()) s += " " + goal.where;
    return s;
}

// The cell text must not break the table.
std::string Cell(std::string s) {
    // A bare '|' would start a new column and a line break would end the row, so one is escaped
    // and the other becomes a space.
    std::string out;
    for (char c : s) {
        if (c == '|') out += "\\|";
        else if (c == '\n') out += ' ';
        else out += c;
    }
    return out;
}

// Reads the goals file's "service" part. Unlike a benchmark entry, a row may have several goals,
// its name is matched exactly with no '*', and an empty or missing title leaves the book's default
// in place.
ServiceBook ParseService(const json& svc, const std::string& source) {
    const std::string where = source + ": service";
    if (!svc.is_object()) throw ReportError(where + " must be an object");
    ServiceBook book;
    if (std::string title = Text(svc, "title", where); !title.empty()) book.title = title;
    book.intro = Paragraphs(svc, "intro", where);
    book.notes = Paragraphs(svc, "notes", where);
    auto it = svc.find("rows");
    if (it == svc.end() || !it->is_array()) throw ReportError(where + ": 'rows' must be a list");
    std::set<std::string> seen;
    for (size_t i = 0; i < it->size(); ++i) {
        const json& e = (*it)[i];
        std::string at = where + " row " + std::to_string(i + 1);
        if (!e.is_object()) throw ReportError(at + " must be an object");
        ServiceEntry entry;
        entry.name = Text(e, "name", at);
        if (entry.name.empty()) throw ReportError(at + " has no 'name'");
        at += " (" + entry.name + ")";
        // Find returns the first row with a name, so a second one would never be used. It is
        // refused instead.
        if (!seen.insert(entry.name).second) throw ReportError(at + " appears twice");
        entry.measures = Text(e, "measures", at);
        entry.note = Text(e, "note", at);
        if (auto g = e.find("goals"); g != e.end() && !g->is_null()) {
            if (!g->is_array()) throw ReportError(at + ": 'goals' must be a list");
            for (const json& one : *g) {
                Goal goal = ParseGoal(one, at);
                // A service result has no single time to fall back on, only named values, so each
                // goal must say which one it judges.
                if (goal.counter.empty()) throw ReportError(at + ": a goal of the service needs a 'counter' (the figure it is about)");
                entry.goals.push_back(std::move(goal));
            }
        }
        book.entries.push_back(std::move(entry));
    }
    return book;
}

// "7,210" for rates, "3.10 ms" for latencies; a dash where the figure is missing.
std::string FigureOr(const std::map<std::string, double>& values, const char* key, const std::string& unit) {
    auto it = values.find(key);
    if (it == values.end()) return "—";
    return FormatNumber(it->second) + (unit.empty() ? "" : " " + unit);
}

// Rounds first and then cuts the decimals that FormatNumber adds to small numbers: 3 is written
// "3.00" and comes out as "3", while 7210.4 comes out as "7,210".
std::string WholeNumber(double v) {
    std::string s = FormatNumber(std::round(v));
    return s.substr(0, s.find('.'));
}

} // namespace

// The factor that takes a time in this unit to seconds. Multiplying by it gives seconds and
// dividing seconds by it goes back. It also serves as the check for a valid unit, as any other
// spelling throws.
double SecondsPer(const std::string& unit) {
    if (unit == "ns") return 1e-9;
    if (unit == "us" || unit == "µs") return 1e-6;
    if (unit == "ms") return 1e-3;
    if (unit == "s") return 1.0;
    throw ReportError("unknown time unit '" + unit + "' (ns, us, µs, ms or s)");
}

// Shows about three significant digits, enough to compare runs without suggesting more precision.
// From 100 upwards all whole digits are kept: 3.1 gives "3.10", 45.67 gives "45.7" and 7210 gives
// "7,210".
std::string FormatNumber(double value) {
    if (!std::isfinite(value)) return value != value ? "nan" : (value > 0 ? "inf" : "-inf");
    const double a = std::fabs(value);
    // Below 1 the number of decimals grows with the leading zeros: for 0.05 the floor of the
    // logarithm is -2, so four decimals give "0.0500". Nine is the limit. Zero is handled first
    // because it has no logarithm.
    int decimals = 0;
    if (a == 0.0) decimals = 0;
    else if (a < 1.0) decimals = std::min(9, 2 - static_cast<int>(std::floor(std::log10(a))));
    else if (a < 10.0) decimals = 2;
    else if (a < 100.0) decimals = 1;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    // Thousands grouped in the whole part.
    size_t dot = s.find('.');
    size_t end = dot == std::string::npos ? s.size() : dot;
    size_t begin = s[0] == '-' ? 1 : 0;
    // Works from the right, so an insertion does not shift the places still to come: "1234567"
    // gets a comma at 4, then at 1. Starting after a minus sign keeps "-100" from becoming
    // "-,100".
    for (size_t i = end; i > begin + 3; i -= 3) s.insert(i - 3, ",");
    return s;
}

// The whole name must match, not just a part of it, and '*' stands for any run of characters,
// including none.
bool Matches(const std::string& pattern, const std::string& name) {
    // Greedy '*' matching with backtracking to the last star.
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        // The star is first taken as matching nothing. Its place and the current place in the name
        // are kept for a later retry.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            // On a mismatch the last star takes one character more and matching resumes behind it.
            // With "BM_*Save" and "BM_SaveRunSave" the first "Save" leaves text over, so the star
            // grows until it covers "SaveRun".
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up, so whatever is left of the pattern may only be stars.
    return p == pattern.size();
}

// Reads the whole goals file or throws at the first mistake. The order of "benchmarks" matters
// twice: it is the order of the report's rows, and it decides which of several matching '*'
// patterns wins. Unknown keys are ignored.
GoalBook GoalBook::Parse(const std::string& text, const std::string& source) {
    const json doc = ParseJson(text, source);
    if (!doc.is_object()) throw ReportError(source + ": the goals file must be a JSON object");
    GoalBook book;
    if (std::string title = Text(doc, "title", source); !title.empty()) book.title = title;
    book.intro = Paragraphs(doc, "intro", source);
    book.notes = Paragraphs(doc, "notes", source);
    auto it = doc.find("benchmarks");
    if (it == doc.end() || !it->is_array()) throw ReportError(source + ": 'benchmarks' must be a list");
    std::set<std::string> seen;
    for (size_t i = 0; i < it->size(); ++i) {
        const json& e = (*it)[i];
        std::string where = source + ": benchmark entry " + std::to_string(i + 1);
        if (!e.is_object()) throw ReportError(where + " must be an object");
        GoalEntry entry;
        entry.pattern = Text(e, "name", where);
        if (entry.pattern.empty()) throw ReportError(where + " has no 'name'");
        where += " (" + entry.pattern + ")";
        // Only identical patterns are refused. Patterns that overlap are allowed, and Find settles
        // which one applies.
        if (!seen.insert(entry.pattern).second) throw ReportError(where + " appears twice");
        entry.measures = Text(e, "measures", where);
        entry.note = Text(e, "note", where);
        entry.shownCounters = Paragraphs(e, "counters", where);
        // An entry without a goal, or with a null one, is still useful: it describes the benchmark
        // and gives its place in the table, with no verdict.
        if (auto g = e.find("goal"); g != e.end() && !g->is_null()) entry.goal = ParseGoal(*g, where);
        book.entries.push_back(std::move(entry));
    }
    if (auto svc = doc.find("service"); svc != doc.end() && !svc->is_null()) book.service = ParseService(*svc, source);
    return book;
}

GoalBook GoalBook::Read(const std::filesystem::path& file) { return Parse(ReadFile(file), file.string()); }

// An exact name beats any pattern, even one that stands earlier in the file, so a general '*'
// entry can have exceptions. The pointer leads into entries, so it holds only while this book
// lives and its list is not changed.
const GoalEntry* GoalBook::Find(const std::string& name) const {
    for (const GoalEntry& e : entries)
        if (e.pattern == name) return &e;
    // The test for a star skips plain names, which the first loop has already compared.
    for (const GoalEntry& e : entries)
        if (e.pattern.find('*') != std::string::npos && Matches(e.pattern, name)) return &e;
    return nullptr;
}

// Reduces the library's output to one Result per benchmark. Entries are first gathered into groups
// by run name, since repetitions and aggregates come as separate entries, and each group is then
// boiled down to its median figures.
BenchRun BenchRun::Parse(const std::string& text, const std::string& source) {
    const json doc = ParseJson(text, source);
    if (!doc.is_object() || !doc.contains("benchmarks") || !doc["benchmarks"].is_array())
        throw ReportError(source + ": not Google Benchmark's JSON output (no 'benchmarks' list)");
    BenchRun run;
    if (auto ctx = doc.find("context"); ctx != doc.end() && ctx->is_object()) {
        for (auto& [key, value] : ctx->items()) {
            if (key == "load_avg" && value.is_array()) {
                for (const json& l : value)
                    if (l.is_number()) run.loadAverage.push_back(l.get<double>());
            } else if (key == "num_cpus" && value.is_number()) {
                run.cores = value.get<int>();
            } else if (key == "mhz_per_cpu" && value.is_number()) {
                // The figures the report calculates with get typed fields. Other plain values are
                // kept as text under their own key, and remaining lists and objects are dropped.
                run.mhz = value.get<double>();
            } else if (!value.is_array() && !value.is_object()) {
                run.context[key] = ContextText(value);
            }
        }
    }

    // Entries grouped by run: the single run, the repetitions, the aggregates.
    struct Group {
        Result result;
        std::vector<json> iterations;
        // Set when the library wrote its own median entry, which is then used in place of the
        // single repetitions.
        std::optional<json> median;
    };
    std::vector<Group> groups;
    // Holds positions and not pointers, because groups may move its elements as it grows.
    std::map<std::string, size_t> index;
    const json& list = doc["benchmarks"];
    for (size_t i = 0; i < list.size(); ++i) {
        const json& b = list[i];
        const std::string where = source + ": result " + std::to_string(i + 1);
        if (!b.is_object()) throw ReportError(where + " must be an object");
        std::string runName = Text(b, "run_name", where);
        // The run name is the same for all repetitions and aggregates of a benchmark, whereas
        // "name" can carry an ending such as "_median", so it is only the fallback.
        if (runName.empty()) runName = Text(b, "name", where);
        if (runName.empty()) throw ReportError(where + " has no name");
        // For a known name emplace changes nothing and returns the earlier position, so the
        // results stay in the order in which each name first appeared.
        auto [pos, fresh] = index.emplace(runName, groups.size());
        if (fresh) {
            groups.emplace_back();
            Group& g = groups.back();
            g.result.name = CleanName(runName, g.result.realTimeMeasured);
        }
        Group& g = groups[pos->second];
        const bool errored = (b.contains("error_occurred") && b["error_occurred"].is_boolean() && b["error_occurred"].get<bool>()) ||
                             (b.contains("skipped") && b["skipped"].is_boolean() && b["skipped"].get<bool>());
        // An entry with an error is only noted on the group and its figures are not collected.
        // Whether the benchmark counts as skipped is settled after all entries have been read.
        if (errored) {
            g.result.skipped = true;
            g.result.error = Text(b, "error_message", where);
            if (g.result.error.empty()) g.result.error = Text(b, "skip_message", where);
            continue;
        }
        if (Text(b, "run_type", where) == "aggregate") {
            // Other aggregates, such as the mean or the deviation, are left out, since they must
            // not be counted as repetitions.
            if (Text(b, "aggregate_name", where) == "median") g.median = b;
            continue;
        }
        g.iterations.push_back(b);
    }

    for (Group& g : groups) {
        Result& r = g.result;
        if (r.skipped && g.iterations.empty() && !g.median) {
            run.results.push_back(r);
            continue;
        }
        // At least one usable entry exists, so an error from another repetition does not hide the
        // figures.
        r.skipped = false;
        r.error.clear();
        const json& first = g.median ? *g.median : g.iterations.front();
        const std::string where = source + ": " + r.name;
        r.timeUnit = Text(first, "time_unit", where);
        if (r.timeUnit.empty()) r.timeUnit = "ns";
        double perUnit = 0.0;
        try {
            perUnit = SecondsPer(r.timeUnit);
        } catch (const ReportError& e) {
            throw ReportError(where + ": " + e.what());
        }
        r.label = Text(first, "label", where);
        // A missing time throws, because a default of zero would look like a very fast benchmark
        // and pass its goal.
        auto number = [&](const json& b, const char* key) {
            if (!b.contains(key) || !b[key].is_number()) throw ReportError(where + " has no number '" + key + "'");
            return b[key].get<double>();
        };
        // Counters: every other number of the entry.
        std::map<std::string, std::vector<double>> counters;
        std::vector<double> real, cpu;
        // The median entry stands alone when there is one. Mixing it with the repetitions it was
        // made from would count them twice.
        const std::vector<json> used = g.median ? std::vector<json>{*g.median} : g.iterations;
        for (const json& b : used) {
            // Converted before the median is taken: 3.1 with time_unit "ms" becomes 0.0031 s.
            real.push_back(number(b, "real_time") * perUnit);
            cpu.push_back(number(b, "cpu_time") * perUnit);
            // Rates such as items_per_second are ordinary numbers of the entry too, so a goal can
            // name them like any counter.
            for (auto& [key, value] : b.items())
                if (value.is_number() && !IsTimingField(key)) counters[key].push_back(value.get<double>());
        }
        r.realSeconds = Median(real);
        r.cpuSeconds = Median(cpu);
        for (auto& [key, values] : counters) r.counters[key] = Median(values);
        // The median entry says how many repetitions lie behind it, which matters when the output
        // holds no single ones. Otherwise the collected entries are counted.
        r.repetitions = g.median && g.median->contains("repetitions") && (*g.median)["repetitions"].is_number()
                            ? (*g.median)["repetitions"].get<int>()
                            : static_cast<int>(g.iterations.size());
        run.results.push_back(r);
    }
    return run;
}

BenchRun BenchRun::Read(const std::filesystem::path& file) { return Parse(ReadFile(file), file.string()); }

// Makes one row for each result and lists the goal entries that no result matched. A failed goal
// or a missing entry does not stop it: the first shows in the row's mark, the second in the
// warnings.
Table BuildTable(const GoalBook& goals, const BenchRun& run) {
    Table table;
    std::vector<std::pair<size_t, Row>> ordered; // goals-file order, then the run's order
    std::set<const GoalEntry*> used;
    for (const Result& r : run.results) {
        Row row;
        row.name = "`" + r.name + "`";
        const GoalEntry* entry = goals.Find(r.name);
        // One past the last entry, so results without an entry sort behind all the others.
        size_t order = goals.entries.size();
        if (entry) {
            used.insert(entry);
            // Find returns a pointer into goals.entries, so the distance from its start is the
            // entry's place in the file.
            order = static_cast<size_t>(entry - goals.entries.data());
            row.measures = entry->measures.empty() ? "—" : entry->measures;
            if (!entry->note.empty()) row.measures += " (" + entry->note + ")";
        } else {
            row.measures = "—";
            table.warnings.push_back(r.name + " has no entry in the goals file");
        }
        const Goal* goal = entry && entry->goal ? &*entry->goal : nullptr;
        row.goal = goal ? GoalText(*goal) : "—";
        row.ratio = "—";
        row.mark = "—";
        if (r.skipped) {
            // A skipped result gets no verdict but has marked its entry as used, so it is shown
            // here and not repeated under "not measured".
            row.figure = "skipped" + (r.error.empty() ? std::string() : ": " + r.error);
            row.mark = "skipped";
            ordered.emplace_back(order, row);
            continue;
        }
        const std::string median = r.repetitions > 1 ? ", median of " + std::to_string(r.repetitions) : "";
        // Stays empty when the goal's counter is missing. The row then fails without a ratio.
        std::optional<double> figure;
        if (goal && !goal->counter.empty()) {
            auto c = r.counters.find(goal->counter);
            if (c == r.counters.end()) {
                row.figure = "no counter `" + goal->counter + "`";
                row.mark = "**FAIL**";
                table.warnings.push_back(r.name + " reports no counter '" + goal->counter + "'");
            } else {
                figure = c->second;
                row.figure = FormatNumber(c->second) + (goal->unit.empty() ? "" : " " + UnitLabel(goal->unit)) + median;
            }
        } else {
            // The goal's "time" decides first. Without it, wall time is used for a benchmark that
            // ran with real or manual time, and CPU time for the others.
            const bool real = goal && !goal->time.empty() ? goal->time == "real" : r.realTimeMeasured;
            const double seconds = real ? r.realSeconds : r.cpuSeconds;
            // With a goal the figure is shown in the goal's unit, so the two can be compared by
            // eye even if the benchmark reports in another.
            const std::string unit = goal ? goal->unit : r.timeUnit;
            figure = seconds / SecondsPer(unit);
            row.figure = FormatNumber(*figure) + " " + UnitLabel(unit) + (real ? " wall" : " CPU") + median;
            // The other clock beside it when the two differ much (waiting, or other threads' work).
            const double other = real ? r.cpuSeconds : r.realSeconds;
            // The limit is a quarter of the main figure: 10 ms wall with 7 ms CPU differ by 3,
            // more than 2.5, so both are shown. With 8 ms CPU only the first is.
            if (seconds > 0 && std::fabs(other - seconds) > 0.25 * seconds)
                row.figure += " (" + FormatNumber(other / SecondsPer(unit)) + (real ? " CPU" : " wall") + ")";
        }
        if (entry)
            for (const std::string& name : entry->shownCounters) {
                auto c = r.counters.find(name);
                std::string value = "missing";
                if (c != r.counters.end()) {
                    // Counts stay whole numbers.
                    value = FormatNumber(c->second);
                    // FormatNumber would write a count of 42 as "42.0". A counter with a fraction
                    // keeps its decimals.
                    if (c->second == std::floor(c->second) && std::fabs(c->second) < 1e15) value = value.substr(0, value.find('.'));
                }
                row.figure += "; " + name + " " + value;
            }
        if (!r.label.empty()) row.figure += "; " + r.label;
        if (goal && figure) {
            // How to read the ratio depends on the goal: under 1 is good for "below", 1 or more is
            // good for "above". A figure of 3.1 ms against a goal of 4 ms gives 0.775.
            const double ratio = *figure / goal->value;
            row.ratio = FormatNumber(ratio);
            // Reaching the value exactly fails a "below" goal and passes an "above" goal, as the
            // signs in GoalText say. The unrounded figure is compared, so 3.999 shows as "4.00"
            // and still passes "< 4".
            const bool pass = goal->direction == Goal::Direction::Below ? *figure < goal->value : *figure >= goal->value;
            row.mark = pass ? "pass" : "**FAIL**";
        }
        ordered.emplace_back(order, row);
    }
    // Several results can match one pattern and share its place. The stable sort keeps them in the
    // order of the run.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, row] : ordered) table.rows.push_back(std::move(row));
    // Entries no result used are listed, so a benchmark that was renamed or left out of the run
    // does not vanish unnoticed.
    for (const GoalEntry& e : goals.entries) {
        if (used.count(&e)) continue;
        std::string s = "`" + e.pattern + "`";
        if (!e.measures.empty()) s += ": " + e.measures;
        if (e.goal) s += " (goal " + GoalText(*e.goal) + ")";
        table.notMeasured.push_back(s);
    }
    return table;
}

const ServiceEntry* ServiceBook::Find(const std::string& name) const {
    for (const ServiceEntry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

// Reads the load runner's results. Each one must bring values or an error, and it may bring both,
// in which case BuildServiceTable goes by the error.
ServiceRun ServiceRun::Parse(const std::string& text, const std::string& source) {
    const json doc = ParseJson(text, source);
    if (!doc.is_object() || !doc.contains("results") || !doc["results"].is_array())
        throw ReportError(source + ": not bench/server/run's output (no 'results' list)");
    ServiceRun run;
    run.machine = Paragraphs(doc, "machine", source);
    const json& list = doc["results"];
    for (size_t i = 0; i < list.size(); ++i) {
        const json& r = list[i];
        std::string where = source + ": result " + std::to_string(i + 1);
        if (!r.is_object()) throw ReportError(where + " must be an object");
        ServiceResult result;
        result.name = Text(r, "name", where);
        if (result.name.empty()) throw ReportError(where + " has no name");
        where += " (" + result.name + ")";
        result.error = Text(r, "error", where);
        if (auto v = r.find("values"); v != r.end() && !v->is_null()) {
            if (!v->is_object()) throw ReportError(where + ": 'values' must be an object");
            for (auto& [key, value] : v->items()) {
                // A null value is treated as not measured and left out, so the table shows a dash
                // or leaves that detail away.
                if (value.is_null()) continue;
                if (!value.is_number()) throw ReportError(where + ": value '" + key + "' must be a number");
                result.values[key] = value.get<double>();
            }
        }
        // A result with neither would give a row of dashes that looks like a quiet success.
        if (result.error.empty() && result.values.empty()) throw ReportError(where + " has neither values nor an error");
        run.results.push_back(std::move(result));
    }
    return run;
}

ServiceRun ServiceRun::Read(const std::filesystem::path& file) { return Parse(ReadFile(file), file.string()); }

// The counterpart of BuildTable for loads, with fixed columns for rate and latencies and the rest
// gathered as details. A null run is allowed: there are no rows then, and each entry of the book
// is listed as not measured.
ServiceTable BuildServiceTable(const ServiceBook& book, const ServiceRun* run) {
    ServiceTable table;
    std::vector<std::pair<size_t, ServiceRow>> ordered;
    std::set<const ServiceEntry*> used;
    for (const ServiceResult& r : run ? run->results : std::vector<ServiceResult>{}) {
        ServiceRow row;
        row.name = "`" + r.name + "`";
        const ServiceEntry* entry = book.Find(r.name);
        size_t order = book.entries.size();
        if (entry) {
            used.insert(entry);
            order = static_cast<size_t>(entry - book.entries.data());
            row.measures = entry->measures.empty() ? "—" : entry->measures;
            if (!entry->note.empty()) row.measures += " (" + entry->note + ")";
        } else {
            row.measures = "—";
            table.warnings.push_back(r.name + " has no row in the goals file's service section");
        }
        std::string goals;
        if (entry)
            for (const Goal& g : entry->goals) goals += (goals.empty() ? "" : "; ") + GoalText(g);
        row.goal = goals.empty() ? "—" : goals;
        if (!r.error.empty()) {
            // A load with errors has no figure: its rate would count failures as calls.
            row.rate = row.p50 = row.p99 = "—";
            row.details = "failed: " + r.error;
            // A load with an error fails even when it has no goal, and its goals are not looked
            // at.
            row.mark = "**FAIL**";
            ordered.emplace_back(order, row);
            continue;
        }
        const auto& v = r.values;
        // The keys are the names used in the load runner's output, and a goal's counter uses the
        // same names. A missing figure shows as a dash and fails the row only if a goal asks for
        // it.
        row.rate = FigureOr(v, "callsPerSecondPerCore", "");
        row.p50 = FigureOr(v, "p50_ms", "ms");
        row.p99 = FigureOr(v, "p99_ms", "ms");
        std::vector<std::string> details;
        // Each detail is optional. Checking here first matters because v.at throws on a missing
        // key.
        auto has = [&](const char* key) { return v.count(key) != 0; };
        if (has("processes") && v.at("processes") > 1 && has("callsPerSecond"))
            details.push_back(WholeNumber(v.at("processes")) + " servers: " + FormatNumber(v.at("callsPerSecond")) + " calls/s in all");
        if (has("scaling")) details.push_back(FormatNumber(v.at("scaling")) + " × one server");
        if (has("serverCpuPerCall_us")) {
            std::string cpu = "server CPU " + FormatNumber(v.at("serverCpuPerCall_us")) + " µs a call";
            const bool several = has("processes") && v.at("processes") > 1;
            // serverBusy is a share of 1, so 0.97 is shown as 97 %. The wording changes when
            // several servers ran, each with its own core.
            if (has("serverBusy")) cpu += std::string(several ? " (each core " : " (its core ") + WholeNumber(100.0 * v.at("serverBusy")) + " % busy)";
            details.push_back(cpu);
        }
        // Only when it is large enough to move the figure: the machine is shared.
        if (has("coreOtherWork") && v.at("coreOtherWork") >= 0.05)
            details.push_back("other work took " + WholeNumber(100.0 * v.at("coreOtherWork")) + " % of the server's cores");
        if (has("coreStolen") && v.at("coreStolen") >= 0.05)
            details.push_back("the host took " + WholeNumber(100.0 * v.at("coreStolen")) + " % of them");
        if (has("serverThreadsWaiting"))
            details.push_back(FormatNumber(v.at("serverThreadsWaiting")) + " server threads waiting for " + (has("processes") && v.at("processes") > 1 ? "each core" : "the core") + " on average");
        if (has("idleConnections"))
            details.push_back(WholeNumber(v.at("idleConnections")) + " idle keep-alive connections held beside the load");
        if (has("serverRss_mb")) details.push_back("server memory " + FormatNumber(v.at("serverRss_mb")) + " MB");
        if (has("databaseCpuPerCall_us"))
            details.push_back("PostgreSQL CPU " + FormatNumber(v.at("databaseCpuPerCall_us")) + " µs a call");
        // Results with an error have left the loop above, which is what the words "all 2xx" rest
        // on.
        if (has("calls")) details.push_back(WholeNumber(v.at("calls")) + " calls, all 2xx");
        row.mark = "—";
        // All goals of the row must hold for a pass. A row without an entry or without goals keeps
        // the dash.
        if (entry && !entry->goals.empty()) {
            bool pass = true;
            for (const Goal& g : entry->goals) {
                auto it = v.find(g.counter);
                if (it == v.end()) {
                    // A missing figure counts as a failure, and the loop goes on so that every
                    // missing one is named.
                    pass = false;
                    details.push_back("no figure `" + g.counter + "`");
                    table.warnings.push_back(r.name + " has no figure '" + g.counter + "'");
                    continue;
                }
                pass = pass && (g.direction == Goal::Direction::Below ? it->second < g.value : it->second >= g.value);
            }
            row.mark = pass ? "pass" : "**FAIL**";
        }
        // Joined only now, because the goal check above may still have added details.
        for (const std::string& d : details) row.details += (row.details.empty() ? "" : "; ") + d;
        if (row.details.empty()) row.details = "—";
        ordered.emplace_back(order, row);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, row] : ordered) table.rows.push_back(std::move(row));
    for (const ServiceEntry& e : book.entries) {
        if (used.count(&e)) continue;
        std::string s = "`" + e.name + "`";
        if (!e.measures.empty()) s += ": " + e.measures;
        std::string goals;
        for (const Goal& g : e.goals) goals += (goals.empty() ? "" : "; ") + GoalText(g);
        if (!goals.empty()) s += " (goal " + goals + ")";
        table.notMeasured.push_back(s);
    }
    return table;
}

namespace {

// Writes the service section. Without a run it says so and still lists the loads with their goals,
// so the report shows what was left out.
void RenderService(std::ostringstream& md, const ServiceBook& book, const std::optional<ServiceRun>& run) {
    const ServiceTable table = BuildServiceTable(book, run ? &*run : nullptr);
    md << "## " << book.title << "\n\n";
    // Paragraphs go out as written, so the goals file can use Markdown in them. Only table cells
    // pass through Cell.
    for (const std::string& p : book.intro) md << p << "\n\n";
    if (!run) {
        md << "`bench/server/run` did not run with these figures.\n\n";
    } else {
        for (const std::string& m : run->machine) md << "- " << m << "\n";
        if (!run->machine.empty()) md << "\n";
    }
    if (!table.rows.empty()) {
        md << "| load | what it measures | goal | calls/s per core | p50 | p99 | details | result |\n";
        md << "|---|---|---|---|---|---|---|---|\n";
        for (const ServiceRow& r : table.rows)
            md << "| " << Cell(r.name) << " | " << Cell(r.measures) << " | " << Cell(r.goal) << " | " << Cell(r.rate) << " | "
               << Cell(r.p50) << " | " << Cell(r.p99) << " | " << Cell(r.details) << " | " << Cell(r.mark) << " |\n";
        md << "\n";
    }
    if (!table.notMeasured.empty()) {
        md << "Not measured in this run:\n\n";
        for (const std::string& s : table.notMeasured) md << "- " << s << "\n";
        md << "\n";
    }
    for (const std::string& p : book.notes) md << p << "\n\n";
}

} // namespace

// The table must come from BuildTable with the same goals and run: here goals gives only the texts
// and run only the machine's details, and nothing is judged again.
std::string RenderMarkdown(const GoalBook& goals, const BenchRun& run, const Table& table, const ReportOptions& options) {
    std::ostringstream md;
    // A missing context key gives an empty string. The callers then leave that part out or write
    // "unknown".
    auto ctx = [&](const char* key) {
        auto it = run.context.find(key);
        return it == run.context.end() ? std::string() : it->second;
    };
    md << "# " << goals.title << "\n\n";
    for (const std::string& p : goals.intro) md << p << "\n\n";

    md << "## Machine\n\n";
    // A core count of zero means that the run did not report one. The processor's model, if the
    // context has it, is put in front.
    std::string cores = run.cores ? std::to_string(run.cores) + " cores" : "cores unknown";
    if (run.mhz > 0) cores += " at " + FormatNumber(run.mhz) + " MHz";
    if (std::string model = ctx("cpu_model"); !model.empty()) cores = model + ", " + cores;
    md << "- CPU: " << cores << "\n";
    if (!run.loadAverage.empty()) {
        std::string load;
        for (double l : run.loadAverage) {
            char buf[32];
            // Two fixed decimals, as load averages are usually shown, where FormatNumber would
            // vary them with the size.
            std::snprintf(buf, sizeof buf, "%.2f", l);
            load += (load.empty() ? "" : ", ") + std::string(buf);
        }
        // The remark about a loaded machine appears when the one-minute average is above half the
        // cores: with 8 cores, from just over 4. It needs a known core count.
        md << "- load average (1, 5, 15 min) when the run began: " << load
           << (run.cores && run.loadAverage[0] > run.cores / 2.0 ? " (a loaded machine: other work shares the cores)" : "")
           << "\n";
    }
    std::string compiler = ctx("compiler");
    md << "- compiler: " << (compiler.empty() ? "unknown" : compiler) << "; build type: "
       << (ctx("build_type").empty() ? "unknown" : ctx("build_type"));
    if (std::string lib = ctx("library_build_type"); !lib.empty()) md << "; Google Benchmark library built as: " << lib;
    md << "\n";
    if (std::string date = ctx("date"); !date.empty()) md << "- date: " << date << "\n";
    for (const std::string& extra : options.machineExtras) md << "- " << extra << "\n";
    md << "\n";

    md << "## Benchmarks\n\n";
    md << "| benchmark | what it measures | goal | figure | figure / goal | result |\n";
    md << "|---|---|---|---|---|---|\n";
    for (const Row& r : table.rows)
        md << "| " << Cell(r.name) << " | " << Cell(r.measures) << " | " << Cell(r.goal) << " | " << Cell(r.figure) << " | "
           << Cell(r.ratio) << " | " << Cell(r.mark) << " |\n";
    md << "\n";
    if (!table.notMeasured.empty()) {
        md << "Not measured in this run:\n\n";
        for (const std::string& s : table.notMeasured) md << "- " << s << "\n";
        md << "\n";
    }
    for (const std::string& p : goals.notes) md << p << "\n\n";
    // The closing line names the files to edit, so it differs when the goals file also describes
    // the service.
    if (goals.service) {
        RenderService(md, *goals.service, options.service);
        md << "Generated by `scripts/bench` from the runs' JSON (the benchmarks' and `bench/server/run`'s) and `"
           << options.goalsFile << "` (descriptions, goals and these notes): edit those, not this file.\n";
    } else {
        md << "Generated by `scripts/bench` from the run's JSON and `" << options.goalsFile
           << "` (descriptions, goals and these notes): edit those, not this file.\n";
    }
    return md.str();
}

// Gives the text after the colon of the first "model name" line in /proc/cpuinfo. It is empty
// where the file cannot be read or has no such line, as on some processors that are not x86.
std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0)
            if (auto colon = line.find(':'); colon != std::string::npos) {
                const auto start = line.find_first_not_of(' ', colon + 1);
                return start == std::string::npos ? std::string{} : line.substr(start);
            }
    return {};
}

} // namespace valkyn::report
