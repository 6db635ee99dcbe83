// Adds to the run's JSON context what the report's machine line needs and Google Benchmark does
// not record: the compiler and build type of these figures, and the CPU's name.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0)
            if (auto colon = line.find(':'); colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    return "unknown";
}

const bool ADDED = [] {
    benchmark::AddCustomContext("compiler", VALKYN_COMPILER);
    benchmark::AddCustomContext("build_type", VALKYN_BUILD_TYPE);
    benchmark::AddCustomContext("cpu_model", CpuModel());
    return true;
}();

} // namespace
