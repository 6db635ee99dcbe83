// The game's executable end to end: the real window under a private X server, and frames
// rendered into a PNG with no display at all.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace valkyn::test {
namespace {

namespace fs = std::filesystem;

// Runs a program with extra environment settings (NAME=value; a bare NAME removes it) and
// returns its exit status, or -1 when it could not run or was killed.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out = "") {
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        bool replaced = false;
        for (const std::string& x : env) {
            std::string name = x.substr(0, x.find('='));
            if (kv.rfind(name + "=", 0) == 0) replaced = true;
        }
        if (!replaced) envStore.push_back(kv);
    }
    for (const std::string& x : env)
        if (x.find('=') != std::string::npos) envStore.push_back(x);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int Wait(pid_t pid, int timeoutSeconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

int RunApp(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out,
           int timeoutSeconds = 120) {
    pid_t pid = Spawn(args, env, out);
    return pid < 0 ? -1 : Wait(pid, timeoutSeconds);
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

class AppTest : public ::testing::Test {
protected:
    AppTest() {
        dir = fs::temp_directory_path() /
              ("valkyn-app-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    ~AppTest() override { fs::remove_all(dir); }
    fs::path dir;
    const std::string app = VALKYN_APP;
};

// An X server of its own on a display number nobody uses, stopped with the test.
class PrivateXServer {
public:
    PrivateXServer() {
        for (int n = 140; n < 240; ++n) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            _pid = Spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {}, "/dev/null");
            if (_pid < 0) return;
            for (int i = 0; i < 250; ++i) {
                if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
                    display = ":" + std::to_string(n);
                    return;
                }
                int status;
                if (waitpid(_pid, &status, WNOHANG) == _pid) break; // lost a race for the number
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            Stop();
        }
    }
    ~PrivateXServer() { Stop(); }
    void Stop() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            Wait(_pid, 10);
            _pid = -1;
        }
    }
    std::string display;

private:
    pid_t _pid = -1;
};

TEST_F(AppTest, TheWindowOpensRendersAndClosesUnderAnXServer) {
    PrivateXServer x;
    ASSERT_FALSE(x.display.empty()) << "Xvfb could not be started (scripts/setup installs the Debian package xvfb)";
    // The X, GL and D-Bus client libraries keep allocations until the process ends, which a
    // sanitized build would report as leaks; the game's own drawing code is leak-checked by the
    // in-process rendering tests.
    const std::vector<std::string> env{"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"};
    fs::path log = dir / "window.log";
    int rc = RunApp({app, "--scene", "demo", "--frames", "30"}, env, log.string());
    std::string out = Slurp(log);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("window open"), std::string::npos) << out;
    EXPECT_NE(out.find("window closed after 30 frames"), std::string::npos) << out;

    // The window's own renderer also makes screenshots.
    fs::path shot = dir / "x11.png";
    rc = RunApp({app, "--screenshot", shot.string(), "--frames", "3"}, env, log.string());
    EXPECT_EQ(rc, 0) << Slurp(log);
    EXPECT_TRUE(fs::exists(shot));
}

TEST_F(AppTest, ScreenshotsNeedNoDisplayAtAll) {
    fs::path shot = dir / "demo.png";
    fs::path log = dir / "shot.log";
    int rc = RunApp({app, "--screenshot", shot.string(), "--frames", "5", "--scene", "demo", "--size", "270x480"},
                 {"DISPLAY", "WAYLAND_DISPLAY"}, log.string());
    ASSERT_EQ(rc, 0) << Slurp(log);
    SDL_Surface* s = IMG_Load(shot.c_str());
    ASSERT_NE(s, nullptr) << IMG_GetError();
    EXPECT_EQ(s->w, 270);
    EXPECT_EQ(s->h, 480);
    SDL_FreeSurface(s);
    EXPECT_NE(Slurp(log).find("software, no display"), std::string::npos) << Slurp(log);
}

TEST_F(AppTest, BadScreenshotRequestsFailWithOneLineAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--screenshot", (dir / "no" / "such" / "x.png").string(), "--frames", "1"}, "does not exist"},
        {{"--screenshot", dir.string(), "--frames", "1"}, "is a folder"},
        {{"--screenshot", (dir / "x.png").string(), "--frames", "0"}, "--frames needs"},
        {{"--screenshot", (dir / "x.png").string(), "--scene", "nowhere"}, "unknown scene 'nowhere'"},
        {{"--screenshot"}, "--screenshot needs a value"},
        {{"--size", "12x"}, "--size needs"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{app};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.message);
        fs::path log = dir / "bad.log";
        EXPECT_EQ(RunApp(args, {"DISPLAY", "WAYLAND_DISPLAY"}, log.string()), 2);
        std::string out = Slurp(log);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

} // namespace
} // namespace valkyn::test
