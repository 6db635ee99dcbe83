// valkyn-server: the game's backend service.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "server/Config.h"
#include "server/Content.h"
#include "server/Crypto.h"
#include "server/Database.h"
#include "server/HttpApp.h"
#include "server/Service.h"

using namespace vserver;

namespace {

// Connection strings may carry a password: show only which kind of database it is.
std::string DatabaseLabel(const Config& c) { return c.DatabaseUrl.empty() ? "sqlite" : "postgres"; }

} // namespace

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

    std::unique_ptr<Database> db;
    std::unique_ptr<TokenSigner> signer;
    std::unique_ptr<PasswordHasher> hasher;
    try {
        CryptoInit();
        std::error_code ec;
        std::filesystem::create_directories(config.DataDir, ec);
        if (!std::filesystem::is_directory(config.DataDir))
            throw std::runtime_error("the data folder " + config.DataDir + " cannot be made");
        signer = std::make_unique<TokenSigner>(TokenSigner::LoadOrCreateKey(config.TokenKeyFile));
        if (config.DatabaseUrl.empty()) db = OpenSqlite(config.DataDir + "/valkyn.db", config.DbPool);
        else db = OpenPostgres(config.DatabaseUrl, config.DbPool);
        Migrate(*db);
        hasher = std::make_unique<PasswordHasher>(config.HashWorkers, 32);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "valkyn-server: %s\n", e.what());
        return 2;
    }

    ServiceSettings settings;
    settings.SessionTtl = config.SessionTtl;
    settings.RefreshTtl = config.RefreshTtl;
    settings.LockoutSeconds = config.LockoutSeconds;
    settings.Today = config.Today;
    try {
        Service service(*db, Content::BuiltIn(), *signer, *hasher, settings);
        HttpApp app(config, service);
        const int port = app.Bind();
        const std::string scheme = config.Tls() ? "https" : "http";
        const std::string address = (config.ListenHost.find(':') != std::string::npos ? "[" + config.ListenHost + "]" : config.ListenHost) +
                                    ":" + std::to_string(port);
        settings.PublicUrl = config.PublicUrl.empty() ? scheme + "://" + address : config.PublicUrl;
        service.SetPublicUrl(settings.PublicUrl);
        LogLine({{"event", "listening"}, {"address", address}, {"scheme", scheme}, {"database", DatabaseLabel(config)},
                 {"version", VALKYN_SERVER_VERSION}});

        std::atomic<bool> stopping{false};
        std::thread signals([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            if (stopping.exchange(true)) return;
            LogLine({{"event", "stopping"}, {"signal", sig == SIGTERM ? "SIGTERM" : "SIGINT"}});
            app.Stop();
            // Requests under way get ten seconds to finish.
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(10));
                LogLine({{"event", "stopped"}, {"clean", false}});
                _exit(1);
            }).detach();
        });
        std::thread housekeeping([&] {
            auto next = std::chrono::steady_clock::now();
            while (!stopping.load()) {
                if (std::chrono::steady_clock::now() >= next) {
                    try {
                        service.Prune();
                    } catch (const std::exception& e) {
                        LogLine({{"event", "fault"}, {"message", std::string("housekeeping: ") + e.what()}});
                    }
                    next = std::chrono::steady_clock::now() + std::chrono::minutes(10);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });

        app.Serve();
        if (!stopping.exchange(true)) pthread_kill(signals.native_handle(), SIGTERM);
        signals.join();
        housekeeping.join();
        LogLine({{"event", "stopped"}, {"clean", true}});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "valkyn-server: %s\n", e.what());
        return 2;
    }
    return 0;
}
