#pragma once
// The route table: each API area registers its routes beside its operations (Accounts.cpp,
// Scripts.cpp, Wallet.cpp, GameServices.cpp, Clips.cpp), and the helpers they share to read a
// request and write an answer.
#include <cstdint>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Http.h"
#include "server/Service.h"

namespace vserver {

// What a route's handler is given.
struct Call {
    const HttpRequest& Req;
    HttpResponse& Res;
    int64_t Account = 0;               // 0 for a route without a session
    std::vector<std::string> Captures; // the groups of the route's pattern
    std::string Address;               // the client's address
};
using RouteFn = std::function<void(Call&)>;

struct Route {
    std::string Method;   // GET (which HEAD takes too) or POST
    std::string Endpoint; // the metrics' name, "/v1/scripts/:name"
    bool Auth = false;    // a session token is required
    bool Hashes = false;  // it waits on the password hashing: answered by the slow pool
    std::string Exact;    // the path, or empty for a pattern
    std::string Prefix;   // a pattern's literal start, checked first
    std::optional<std::regex> Pattern;
    RouteFn Fn;
    int Id = 0; // the metrics' slot
};

class Routes {
public:
    // path: the exact path, or a regular expression matched whole when it holds '(' or '*'.
    void Get(const std::string& path, const std::string& endpoint, bool auth, RouteFn fn) { Add("GET", path, endpoint, auth, std::move(fn)); }
    void Post(const std::string& path, const std::string& endpoint, bool auth, RouteFn fn) { Add("POST", path, endpoint, auth, std::move(fn)); }
    // The first route, in the order they were added, for the method and the decoded path.
    const Route* Find(const std::string& method, const std::string& path, std::vector<std::string>& captures) const;
    // The route's index in All(), -1 for none.
    int IndexOf(const std::string& method, const std::string& path) const;
    // Marks the last route added as one that waits on the password hashing.
    void Hashing() { _routes.back().Hashes = true; }
    std::vector<Route>& All() { return _routes; }

private:
    void Add(const std::string& method, const std::string& path, const std::string& endpoint, bool auth, RouteFn fn);
    std::vector<Route> _routes;
};

// The body as JSON: 413 over 64 KiB, 400 when it is not JSON or nests too deeply; an empty body
// is {} when emptyIsObject, else 400.
nlohmann::json ParseBody(const HttpRequest& req, bool emptyIsObject);
// The Idempotency-Key header, empty when there is none; 400 when it is malformed.
std::string IdempotencyKey(const HttpRequest& req);
void SendJson(HttpResponse& res, int status, const nlohmann::json& body);
void SendError(HttpResponse& res, const ApiError& e);

void AccountRoutes(Routes& routes, Service& service);
void ScriptRoutes(Routes& routes, Service& service);
void WalletRoutes(Routes& routes, Service& service);
void GameServiceRoutes(Routes& routes, Service& service);
void ClipRoutes(Routes& routes, Service& service);

} // namespace vserver
