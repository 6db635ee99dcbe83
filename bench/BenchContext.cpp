// Adds to the run's JSON context what the report's machine line needs and Google Benchmark does
// not record: the compiler and build type of these figures, and the CPU's name.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/report/BenchReport.h"

namespace {

const bool ADDED = [] {
    benchmark::AddCustomContext("compiler", VALKYN_COMPILER);
    benchmark::AddCustomContext("build_type", VALKYN_BUILD_TYPE);
    const std::string model = valkyn::report::CpuModel();
    benchmark::AddCustomContext("cpu_model", model.empty() ? "unknown" : model);
    return true;
}();

} // namespace
