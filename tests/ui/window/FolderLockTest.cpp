// One game per data folder: a second window on a folder in use says so in its window and
// closes, and the first game plays on with its files untouched.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/AppProcess.h"

namespace valkyn::test {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool WaitFor(const fs::path& log, const std::string& text, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (Slurp(log).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(FolderLock, ASecondGameOnTheSameDataFolderSaysSoAndCloses) {
    PrivateXServer x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb could not be started (scripts/setup installs the Debian package xvfb)";
    const fs::path dir = fs::temp_directory_path() / ("valkyn-lock-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path data = dir / "data";
    fs::create_directories(data);
    // As in the window's smoke test: the X and GL libraries keep allocations until the end.
    const std::vector<std::string> env{"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0",
                                       "SDL_AUDIODRIVER=dummy", "VALKYN_SERVER_URL"};
    const fs::path firstLog = dir / "first.log", secondLog = dir / "second.log";
    const pid_t first = Spawn({VALKYN_APP, "--data", data.string()}, env, firstLog.string());
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitFor(firstLog, "backend: ", 120)) << Slurp(firstLog);
    ASSERT_TRUE(WaitFor(firstLog, "window open", 60)) << Slurp(firstLog);

    const auto started = std::chrono::steady_clock::now();
    const int rc = RunApp({VALKYN_APP, "--data", data.string()}, env, secondLog.string(), 60);
    const auto took = std::chrono::steady_clock::now() - started;
    const std::string second = Slurp(secondLog);
    EXPECT_EQ(rc, 3) << second;
    EXPECT_NE(second.find("window open"), std::string::npos) << second;
    EXPECT_NE(second.find("Valkyn is already running with this data folder"), std::string::npos) << second;
    // It never reached the saves or the server.
    EXPECT_EQ(second.find("backend: "), std::string::npos) << second;
    EXPECT_LT(took, std::chrono::seconds(40));

    // The first plays on, and its device id is the user's alone.
    int status = 0;
    EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0) << "the first game ended";
    struct stat st {};
    const bool made = ::stat((data / "device-id").c_str(), &st) == 0;
    EXPECT_TRUE(made) << Slurp(firstLog);
    if (made) {
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    ::kill(first, SIGTERM);
    EXPECT_EQ(Wait(first, 60), 0) << Slurp(firstLog);

    // Its log is in the data folder (the second game never wrote there).
    const std::string kept = Slurp(data / "valkyn.log");
    EXPECT_NE(kept.find("window open"), std::string::npos) << kept;
    EXPECT_NE(kept.find("window closed after"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("already running"), std::string::npos) << kept;

    // Once it has closed, the folder is free again.
    const int again = RunApp({VALKYN_APP, "--data", data.string(), "--frames", "20"}, env, secondLog.string(), 120);
    EXPECT_EQ(again, 0) << Slurp(secondLog);
    fs::remove_all(dir);
}

} // namespace
} // namespace valkyn::test
