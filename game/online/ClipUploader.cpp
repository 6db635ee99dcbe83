/*
 * Sends one GIF to the clip hosting from a worker thread and leaves the outcome for other threads
 * to read. Run goes through its steps in order: account, server address, key, clip, login, upload,
 * link. A step that fails throws, and the constructor's thread turns the exception's text into the
 * failure message. Both requests go through Post, which hands back an Answer instead of throwing,
 * so Run judges the status itself. Progress and the finished flag are atomics, while the link and
 * failure strings are guarded by the mutex.
 */
#include "game/online/ClipUploader.h"

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

// However slowly the clip goes up, its upload ends by this.
constexpr long UPLOAD_DEADLINE_MS = 120'000;

// One answer of the hosting: its status (0 when none came) and its body, bounded like the
// backend client's, or why no answer came.
struct Answer {
    // Stays 0 whenever the transfer fails, even if part of an answer had arrived, so ErrorOf can
    // tell a broken connection from a refusal by the server.
    long Status = 0;
    std::string Body;
    std::string Error;
    // A running total across calls: libcurl hands over one header line at a time and the lines are
    // not kept, so their size has to be counted here.
    size_t HeaderBytes = 0;
};

// Returning anything but the number of bytes given makes libcurl abort with a write error. An
// oversized body therefore ends up as an Answer with an Error and status 0, not as a cut-off body
// with a good status.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* a = static_cast<Answer*>(user);
    const size_t n = size * count;
    if (a->Body.size() + n > BackendClient::MAX_BODY) return 0;
    a->Body.append(data, n);
    return n;
}

size_t OnHeader(char*, size_t size, size_t count, void* user) {
    auto* a = static_cast<Answer*>(user);
    a->HeaderBytes += size * count;
    return a->HeaderBytes > BackendClient::MAX_HEADERS ? 0 : size * count;
}

// Where the upload reports its progress.
struct Sending {
    std::atomic<float>* Progress = nullptr;
};

// The total is 0 until libcurl knows the upload's size, and such calls are passed over so nothing
// is divided by zero. With 4 MiB sent of 16 MiB, 0.25 is stored. A return value other than 0 would
// abort the transfer.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t total, curl_off_t sent) {
    auto* s = static_cast<Sending*>(user);
    if (s->Progress && total > 0) s->Progress->store(static_cast<float>(sent) / static_cast<float>(total));
    return 0;
}

// A POST of the body with the given headers; the body's upload is reported when `sending` is.
Answer Post(const std::string& url, const std::vector<std::string>& headerLines, const std::string& body,
            Sending* sending) {
    BackendClient::InitLibrary();
    Answer answer;
    CURL* easy = curl_easy_init();
    if (!easy) {
        answer.Error = "no connection could be made";
        return answer;
    }
    curl_slist* headers = nullptr;
    // No "100 Continue" round trip before the body.
    headers = curl_slist_append(headers, "Expect:");
    for (const std::string& line : headerLines) headers = curl_slist_append(headers, line.c_str());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed: its 3xx status comes back as the answer, and Run treats it as a
    // failure. The login and the bearer token thus go to no address but the one given.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which is needed because this runs outside
    // the main thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes, so the body must stay alive until the transfer ends. The
    // explicit size on the next option matters for a GIF: without it libcurl would measure the
    // body with strlen and stop at the first zero byte.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(BackendClient::CONNECT_TIMEOUT).count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, UPLOAD_DEADLINE_MS);
    // Two limits work together: a transfer below 1 byte per second for the whole of READ_TIMEOUT
    // is dropped as stalled, while one that merely crawls runs on until UPLOAD_DEADLINE_MS.
    // libcurl takes the low speed time in seconds, so READ_TIMEOUT must be counted in seconds.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(BackendClient::READ_TIMEOUT.count()));
    // Refuses an answer early when its announced length is too large; OnBody still catches one
    // that announces no length.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(BackendClient::MAX_BODY));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (sending) {
        // libcurl has its progress callback switched off by default, so without this OnProgress
        // would not be called.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, sending);
    }
    const CURLcode result = curl_easy_perform(easy);
    if (result == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.Status);
    else answer.Error = curl_easy_strerror(result);
    // The header list is used during the transfer and not copied by libcurl, so it is freed after
    // curl_easy_perform.
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return answer;
}

// Builds the text the player's side gets from Failure. Status 413 with the body {"message": "too
// large"} and "the upload failed" gives "the upload failed: the server answered 413 (too large)".
// A body that is not JSON, or has no text message, just leaves out the parentheses.
std::string ErrorOf(const Answer& answer, const char* what) {
    if (answer.Status == 0) return std::string(what) + ": no answer from the server (" + answer.Error + ")";
    std::string message;
    try {
        const auto body = nlohmann::json::parse(answer.Body);
        if (body.is_object() && body.contains("message") && body["message"].is_string()) message = body["message"].get<std::string>();
    } catch (const std::exception&) {
    }
    return std::string(what) + ": the server answered " + std::to_string(answer.Status) + (message.empty() ? "" : " (" + message + ")");
}

// The tags as the query carries them: a list split at commas, each space written %20.
std::string QueryTags() {
    std::string out;
    // "Valkyn, Tallowick" becomes "Valkyn,%20Tallowick". Spaces are the one character replaced, so
    // a tag with other reserved characters such as & or # would need more escaping here.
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
    // No settings file is the normal case of uploads not being set up: the account stays empty and
    // nothing is logged.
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
        // A settings file with any error counts as having no account, so a later Run stops before
        // it touches the network.
        hosting.Account.clear();
    }
    return hosting;
}

// The thread is started in the body, once every member it uses has been constructed. The hosting
// is moved into the lambda, so the worker has its own copy and shares nothing with the caller.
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
        // Set last, after the link or failure is in place, so whoever sees Finished return true
        // also finds the outcome. An exception leaving the thread would end the program, hence the
        // catch around Run.
        _finished.store(true);
    });
}

// Waits for the worker, which uses this object's members until its end. There is no cancelling, so
// destroying an upload in progress can block for as long as its requests take.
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
    // An empty error with no key means that none is remembered for this account; a filled one says
    // why the lookup failed, and is added to the message.
    const std::optional<std::string> key = CredentialStore(hosting.CredentialFile).Load(hosting.Account, error);
    if (!key) throw std::runtime_error("the clip hosting account has no key in the credential store" + (error.empty() ? "" : ": " + error));
    const std::string gif = engine::ReadFile(_file, MAX_CLIP_BYTES);

    // The path prefix keeps both endpoints below the server's own base path when it has one.
    const std::string base = address->SchemeHostPort + address->PathPrefix;
    const nlohmann::json login = {{"email", hosting.Account}, {"password", *key}};
    const Answer session = Post(base + "/v1/auth/email", {"Content-Type: application/json", "Accept: application/json"},
                                login.dump(), nullptr);
    if (session.Status != 200) throw std::runtime_error(ErrorOf(session, "the clip account's login failed"));
    std::string token;
    try {
        token = nlohmann::json::parse(session.Body).at("sessionToken").get<std::string>();
    } catch (const std::exception&) {
        throw std::runtime_error("the clip account's login answered without a session");
    }
    // A token as the server writes them: printable ASCII, so it cannot break the header.
    if (token.empty() || !std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7f; }))
        throw std::runtime_error("the clip account's login answered without a session");

    Sending sending{&_progress};
    const Answer sent = Post(base + "/v1/clips?tags=" + QueryTags(),
                             {"Authorization: Bearer " + token, "Content-Type: image/gif", "Accept: application/json"},
                             gif, &sending);
    if (sent.Status != 201) throw std::runtime_error(ErrorOf(sent, "the upload failed"));
    std::string link;
    try {
        link = nlohmann::json::parse(sent.Body).at("page").get<std::string>();
    } catch (const std::exception&) {
        throw std::runtime_error("the upload answered without a link");
    }
    if (!engine::Device::IsOpenableLink(link)) throw std::runtime_error("the upload answered with a link that is not a web page");
    // Locked for the assignment alone, not during the requests, so Link and Failure do not block a
    // caller while the clip goes up.
    std::lock_guard<std::mutex> lock(_mutex);
    _link = link;
}

} // namespace game
