#pragma once
// The game's executable as a child process: spawned with its own environment, waited for with a
// time limit, and a private X server for the window to open on.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace valkyn::test {

// Runs a program with extra environment settings (NAME=value; a bare NAME removes it) and
// returns its exit status, or -1 when it could not run or was killed.
inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out = "") {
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

inline int Wait(pid_t pid, int timeoutSeconds) {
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

inline int RunApp(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out,
           int timeoutSeconds = 120) {
    pid_t pid = Spawn(args, env, out);
    return pid < 0 ? -1 : Wait(pid, timeoutSeconds);
}

// An X server of its own on a display number nobody uses, stopped with the test.
class PrivateXServer {
public:
    // screen: WIDTHxHEIGHTxDEPTH of its one screen.
    explicit PrivateXServer(const std::string& screen = "1280x1024x24") {
        for (int n = 140; n < 240; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n), lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) continue;
            _pid = Spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", screen, "-nolisten", "tcp"}, {}, "/dev/null");
            if (_pid < 0) return;
            for (int i = 0; i < 250; ++i) {
                int status;
                if (waitpid(_pid, &status, WNOHANG) == _pid) {
                    _pid = -1; // lost a race for the number to another server
                    break;
                }
                // The socket may be another test's server that won the race: the lock names its owner.
                if (std::filesystem::exists(socket) && LockOwner(lock) == _pid) {
                    display = ":" + std::to_string(n);
                    return;
                }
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
    // The process id an X server's lock file holds, or -1.
    static pid_t LockOwner(const std::string& lock) {
        std::ifstream in(lock);
        long pid = -1;
        return in >> pid ? static_cast<pid_t>(pid) : -1;
    }

    pid_t _pid = -1;
};

} // namespace valkyn::test
