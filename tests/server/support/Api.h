#pragma once
// A small HTTP client for the tests: JSON in, status and JSON out, with or without a session
// token, and the few calls nearly every test makes.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace valkyn::test {

using nlohmann::json;

struct Reply {
    int status = 0; // 0: no answer at all (the connection failed or was cut)
    std::string body;
    httplib::Headers headers;
    std::string transport; // why there was no answer
    mutable json parsed;   // null when the body is not JSON

    // The body as JSON. Looking up a member it lacks gives null rather than undefined
    // behaviour, so a missing member fails a check instead of the test binary.
    json& Json() const { return parsed; }
    // "STATUS BODY", for failure messages.
    std::string Describe() const {
        return status ? std::to_string(status) + " " + body : "no answer: " + transport;
    }
};

struct Session {
    int64_t accountId = 0;
    std::string token;
    std::string refresh;
    json reply;
};

class Api {
public:
    // url: http://HOST:PORT or https://HOST:PORT; caCert: a PEM file to verify an HTTPS server
    // with (empty: no verification).
    explicit Api(const std::string& url, const std::string& caCert = "")
        : _client(std::make_unique<httplib::Client>(url)) {
        _client->set_connection_timeout(5);
        _client->set_read_timeout(120);
        _client->set_write_timeout(30);
        if (caCert.empty()) {
            _client->enable_server_certificate_verification(false);
        } else {
            _client->set_ca_cert_path(caCert.c_str());
            _client->enable_server_certificate_verification(true);
        }
    }

    Reply Post(const std::string& path, const json& body, const std::string& token = "",
               httplib::Headers headers = {}) {
        return PostRaw(path, body.dump(), "application/json", token, std::move(headers));
    }

    Reply PostRaw(const std::string& path, const std::string& body, const std::string& contentType,
                  const std::string& token = "", httplib::Headers headers = {}) {
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        return Answer(_client->Post(path.c_str(), headers, body, contentType.c_str()));
    }

    Reply Get(const std::string& path, const std::string& token = "", httplib::Headers headers = {}) {
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        return Answer(_client->Get(path.c_str(), headers));
    }

    // Logs in by custom id, making the account when it is new; throws when that fails.
    Session LoginCustom(const std::string& customId) {
        return Login(Post("/v1/auth/custom", {{"customId", customId}, {"createAccount", true}}),
                     "custom id " + customId);
    }

    // The tokens of a login answer; throws with the answer when it is not a successful one.
    static Session Login(const Reply& r, const std::string& who) {
        const json& j = r.Json();
        if (r.status != 200 || !j.is_object() || !j.contains("accountId") ||
            !j["accountId"].is_number_integer() || !j.contains("sessionToken") ||
            !j["sessionToken"].is_string() || !j.contains("refreshToken") || !j["refreshToken"].is_string())
            throw std::runtime_error("login by " + who + " failed: " + r.Describe());
        return Session{j["accountId"].get<int64_t>(), j["sessionToken"].get<std::string>(),
                       j["refreshToken"].get<std::string>(), j};
    }

    // Runs a server-side script; argument null sends an empty body.
    Reply Script(const std::string& token, const std::string& name, const json& argument = json::object(),
                 const std::string& idempotencyKey = "") {
        httplib::Headers headers;
        if (!idempotencyKey.empty()) headers.emplace("Idempotency-Key", idempotencyKey);
        return PostRaw("/v1/scripts/" + name, argument.is_null() ? "" : argument.dump(), "application/json",
                       token, std::move(headers));
    }

private:
    static Reply Answer(const httplib::Result& res) {
        Reply r;
        if (!res) {
            r.transport = httplib::to_string(res.error());
            return r;
        }
        r.status = res->status;
        r.body = res->body;
        r.headers = res->headers;
        r.parsed = json::parse(r.body, nullptr, false);
        if (r.parsed.is_discarded()) r.parsed = nullptr;
        return r;
    }

    std::unique_ptr<httplib::Client> _client;
};

} // namespace valkyn::test
