#include "game/online/ClipUploader.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/device/Device.h"
#include "engine/device/FileIO.h"
#include "game/online/BackendClient.h"
#include "game/online/BackendHelper.h"
#include "game/online/CredentialStore.h"

namespace game {

namespace {

constexpr size_t MAX_SETTINGS_BYTES = 4096;
// The hosting takes clips up to this size.
constexpr size_t MAX_CLIP_BYTES = 16u << 20;
constexpr size_t SLICE = 64u << 10;

std::string ErrorOf(const httplib::Result& result, const char* what) {
    if (!result) return std::string(what) + ": no answer from the server (" + httplib::to_string(result.error()) + ")";
    std::string message;
    try {
        const auto body = nlohmann::json::parse(result->body);
        if (body.is_object() && body.contains("message") && body["message"].is_string()) message = body["message"].get<std::string>();
    } catch (const std::exception&) {
    }
    return std::string(what) + ": the server answered " + std::to_string(result->status) + (message.empty() ? "" : " (" + message + ")");
}

// The tags as the query carries them: a list split at commas, each space written %20.
std::string QueryTags() {
    std::string out;
    for (const char c : std::string(ClipHosting::TAGS)) out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

} // namespace

ClipHosting ClipHosting::Current() {
    ClipHosting hosting;
    hosting.ServerUrl = BackendHelper::ServerUrl();
    const std::filesystem::path folder = engine::Device::DataFolder();
    hosting.CredentialFile = folder / CredentialStore::FILE_NAME;
    const std::filesystem::path file = folder / FILE_NAME;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return hosting;
    try {
        const nlohmann::json doc = nlohmann::json::parse(engine::ReadFile(file, MAX_SETTINGS_BYTES));
        if (!doc.is_object()) throw std::runtime_error("not a JSON object");
        if (doc.contains("key")) throw std::runtime_error("an API key does not belong in it; it is kept in the credential store");
        if (doc.contains("account")) {
            if (!doc["account"].is_string()) throw std::runtime_error("\"account\" is not a string");
            hosting.Account = doc["account"].get<std::string>();
        }
    } catch (const std::exception& e) {
        engine::Log::Error(file.string() + " cannot be read (" + e.what() + "); clips are not uploaded.");
        hosting.Account.clear();
    }
    return hosting;
}

ClipUpload::ClipUpload(ClipHosting hosting, std::filesystem::path file) : _file(std::move(file)) {
    _worker = std::thread([this, hosting = std::move(hosting)] {
        std::string failure;
        try {
            Run(hosting);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!failure.empty()) {
            std::lock_guard<std::mutex> lock(_mutex);
            _failure = failure;
        }
        _finished.store(true);
    });
}

ClipUpload::~ClipUpload() { _worker.join(); }

std::string ClipUpload::Link() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _link;
}

std::string ClipUpload::Failure() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _failure;
}

void ClipUpload::Run(const ClipHosting& hosting) {
    if (hosting.Account.empty()) throw std::runtime_error(std::string("no clip hosting account is set (") + ClipHosting::FILE_NAME + ")");
    const std::optional<ServerAddress> address = ServerAddress::Parse(hosting.ServerUrl);
    if (!address) throw std::runtime_error("no server to upload to");
    std::string error;
    const std::optional<std::string> key = CredentialStore(hosting.CredentialFile).Load(hosting.Account, error);
    if (!key) throw std::runtime_error("the clip hosting account has no key in the credential store" + (error.empty() ? "" : ": " + error));
    const std::string gif = engine::ReadFile(_file, MAX_CLIP_BYTES);

    httplib::Client http(address->SchemeHostPort);
    http.set_connection_timeout(BackendClient::CONNECT_TIMEOUT);
    http.set_read_timeout(BackendClient::READ_TIMEOUT);
    http.set_write_timeout(BackendClient::READ_TIMEOUT);
    http.set_follow_location(false);
    const nlohmann::json login = {{"email", hosting.Account}, {"password", *key}};
    const auto session = http.Post(address->PathPrefix + "/v1/auth/email", login.dump(), "application/json");
    if (!session || session->status != 200) throw std::runtime_error(ErrorOf(session, "the clip account's login failed"));
    std::string token;
    try {
        token = nlohmann::json::parse(session->body).at("sessionToken").get<std::string>();
    } catch (const std::exception&) {
        throw std::runtime_error("the clip account's login answered without a session");
    }

    const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    const auto sent = http.Post(
        address->PathPrefix + "/v1/clips?tags=" + QueryTags(), headers, gif.size(),
        [&](size_t offset, size_t length, httplib::DataSink& sink) {
            const size_t n = std::min(length, SLICE);
            if (!sink.write(gif.data() + offset, n)) return false;
            _progress.store(static_cast<float>(offset + n) / static_cast<float>(gif.size()));
            return true;
        },
        "image/gif");
    if (!sent || sent->status != 201) throw std::runtime_error(ErrorOf(sent, "the upload failed"));
    std::string link;
    try {
        link = nlohmann::json::parse(sent->body).at("page").get<std::string>();
    } catch (const std::exception&) {
        throw std::runtime_error("the upload answered without a link");
    }
    if (!engine::Device::IsOpenableLink(link)) throw std::runtime_error("the upload answered with a link that is not a web page");
    std::lock_guard<std::mutex> lock(_mutex);
    _link = link;
}

} // namespace game
