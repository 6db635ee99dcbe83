// valkyn-server: the game's backend service.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "server/Config.h"
#include "server/HttpApp.h"
#include "server/Instance.h"

using namespace vserver;

int main(int argc, char** argv) {
    Config config;
    try {
        bool help = false;
        config = ParseConfig(std::vector<std::string>(argv + 1, argv + argc), help);
        if (help) {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "valkyn-server: %s\n", e.what());
        return 2;
    }

    // Signals are taken by one thread of their own; every other thread keeps them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    umask(077);
    // Every connection is a descriptor: take all the system allows, not the shell's default.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    try {
        ServerInstance server(config);
        // A connection string may carry a password: say only which kind of database it is.
        LogLine({{"event", "listening"}, {"address", server.Address()}, {"scheme", config.Tls() ? "https" : "http"},
                 {"database", config.DatabaseUrl.empty() ? "sqlite" : "postgres"}, {"version", VALKYN_SERVER_VERSION}});

        std::atomic<bool> stopping{false};
        std::thread signals([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            if (stopping.exchange(true)) return;
            LogLine({{"event", "stopping"}, {"signal", sig == SIGTERM ? "SIGTERM" : "SIGINT"}});
            server.Stop();
            // Requests under way get ten seconds to finish.
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(10));
                LogLine({{"event", "stopped"}, {"clean", false}});
                FlushLog();
                _exit(1);
            }).detach();
        });

        server.Serve();
        if (!stopping.exchange(true)) pthread_kill(signals.native_handle(), SIGTERM);
        signals.join();
        LogLine({{"event", "stopped"}, {"clean", true}});
        FlushLog();
    } catch (const std::exception& e) {
        FlushLog();
        std::fprintf(stderr, "valkyn-server: %s\n", e.what());
        return 2;
    }
    return 0;
}
