/*
 * Turns the members of a parsed request body into checked C++ values and supplies small answer
 * helpers. A handler passes the body through Object and then calls one reader for each field it
 * needs. The readers look the field up with Member and leave through Bad on a breach, so a value
 * that comes back is within its limits and the caller tests nothing more.
 */
#pragma once
// The checks every API area makes of a request's JSON, each refusing with 400 and a message that
// names the field, and the answers they share.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/Service.h"

namespace vserver::checks {

inline constexpr int64_t KIND_QUEST = 1, KIND_TUTORIAL = 2;
inline constexpr int GLOBAL_SLOTS = 16;

// Must not return: the readers use their pointer right after a failed test without another null
// check.
[[noreturn]] inline void Bad(const std::string& message) { throw ApiError{400, "bad_request", message}; }

inline const json& Object(const json& body) {
    if (!body.is_object()) Bad("the body must be a JSON object");
    return body;
}

// A missing key gives null, but a key holding a JSON null gives a pointer to that value, so the
// readers refuse it as a wrong type. The pointer is good only while the object lives unchanged.
inline const json* Member(const json& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

// Bytes from 0x80 up fail whether char is signed or not: they are either below 0x20 or above 0x7e.
// A space passes.
inline bool Printable(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

inline std::string Identifier(const json& o, const char* key) {
    const json* v = Member(o, key);
    if (!v || !v->is_string()) Bad(std::string("\"") + key + "\" must be a string");
    const std::string& s = v->get_ref<const std::string&>();
    if (s.empty() || s.size() > 128 || !Printable(s))
        Bad(std::string("\"") + key + "\" must be 1 to 128 printable characters");
    return s;
}

// The limit counts bytes, and an empty string is accepted, unlike in Identifier.
inline std::string String(const json& o, const char* key, size_t maxLen) {
    const json* v = Member(o, key);
    if (!v || !v->is_string()) Bad(std::string("\"") + key + "\" must be a string");
    const std::string& s = v->get_ref<const std::string&>();
    if (s.size() > maxLen) Bad(std::string("\"") + key + "\" is too long");
    return s;
}

inline int64_t Whole(const json& o, const char* key, int64_t lo, int64_t hi) {
    const json* v = Member(o, key);
    if (!v || !v->is_number_integer()) Bad(std::string("\"") + key + "\" must be a whole number");
    // A number above the int64_t range would turn negative in the conversion below,
    // 18446744073709551615 into -1, and could then pass the range test. So unsigned values are
    // compared first; this expects hi not to be negative.
    if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(hi))
        Bad(std::string("\"") + key + "\" must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    int64_t n = v->get<int64_t>();
    if (n < lo || n > hi)
        Bad(std::string("\"") + key + "\" must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    return n;
}

inline bool Flag(const json& o, const char* key, std::optional<bool> fallback) {
    const json* v = Member(o, key);
    // The fallback covers only an absent key; a value of the wrong type is still refused. With
    // nullopt as fallback the flag is required.
    if (!v && fallback) return *fallback;
    if (!v || !v->is_boolean()) Bad(std::string("\"") + key + "\" must be true or false");
    return v->get<bool>();
}

// Trimmed and lower-cased; one '@', a dot in the domain, at most 254 characters.
inline std::string NormalisedEmail(const json& o) {
    // The raw limit is wider than the final 254, leaving room for surrounding spaces that are
    // trimmed next.
    std::string e = String(o, "email", 1024);
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    e.erase(e.begin(), std::find_if(e.begin(), e.end(), notSpace));
    e.erase(std::find_if(e.rbegin(), e.rend(), notSpace).base(), e.end());
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    size_t at = e.find('@');
    bool ok = e.size() <= 254 && at != std::string::npos && at > 0 && e.find('@', at + 1) == std::string::npos &&
              e.find('.', at + 2) != std::string::npos && e.back() != '.' &&
              std::none_of(e.begin(), e.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
    if (!ok) Bad("\"email\" is not an e-mail address");
    return e;
}

inline std::string Password(const json& o) {
    const json* v = Member(o, "password");
    if (!v || !v->is_string()) Bad("\"password\" must be a string");
    const std::string& p = v->get_ref<const std::string&>();
    // Counts bytes, so a letter outside ASCII weighs more than one. Nothing is trimmed: spaces
    // belong to the password.
    if (p.size() < 8 || p.size() > 128) Bad("\"password\" must be 8 to 128 bytes");
    return p;
}

inline const ApiError INVALID_CREDENTIALS{401, "invalid_credentials", "Invalid e-mail or password."};
inline const ApiError UNAUTHORIZED{401, "unauthorized", "A valid session token is required."};

// Takes the first column of each row, so the query must select the id first. No rows give [] and
// not null.
inline json IdList(const std::vector<Row>& rows) {
    json a = json::array();
    for (const Row& r : rows) a.push_back(r.Int(0));
    return a;
}

inline std::string Player(int64_t account) { return "Hero " + std::to_string(account); }

} // namespace vserver::checks
