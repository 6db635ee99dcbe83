/*
 * Brings one service up in the constructor and takes it down in the destructor. Parts are built
 * before those that are handed a reference to them, with the HTTP layer last, and the address is
 * bound there, so it can be read before serving begins. Serve blocks the calling thread while
 * Start uses a thread of its own; Stop ends the HTTP loop and housekeeping, and the destructor
 * then joins the threads.
 */
#include "server/Instance.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "server/Content.h"
#include "server/Crypto.h"
#include "server/Database.h"
#include "server/HttpApp.h"
#include "server/Service.h"

namespace vserver {

ServerInstance::ServerInstance(Config config) : _config(std::move(config)) {
    CryptoInit();
    std::error_code ec;
    std::filesystem::create_directories(_config.DataDir, ec);
    if (!std::filesystem::is_directory(_config.DataDir))
        throw std::runtime_error("the data folder " + _config.DataDir + " cannot be made");
    _signer = std::make_unique<TokenSigner>(TokenSigner::LoadOrCreateKey(_config.TokenKeyFile));
    _clock = std::make_unique<Clock>(_config.TestClockFile);
    // SQLite readers cost little: one per request worker, so that no worker waits for one.
    if (_config.DatabaseUrl.empty())
        _db = OpenSqlite(_config.DataDir + "/valkyn.db", std::max(_config.DbPool, RequestWorkers(_config) + SlowWorkers(_config)));
    else
        _db = OpenPostgres(_config.DatabaseUrl, _config.DbPool);
    Migrate(*_db);
    _hasher = std::make_unique<PasswordHasher>(_config.HashWorkers, 32);

    ServiceSettings settings;
    settings.SessionTtl = _config.SessionTtl;
    settings.RefreshTtl = _config.RefreshTtl;
    settings.LockoutSeconds = _config.LockoutSeconds;
    settings.Today = _config.Today;
    settings.AddressFailureBurst = _config.LoginFailureBurst;
    settings.AddressFailuresPerMinute = _config.LoginFailuresPerMinute;
    _service = std::make_unique<Service>(*_db, Content::BuiltIn(), *_signer, *_hasher, settings, *_clock);
    _app = std::make_unique<HttpApp>(_config, *_service, *_clock);
    const int port = _app->Bind();
    const std::string scheme = _config.Tls() ? "https" : "http";
    // A colon marks an IPv6 host, which needs brackets before a port can follow: ::1 with port
    // 8080 becomes [::1]:8080.
    const std::string host = _config.ListenHost.find(':') != std::string::npos ? "[" + _config.ListenHost + "]" : _config.ListenHost;
    _address = host + ":" + std::to_string(port);
    _url = scheme + "://" + _address;
    // When the config asks for port 0 the real one is known only after Bind, so this cannot move
    // up.
    _service->SetPublicUrl(_config.PublicUrl.empty() ? _url : _config.PublicUrl);

    // Started last: if the constructor threw after this, the destructor would not run, and
    // destroying a joinable thread ends the process.
    _housekeeping = std::thread([this] {
        auto next = std::chrono::steady_clock::now();
        while (!_stopping.load()) {
            if (std::chrono::steady_clock::now() >= next) {
                // An exception leaving a thread's function would also end the process; a failed
                // prune is logged and tried again ten minutes later.
                try {
                    _service->Prune();
                } catch (const std::exception& e) {
                    LogLine({{"event", "fault"}, {"message", std::string("housekeeping: ") + e.what()}});
                }
                next = std::chrono::steady_clock::now() + std::chrono::minutes(10);
            }
            // Short naps bound how long the destructor's join waits for an idle thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
}

ServerInstance::~ServerInstance() {
    Stop();
    if (_serving.joinable()) _serving.join();
    if (_housekeeping.joinable()) _housekeeping.join();
}

void ServerInstance::Serve() { _app->Serve(); }

void ServerInstance::Start() {
    _serving = std::thread([this] { _app->Serve(); });
}

void ServerInstance::Stop() {
    // Only the first call gets through, so the destructor may call Stop again after an explicit
    // one.
    if (_stopping.exchange(true)) return;
    _app->Stop();
}

} // namespace vserver
