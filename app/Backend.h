#pragma once
// Where the window's backend is. A server named by the player wins: `--server URL`, then the
// environment's VALKYN_SERVER_URL, then `backend.json` in the data folder ({"server": URL}).
// Plain http:// to a machine other than this one is refused unless allowed, and then warned of.
// With none of them the window runs valkyn-server in-process on 127.0.0.1 (a free port), its
// data under `<data folder>/server`, so the game has its accounts, statistics and purchases on a
// machine of its own; it stops when the window closes. Data it cannot start with is kept aside
// as `server.damaged-<UTC>` and a fresh server starts.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vserver {
class ServerInstance;
}

namespace valkyn {

struct ServerChoice {
    // The URL to use; empty: start one in-process.
    std::string Url;
    // Where it came from ("--server", "VALKYN_SERVER_URL", the file's path), for the log.
    std::string From;
    // A setting that was given but cannot be used; the game then plays offline.
    std::string Error;
    // Plain HTTP to another machine, allowed by the player: the game warns on screen.
    bool PlainHttp = false;
};

// Allows plain HTTP to another machine for --server and VALKYN_SERVER_URL when set to 1
// (`backend.json` has "allowPlainHttp": true for its own).
inline constexpr const char* PLAIN_HTTP_VARIABLE = "VALKYN_ALLOW_PLAIN_HTTP";

// The server settings in the precedence above. `commandLine` is the --server value, if any.
ServerChoice ChooseServer(const std::optional<std::string>& commandLine, const std::filesystem::path& dataFolder);

// The file's name in the data folder.
inline constexpr const char* BACKEND_SETTINGS_FILE = "backend.json";

// The window's backend for its lifetime: the chosen server, or one started in-process; the
// backend helper that lives across every scene. The destructor stops the client first, then
// the in-process server.
class WindowBackend {
public:
    WindowBackend(const std::optional<std::string>& commandLine, const std::filesystem::path& dataFolder);
    ~WindowBackend();
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    // After the session began and the saves were loaded: points the backend client at the
    // server and makes the helper.
    void Attach();
    const std::string& Url() const { return _url; }

private:
    bool StartOwnServer(const std::string& folder, std::string& why);

    std::unique_ptr<vserver::ServerInstance> _server;
    std::string _url;
};

} // namespace valkyn
