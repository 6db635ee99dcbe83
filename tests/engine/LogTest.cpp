// The log: a line is always one line (control bytes escaped), and the file keeps every line,
// even with the output switched off, beside the last run's.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "tests/support/TempFolder.h"

namespace {

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LogLines, ControlBytesAreEscapedAndTheFileKeepsEveryLine) {
    valkyn::test::TempFolder dir("valkyn-log");
    std::vector<std::string> seen;
    engine::Log::SetSink([&seen](engine::LogLevel, std::string_view line) { seen.emplace_back(line); });
    const auto file = dir.path() / "valkyn.log";
    std::ofstream(file) << "the last run\n";
    ASSERT_TRUE(engine::Log::SetFile(file));
    engine::Log::Warning("The server said: \x1b[31mred\x1b[0m\nforged line\r\x7f");
    engine::Log::SetEnabled(false);
    engine::Log::Info("kept while switched off");
    engine::Log::SetEnabled(true);
    engine::Log::SetFile({});
    engine::Log::SetSink(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "The server said: \\x1b[31mred\\x1b[0m\\nforged line\\x0d\\x7f");
    EXPECT_EQ(Slurp(file), "[warning] " + seen[0] + "\n[info] kept while switched off\n");
    EXPECT_EQ(Slurp(file.string() + ".1"), "the last run\n");
}

} // namespace
