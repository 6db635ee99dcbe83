#pragma once
// A PostgreSQL server of the test binary's own: a fresh cluster in a temporary folder, reached
// only through a unix socket there (no TCP port at all), one database per test, stopped when the
// binary exits. initdb and pg_ctl will not run as root, so as root they run as `postgres`.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

extern char** environ;

namespace valkyn::test {

class PostgresServer {
public:
    // The one server of this binary, started at the first call; throws std::runtime_error
    // saying what is missing or what went wrong, so the test asking for it fails.
    static PostgresServer& Shared() {
        static std::mutex mutex;
        static std::unique_ptr<PostgresServer> server;
        std::lock_guard<std::mutex> lock(mutex);
        if (!server) server.reset(new PostgresServer());
        return *server;
    }

    ~PostgresServer() {
        if (_watchdog > 0) {
            ::kill(_watchdog, SIGKILL);
            ::waitpid(_watchdog, nullptr, 0);
        }
        if (_started) Run({Bin("pg_ctl"), "-D", Data(), "-m", "fast", "-w", "-t", "60", "stop"}, true);
    }

    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // A new empty database; answers its libpq connection string.
    std::string CreateDatabase() {
        static std::atomic<int> counter{0};
        std::string name = "valkyn_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        Check(Run({Bin("createdb"), "-h", _folder.path().string(), "-p", std::to_string(_port), "-U",
                   "postgres", name},
                  false),
              "createdb " + name);
        return "host=" + _folder.path().string() + " port=" + std::to_string(_port) + " dbname=" + name +
               " user=postgres";
    }

    int Port() const { return _port; }

    // Restarts the server as an operator or a failover does: every connection is cut, and the
    // server comes back on the same data. Answers once it accepts connections again.
    void Restart() {
        Check(Run({Bin("pg_ctl"), "-D", Data(), "-l", (_folder.path() / "postgres.log").string(), "-m", "fast", "-w", "-t",
                   "60", "restart"},
                  true),
              "pg_ctl restart");
    }
    const std::filesystem::path& SocketFolder() const { return _folder.path(); }

private:
    PostgresServer() : _folder("valkyn-pg") {
        _bin = FindBinaries();
        // The socket's name carries the port; the folder is private, so any free-looking number does.
        _port = 20000 + static_cast<int>(::getpid() % 20000);
        if (::geteuid() == 0) {
            const passwd* pw = ::getpwnam("postgres");
            if (!pw)
                throw std::runtime_error("running as root, but there is no `postgres` user to run PostgreSQL "
                                         "as (scripts/setup installs postgresql)");
            _uid = pw->pw_uid;
            _gid = pw->pw_gid;
            if (::chown(_folder.path().c_str(), _uid, _gid) != 0)
                throw std::runtime_error("could not hand " + _folder.path().string() + " to postgres");
        }
        Check(Run({Bin("initdb"), "-D", Data(), "-A", "trust", "-U", "postgres", "-E", "UTF8", "--locale=C",
                   "--no-instructions", "--no-sync"},
                  true),
              "initdb");
        Watch();
        const std::string options = "-k " + _folder.path().string() + " -c listen_addresses='' -p " +
                                    std::to_string(_port) + " -c fsync=on -c max_connections=200";
        Check(Run({Bin("pg_ctl"), "-D", Data(), "-l", (_folder.path() / "postgres.log").string(), "-o",
                   options, "-w", "-t", "60", "start"},
                  true),
              "pg_ctl start");
        _started = true;
    }

    static std::string FindBinaries() {
        if (const char* dir = std::getenv("VALKYN_PG_BINDIR"); dir && *dir) return dir;
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
            if (std::filesystem::exists(entry.path() / "bin" / "initdb") &&
                std::filesystem::exists(entry.path() / "bin" / "pg_ctl"))
                found.push_back(entry.path() / "bin");
        if (found.empty())
            throw std::runtime_error(
                "the PostgreSQL server binaries (initdb, pg_ctl) are not installed under "
                "/usr/lib/postgresql/*/bin; "
                "scripts/setup installs the postgresql package (or set VALKYN_PG_BINDIR)");
        // The newest major version: the folders are named by it.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return std::stoi(a.parent_path().filename().string()) <
                   std::stoi(b.parent_path().filename().string());
        });
        return found.back().string();
    }

    // pg_ctl leaves the server running on its own, so should this binary die without its
    // destructors (a crash, a kill by the test runner) a watchdog stops the server and removes
    // the folder once the binary is gone.
    void Watch() {
        const char* script =
            "while kill -0 \"$1\" 2>/dev/null; do sleep 1; done\n"
            "if [ \"$5\" = 1 ]; then /usr/sbin/runuser -u postgres -- \"$2\" -D \"$3\" -m immediate stop; "
            "else \"$2\" -D \"$3\" -m immediate stop; fi\n"
            "rm -rf \"$4\"\n";
        std::vector<std::string> args{"/bin/sh",
                                      "-c",
                                      script,
                                      "sh",
                                      std::to_string(::getpid()),
                                      Bin("pg_ctl"),
                                      Data(),
                                      _folder.path().string(),
                                      ::geteuid() == 0 ? "1" : "0"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&_watchdog, argv[0], &actions, nullptr, argv.data(), environ) != 0) _watchdog = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    std::string Bin(const std::string& name) const { return _bin + "/" + name; }
    std::string Data() const { return (_folder.path() / "data").string(); }

    void Check(int status, const std::string& what) {
        if (status == 0) return;
        std::string log;
        for (const char* name : {"command.log", "postgres.log"}) {
            std::ifstream in(_folder.path() / name);
            std::stringstream text;
            text << in.rdbuf();
            if (!text.str().empty()) log += std::string("\n--- ") + name + "\n" + text.str();
        }
        throw std::runtime_error("PostgreSQL for the tests: " + what + " failed with status " +
                                 std::to_string(status) + log);
    }

    // Runs a PostgreSQL program in the cluster's folder with its output in a file; the server's
    // own programs run as `postgres` when we are root. Answers the exit status, -1 when it
    // could not run or died.
    int Run(std::vector<std::string> args, bool asServerUser, std::string out = "") {
        if (out.empty()) out = (_folder.path() / "command.log").string();
        if (asServerUser && ::geteuid() == 0)
            args.insert(args.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, _folder.path().c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return -1;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempFolder _folder;
    std::string _bin;
    int _port = 0;
    uid_t _uid = 0;
    gid_t _gid = 0;
    bool _started = false;
    pid_t _watchdog = -1;
};

} // namespace valkyn::test
