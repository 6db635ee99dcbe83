#include "server/Routes.h"

#include <algorithm>

namespace vserver {
namespace {

constexpr size_t BODY_LIMIT = 64 * 1024;
constexpr int MAX_JSON_DEPTH = 32;

// nlohmann's parser recurses per level: refuse deep nesting before it sees the text.
bool TooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > MAX_JSON_DEPTH) return true;
        } else if (c == ']' || c == '}') --depth;
    }
    return false;
}

bool ValidKey(const std::string& key) {
    return !key.empty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
}

} // namespace

void Routes::Add(const std::string& method, const std::string& path, const std::string& endpoint, bool auth, RouteFn fn) {
    Route r;
    r.Method = method;
    r.Endpoint = endpoint;
    r.Auth = auth;
    r.Fn = std::move(fn);
    if (path.find_first_of("(*") == std::string::npos) {
        r.Exact = path;
    } else {
        r.Prefix = path.substr(0, path.find_first_of("([.*\\"));
        r.Pattern.emplace(path);
    }
    _routes.push_back(std::move(r));
}

const Route* Routes::Find(const std::string& method, const std::string& path, std::vector<std::string>& captures) const {
    const std::string& m = method == "HEAD" ? std::string("GET") : method;
    for (const Route& r : _routes) {
        if (r.Method != m) continue;
        if (!r.Pattern) {
            if (r.Exact == path) return &r;
            continue;
        }
        if (path.compare(0, r.Prefix.size(), r.Prefix) != 0) continue;
        std::smatch match;
        if (!std::regex_match(path, match, *r.Pattern)) continue;
        captures.clear();
        for (size_t i = 1; i < match.size(); ++i) captures.push_back(match[i].str());
        return &r;
    }
    return nullptr;
}

int Routes::IndexOf(const std::string& method, const std::string& path) const {
    std::vector<std::string> captures;
    const Route* r = Find(method, path, captures);
    return r ? static_cast<int>(r - _routes.data()) : -1;
}

nlohmann::json ParseBody(const HttpRequest& req, bool emptyIsObject) {
    if (req.Body.size() > BODY_LIMIT) throw ApiError{413, "payload_too_large", "The body may be at most 64 KiB."};
    if (req.Body.find_first_not_of(" \t\r\n") == std::string::npos) {
        if (emptyIsObject) return nlohmann::json::object();
        throw ApiError{400, "bad_request", "The body must be a JSON object."};
    }
    if (TooDeep(req.Body)) throw ApiError{400, "bad_request", "The body nests too deeply."};
    nlohmann::json body = nlohmann::json::parse(req.Body, nullptr, false);
    if (body.is_discarded()) throw ApiError{400, "bad_request", "The body is not JSON."};
    return body;
}

std::string IdempotencyKey(const HttpRequest& req) {
    if (!req.Has("Idempotency-Key")) return {};
    std::string key = req.Header("Idempotency-Key");
    if (!ValidKey(key)) throw ApiError{400, "bad_request", "\"Idempotency-Key\" must be 1 to 64 letters, digits, '_' or '-'."};
    return key;
}

void SendJson(HttpResponse& res, int status, const nlohmann::json& body) {
    res.Status = status;
    res.Body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    res.Set("Content-Type", "application/json");
}

void SendError(HttpResponse& res, const ApiError& e) {
    SendJson(res, e.Status, {{"error", e.Code}, {"message", e.Message}});
    if (e.RetryAfter > 0) res.Set("Retry-After", std::to_string(e.RetryAfter));
}

} // namespace vserver
