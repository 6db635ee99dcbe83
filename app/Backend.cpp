#include "app/Backend.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/device/FileIO.h"
#include "game/online/BackendClient.h"
#include "game/online/BackendHelper.h"
#include "game/models/SaveSystem.h"
#include "server/Config.h"
#include "server/Instance.h"

namespace valkyn {

namespace {

ServerChoice Checked(std::string url, std::string from, bool plainAllowed) {
    ServerChoice choice;
    choice.From = std::move(from);
    const std::optional<game::ServerAddress> address = game::ServerAddress::Parse(url);
    if (!address) {
        choice.Error = choice.From + ": '" + url.substr(0, 200) + "' is not an http or https URL";
        return choice;
    }
    // Plain HTTP to another machine carries the e-mail, the password, the tokens and the device
    // id in clear: only when the player has said so.
    if (address->SchemeHostPort.rfind("http://", 0) == 0 && !address->IsLoopback()) {
        if (!plainAllowed) {
            choice.Error = choice.From + ": '" + url.substr(0, 200) +
                           "' is plain HTTP to another machine, which would send the login and password unencrypted; use "
                           "https, or allow it with \"allowPlainHttp\": true in " + BACKEND_SETTINGS_FILE + " or " +
                           PLAIN_HTTP_VARIABLE + "=1";
            return choice;
        }
        choice.PlainHttp = true;
    }
    choice.Url = std::move(url);
    return choice;
}

bool PlainHttpAllowedByEnvironment() {
    const char* v = std::getenv(PLAIN_HTTP_VARIABLE);
    return v && std::string(v) == "1";
}

} // namespace

ServerChoice ChooseServer(const std::optional<std::string>& commandLine, const std::filesystem::path& dataFolder) {
    if (commandLine) return Checked(*commandLine, "--server", PlainHttpAllowedByEnvironment());
    if (const char* env = std::getenv("VALKYN_SERVER_URL"); env && *env)
        return Checked(env, "VALKYN_SERVER_URL", PlainHttpAllowedByEnvironment());
    const std::filesystem::path file = dataFolder / BACKEND_SETTINGS_FILE;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return {};
    ServerChoice choice;
    choice.From = file.string();
    try {
        const nlohmann::json settings = nlohmann::json::parse(engine::ReadFile(file, 64 * 1024), nullptr, false);
        if (!settings.is_object()) throw std::runtime_error("not a JSON object");
        const auto server = settings.find("server");
        if (server == settings.end() || !server->is_string()) throw std::runtime_error("no \"server\" text in it");
        const auto allow = settings.find("allowPlainHttp");
        if (allow != settings.end() && !allow->is_boolean()) throw std::runtime_error("\"allowPlainHttp\" is not true or false");
        return Checked(server->get<std::string>(), file.string(),
                       PlainHttpAllowedByEnvironment() || (allow != settings.end() && allow->get<bool>()));
    } catch (const std::exception& e) {
        choice.Error = file.string() + ": " + e.what();
        return choice;
    }
}

WindowBackend::WindowBackend(const std::optional<std::string>& commandLine, const std::filesystem::path& dataFolder) {
    const ServerChoice choice = ChooseServer(commandLine, dataFolder);
    if (!choice.Error.empty()) {
        engine::Log::Error("The backend's address cannot be used, so the game plays offline: " + choice.Error);
        game::BackendHelper::TellPlayer("The game plays offline: " + choice.Error + ".");
        return;
    }
    if (!choice.Url.empty()) {
        _url = choice.Url;
        engine::Log::Info("backend: " + _url + " (from " + choice.From + ")");
        if (choice.PlainHttp) {
            game::BackendHelper::InsecureServer = true;
            game::BackendHelper::TellPlayer("The server " + _url.substr(0, 200) +
                                            " is reached over plain HTTP: your e-mail, password and session travel "
                                            "unencrypted.");
        }
        return;
    }
    const std::string folder = (dataFolder / "server").string();
    std::string why;
    if (StartOwnServer(folder, why)) return;
    // Its data is damaged (a corrupt database, a bad key, a newer schema): kept aside like a
    // damaged save, and a fresh one started; the player's record and the reports still waiting
    // rebuild the account on it at the login.
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec) ||
        !game::SaveSystem::SetAside(folder, "the game's own server could not start with it: " + why.substr(0, 300))) {
        engine::Log::Error("The in-process backend could not start, so the game plays offline: " + why);
        return;
    }
    engine::Log::Warning("The in-process backend could not start with its data (" + why + "); it starts afresh.");
    if (!StartOwnServer(folder, why))
        engine::Log::Error("The in-process backend could not start, so the game plays offline: " + why);
}

bool WindowBackend::StartOwnServer(const std::string& folder, std::string& why) {
    try {
        vserver::Config config;
        config.ListenHost = "127.0.0.1";
        config.ListenPort = 0;
        config.DataDir = folder;
        config.TokenKeyFile = config.DataDir + "/token.key";
        config.LogRequests = false;
        // One player: a few connection workers and one password worker are plenty.
        config.Threads = 4;
        config.HashWorkers = 1;
        config.DbPool = 4;
        _server = std::make_unique<vserver::ServerInstance>(config);
        _server->Start();
        _url = _server->Url();
        game::BackendHelper::OwnServer = true;
        engine::Log::Info("backend: " + _url + " (in-process, data in " + config.DataDir + ")");
        return true;
    } catch (const std::exception& e) {
        _server.reset();
        why = e.what();
        return false;
    }
}

WindowBackend::~WindowBackend() {
    // No call may be left talking to a server that is going away.
    game::BackendHelper::Disconnect();
    if (_server) _server->Stop();
}

void WindowBackend::Attach() {
    // The player's reports are kept for the server even when none could be started.
    game::BackendHelper::KeepReports = true;
    game::BackendHelper::SetServerUrl(_url);
    if (game::BackendHelper::Instance) return;
    // The splash scene's helper, until the splash scene exists: one for the whole game.
    engine::GameObject* holder = engine::GameObject::Create("BackendHelper");
    holder->AddComponent<game::BackendHelper>();
    engine::DontDestroyOnLoad(holder);
}

} // namespace valkyn
