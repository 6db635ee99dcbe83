#pragma once
// The real valkyn-server as a child process: started on a free loopback port, its JSON log kept
// in files for failure messages, stopped gently or with kill -9 and started again on the same
// data folder and database.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/support/AppProcess.h"
#include "tests/support/TempFolder.h"

namespace valkyn::test {

struct ServerOptions {
    std::filesystem::path data;     // the data folder (--data)
    std::string database;           // a PostgreSQL connection string; empty: SQLite in the data folder
    std::vector<std::string> flags; // more command-line settings
    std::vector<std::string> env;   // more environment settings, NAME=value
    std::string listen = "127.0.0.1:0";
};

class ServerProcess {
public:
    // Starts the server and waits until /healthz answers 200; throws std::runtime_error with the
    // log when it does not come up.
    explicit ServerProcess(ServerOptions options) : _options(std::move(options)), _logs("valkyn-server-log") {
        Start();
    }

    ~ServerProcess() {
        if (::testing::Test::HasFailure())
            std::fprintf(stderr, "--- valkyn-server's log (last lines)\n%s", Tail(60).c_str());
        if (_pid > 0) Terminate();
    }

    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    void Start() {
        if (_pid > 0) throw std::runtime_error("valkyn-server is already running");
        const std::string log = LogPath(_starts++);
        _pid = Launch(Command(_options), Environment(_options), log);
        if (_pid < 0) throw std::runtime_error(std::string("could not run ") + VALKYN_SERVER);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (_port == 0 || !Healthy()) {
            int status = 0;
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                throw std::runtime_error("valkyn-server exited while starting (status " + Describe(status) +
                                         "):\n" + Tail(40));
            }
            if (std::chrono::steady_clock::now() > deadline) {
                Kill9();
                throw std::runtime_error("valkyn-server did not come up:\n" + Tail(40));
            }
            if (_port == 0) _port = ListeningPort(log);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // kill -9: no chance to finish anything.
    void Kill9() {
        if (_pid <= 0) return;
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
        _pid = -1;
        _port = 0;
    }

    // Sends the signal and answers the exit status (-1 when it died of a signal or had to be
    // killed after 30 s).
    int Terminate(int signal = SIGTERM) {
        if (_pid <= 0) return -1;
        ::kill(_pid, signal);
        int status = Wait(_pid, 30);
        _pid = -1;
        _port = 0;
        return status;
    }

    // Stops the server if it runs and starts it again on the same data folder and database.
    void Restart() {
        if (_pid > 0) Terminate();
        Start();
    }

    bool Tls() const { return HasFlag(_options, "--tls-cert"); }
    int Port() const { return _port; }
    pid_t Pid() const { return _pid; }
    // Whether the process has exited (it is reaped then); false while it runs.
    bool Exited(int* status = nullptr) {
        if (_pid <= 0) return true;
        int st = 0;
        if (::waitpid(_pid, &st, WNOHANG) != _pid) return false;
        if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        _pid = -1;
        _port = 0;
        return true;
    }
    std::string Url() const {
        return std::string(Tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port);
    }
    const ServerOptions& Options() const { return _options; }

    // Every log line of every start, in order.
    std::string Log() const {
        std::string all;
        for (int i = 0; i < _starts; ++i) {
            std::ifstream in(LogPath(i));
            std::stringstream text;
            text << in.rdbuf();
            all += text.str();
        }
        return all;
    }

    // The last lines of the log, for failure messages.
    std::string Tail(size_t lines) const {
        std::istringstream in(Log());
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        std::string tail;
        for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
            tail += all[i] + "\n";
        return tail;
    }

    // Runs the server with settings it ought to refuse; answers its exit status and output, or
    // -1 when it started serving instead (it is stopped then).
    static std::pair<int, std::string> RunToRefusal(const ServerOptions& options) {
        TempFolder logs("valkyn-server-refusal");
        const std::string log = (logs.path() / "server.log").string();
        pid_t pid = Launch(Command(options), Environment(options), log);
        if (pid < 0) return {-1, std::string("could not run ") + VALKYN_SERVER};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int result = -1;
        for (;;) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (ListeningPort(log) != 0 || std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return {result, text.str()};
    }

private:
    // Like Spawn, but the server dies with the test binary should that crash, rather than
    // living on with its port and database. (The signal comes when the starting thread ends,
    // so servers are started from the test's own thread.)
    static pid_t Launch(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const std::string& log) {
        std::vector<std::string> envStore;
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            bool replaced = false;
            for (const std::string& x : env)
                if (kv.rfind(x.substr(0, x.find('=')) + "=", 0) == 0) replaced = true;
            if (!replaced) envStore.push_back(kv);
        }
        for (const std::string& x : env)
            if (x.find('=') != std::string::npos) envStore.push_back(x);
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (std::string& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        // The child: only async-signal-safe calls from here to exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        const int in = ::open("/dev/null", O_RDONLY),
                  out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    static bool HasFlag(const ServerOptions& o, const std::string& flag) {
        for (const std::string& f : o.flags)
            if (f == flag) return true;
        return false;
    }

    static std::vector<std::string> Command(const ServerOptions& o) {
        std::vector<std::string> args{VALKYN_SERVER, "--listen", o.listen, "--data", o.data.string()};
        if (!o.database.empty()) args.insert(args.end(), {"--database", o.database});
        args.insert(args.end(), o.flags.begin(), o.flags.end());
        return args;
    }

    // The developer's own VALKYN_* settings never reach a test's server.
    static std::vector<std::string> Environment(const ServerOptions& o) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            if (kv.rfind("VALKYN_", 0) == 0) env.push_back(kv.substr(0, kv.find('=')));
        }
        env.insert(env.end(), o.env.begin(), o.env.end());
        return env;
    }

    // The port of the first `listening` line of a log, 0 while there is none.
    static int ListeningPort(const std::string& log) {
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_object() || j.value("event", "") != "listening" || !j.contains("address") ||
                !j["address"].is_string())
                continue;
            std::string address = j["address"];
            size_t colon = address.rfind(':');
            if (colon == std::string::npos) return 0;
            return std::atoi(address.c_str() + colon + 1);
        }
        return 0;
    }

    bool Healthy() const {
        if (_port == 0) return false;
        httplib::Client client(Url());
        client.enable_server_certificate_verification(false);
        client.set_connection_timeout(1);
        client.set_read_timeout(5);
        auto res = client.Get("/healthz");
        return res && res->status == 200;
    }

    static std::string Describe(int status) {
        if (WIFEXITED(status)) return std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
        return std::to_string(status);
    }

    std::string LogPath(int start) const {
        return (_logs.path() / ("server-" + std::to_string(start) + ".log")).string();
    }

    ServerOptions _options;
    TempFolder _logs;
    pid_t _pid = -1;
    int _port = 0;
    int _starts = 0;
};

} // namespace valkyn::test
