/*
 * Keeps the table that leads from a method and path to a handler, and turns requests into JSON and
 * results into answers. Add appends a Route for a fixed path or a pattern, and Find walks the
 * table in that order, so an earlier route wins over a later one that matches the same path.
 * ParseBody and IdempotencyKey refuse bad input by throwing ApiError, whose fields SendError
 * writes out through SendJson.
 */
#include "server/Routes.h"

#include <algorithm>

namespace vserver {
namespace {

constexpr size_t BODY_LIMIT = 64 * 1024;
constexpr int MAX_JSON_DEPTH = 32;

// nlohmann's parser recurses per level: refuse deep nesting before it sees the text.
bool TooDeep(std::string_view text) {
    int depth = 0;
    // A bracket inside a string is text, not nesting: in {"a":"[\"["} the escaped quote does not
    // end the string, so only the brace counts and the depth peaks at 1.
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
            // 32 open levels pass; the 33rd ends the scan.
            if (++depth > MAX_JSON_DEPTH) return true;
        } else if (c == ']' || c == '}') --depth;
    }
    return false;
}

bool ValidKey(const std::string& key) {
    // isalnum is undefined for negative values, so bytes above 127 must arrive as unsigned char.
    return !key.empty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
}

} // namespace

void Routes::Add(const std::string& method, const PathPattern& path, bool pattern, const std::string& endpoint, bool auth,
                 RouteFn fn) {
    Route r;
    r.Method = method;
    r.Endpoint = endpoint;
    r.Auth = auth;
    r.Fn = std::move(fn);
    r.Path = path.Start;
    if (pattern) {
        r.Match = path.Under ? Route::Kind::Under : Route::Kind::Param;
        r.Suffix = path.End;
        r.MaxLength = path.MaxLength;
        const std::string& c = path.Chars;
        for (size_t i = 0; i < c.size(); ++i) {
            // In "A-Za-z0-9_-" nothing follows the last '-', so the size test fails at '_' and
            // both '_' and '-' are taken as single characters.
            if (i + 2 < c.size() && c[i + 1] == '-') {
                for (int ch = static_cast<unsigned char>(c[i]); ch <= static_cast<unsigned char>(c[i + 2]); ++ch)
                    r.Allowed[static_cast<size_t>(ch)] = true;
                i += 2;
            } else {
                r.Allowed[static_cast<unsigned char>(c[i])] = true;
            }
        }
    }
    // Growing the vector can move the routes, so a pointer from Find holds only until the next
    // Add.
    _routes.push_back(std::move(r));
}

const Route* Routes::Find(const std::string& method, const std::string& path, std::vector<std::string>& captures) const {
    const std::string& m = method == "HEAD" ? std::string("GET") : method;
    for (const Route& r : _routes) {
        if (r.Method != m) continue;
        switch (r.Match) {
        case Route::Kind::Exact:
            if (r.Path == path) return &r;
            break;
        case Route::Kind::Under:
            if (path.compare(0, r.Path.size(), r.Path) == 0) return &r;
            break;
        case Route::Kind::Param: {
            // The + 1 is the shortest parameter: "/v1/scripts/" has 12 characters and no suffix,
            // so a path needs at least 13. Testing the size first also keeps the subtractions
            // below from wrapping around.
            if (path.size() < r.Path.size() + r.Suffix.size() + 1 || path.compare(0, r.Path.size(), r.Path) != 0 ||
                path.compare(path.size() - r.Suffix.size(), r.Suffix.size(), r.Suffix) != 0)
                break;
            const std::string_view param = std::string_view(path).substr(r.Path.size(), path.size() - r.Path.size() - r.Suffix.size());
            if (param.size() > r.MaxLength ||
                !std::all_of(param.begin(), param.end(), [&](char ch) { return r.Allowed[static_cast<unsigned char>(ch)]; }))
                break;
            captures.assign(1, std::string(param));
            return &r;
        }
        }
    }
    return nullptr;
}

int Routes::IndexOf(const std::string& method, const std::string& path) const {
    std::vector<std::string> captures;
    const Route* r = Find(method, path, captures);
    // Find points into the vector's own storage, so the distance from its start is the index.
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
    // An array or a bare number gets through as well; a handler that needs an object checks that
    // itself.
    return body;
}

std::string IdempotencyKey(const HttpRequest& req) {
    // A header without a value is taken as none, as it always was.
    std::string key = req.Header("Idempotency-Key");
    if (key.empty()) return {};
    if (!ValidKey(key)) throw ApiError{400, "bad_request", "\"Idempotency-Key\" must be 1 to 64 letters, digits, '_' or '-'."};
    return key;
}

void SendJson(HttpResponse& res, int status, const nlohmann::json& body) {
    res.Status = status;
    // With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default handler
    // would throw while the answer is being written.
    res.Body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    res.Set("Content-Type", "application/json");
}

void SendError(HttpResponse& res, const ApiError& e) {
    SendJson(res, e.Status, {{"error", e.Code}, {"message", e.Message}});
    if (e.RetryAfter > 0) res.Set("Retry-After", std::to_string(e.RetryAfter));
}

} // namespace vserver
