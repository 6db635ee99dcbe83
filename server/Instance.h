#pragma once
// One running service: its database, keys, password workers, the service and its HTTP face.
// The executable runs one; the game runs one in-process when no server is configured.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "server/Config.h"

namespace vserver {

class Database;
class TokenSigner;
class PasswordHasher;
class Service;
class HttpApp;
class Clock;

class ServerInstance {
public:
    // Opens the data folder and the database, brings the schema up to date and binds the
    // address. Throws std::exception with a readable reason.
    explicit ServerInstance(Config config);
    ~ServerInstance();
    ServerInstance(const ServerInstance&) = delete;
    ServerInstance& operator=(const ServerInstance&) = delete;

    // "127.0.0.1:PORT" and "http://127.0.0.1:PORT".
    const std::string& Address() const { return _address; }
    const std::string& Url() const { return _url; }

    // Serves until Stop(); requests under way are finished first.
    void Serve();
    // Serves on a thread of its own.
    void Start();
    void Stop();

private:
    Config _config;
    std::unique_ptr<Clock> _clock;
    std::unique_ptr<Database> _db;
    std::unique_ptr<TokenSigner> _signer;
    std::unique_ptr<PasswordHasher> _hasher;
    std::unique_ptr<Service> _service;
    std::unique_ptr<HttpApp> _app;
    std::string _address, _url;
    std::atomic<bool> _stopping{false};
    std::thread _housekeeping, _serving;
};

} // namespace vserver
