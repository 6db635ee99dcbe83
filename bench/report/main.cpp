// valkyn_bench_report: writes docs/performance.md from a benchmark run's JSON and the goals file.
//   valkyn_bench_report --results RUN.json --goals bench/goals.json --out docs/performance.md
//                       [--machine "a line for the machine list"]... [--service SERVER-RUN.json]
// --service adds bench/server/run's results to the goals file's "Backend service" section.
// Warnings (a benchmark without an entry, a missing counter) go to stderr; a bad file is an error
// (exit 1), bad arguments exit 2.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/report/BenchReport.h"

namespace {

int Usage(const char* why) {
    std::fprintf(stderr, "valkyn_bench_report: %s\nusage: valkyn_bench_report --results FILE --goals FILE --out FILE [--machine TEXT]... [--service FILE]\n", why);
    return 2;
}

// Written beside the target and renamed over it, so a failed run never leaves half a report.
void WriteAtomically(const std::filesystem::path& out, const std::string& text) {
    std::filesystem::path tmp = out;
    tmp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) throw valkyn::report::ReportError(tmp.string() + ": cannot be written");
        f << text;
        f.flush();
        if (!f) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            throw valkyn::report::ReportError(tmp.string() + ": cannot be written");
        }
    }
    std::filesystem::rename(tmp, out);
}

} // namespace

int main(int argc, char** argv) {
    std::string results, goals, out, service;
    valkyn::report::ReportOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return Usage(("missing value after " + a).c_str());
        std::string v = argv[++i];
        if (a == "--results") results = v;
        else if (a == "--goals") goals = v;
        else if (a == "--out") out = v;
        else if (a == "--machine") options.machineExtras.push_back(v);
        else if (a == "--service") service = v;
        else return Usage(("unknown argument " + a).c_str());
    }
    if (results.empty() || goals.empty() || out.empty()) return Usage("--results, --goals and --out are needed");
    try {
        auto book = valkyn::report::GoalBook::Read(goals);
        auto run = valkyn::report::BenchRun::Read(results);
        if (!run.context.count("cpu_model"))
            if (std::string model = valkyn::report::CpuModel(); !model.empty()) run.context["cpu_model"] = model;
        options.goalsFile = goals;
        if (!service.empty()) options.service = valkyn::report::ServiceRun::Read(service);
        auto table = valkyn::report::BuildTable(book, run);
        for (const std::string& w : table.warnings) std::fprintf(stderr, "valkyn_bench_report: warning: %s\n", w.c_str());
        if (book.service) {
            const auto serviceTable = valkyn::report::BuildServiceTable(*book.service, options.service ? &*options.service : nullptr);
            for (const std::string& w : serviceTable.warnings)
                std::fprintf(stderr, "valkyn_bench_report: warning: %s\n", w.c_str());
        } else if (options.service) {
            std::fprintf(stderr, "valkyn_bench_report: warning: %s has no service section: the backend's results are left out\n", goals.c_str());
        }
        WriteAtomically(out, valkyn::report::RenderMarkdown(book, run, table, options));
        std::fprintf(stderr, "valkyn_bench_report: %zu benchmarks written to %s\n", table.rows.size(), out.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "valkyn_bench_report: %s\n", e.what());
        return 1;
    }
}
