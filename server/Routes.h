#pragma once
// The route table: each API area registers its routes beside its operations (Accounts.cpp,
// Scripts.cpp, Wallet.cpp, GameServices.cpp, Clips.cpp), and the helpers they share to read a
// request and write an answer.
#include <cstdint>
#include <functional>
#include <array>
#include <optional>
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
    std::vector<std::string> Captures; // the route's parameter, when it has one
    std::string Address;               // the client's address
};
using RouteFn = std::function<void(Call&)>;

struct Route {
    std::string Method;   // GET (which HEAD takes too) or POST
    std::string Endpoint; // the metrics' name, "/v1/scripts/:name"
    bool Auth = false;    // a session token is required
    bool Hashes = false;  // it waits on the password hashing: answered by the slow pool
    enum class Kind { Exact, Param, Under } Match = Kind::Exact;
    std::string Path;   // Exact: the path; Param and Under: its fixed start
    std::string Suffix; // Param: the fixed end after the parameter
    std::array<bool, 256> Allowed{}; // Param: the parameter's characters
    size_t MaxLength = 0;            // Param: its longest (the shortest is 1)
    RouteFn Fn;
    int Id = 0; // the metrics' slot
};

// The path of a route with one parameter: a fixed start, 1 to MaxLength characters of a set
// ("A-Za-z0-9_-": ranges and single characters), a fixed end. Under matches every path that
// starts with Start.
struct PathPattern {
    std::string Start;
    std::string Chars;
    size_t MaxLength = 0;
    std::string End;
    bool Under = false;
};

class Routes {
public:
    void Get(const std::string& path, const std::string& endpoint, bool auth, RouteFn fn) { Add("GET", Exact(path), false, endpoint, auth, std::move(fn)); }
    void Post(const std::string& path, const std::string& endpoint, bool auth, RouteFn fn) { Add("POST", Exact(path), false, endpoint, auth, std::move(fn)); }
    void Get(const PathPattern& path, const std::string& endpoint, bool auth, RouteFn fn) { Add("GET", path, true, endpoint, auth, std::move(fn)); }
    void Post(const PathPattern& path, const std::string& endpoint, bool auth, RouteFn fn) { Add("POST", path, true, endpoint, auth, std::move(fn)); }
    // The first route, in the order they were added, for the method and the decoded path.
    const Route* Find(const std::string& method, const std::string& path, std::vector<std::string>& captures) const;
    // The route's index in All(), -1 for none.
    int IndexOf(const std::string& method, const std::string& path) const;
    // Marks the last route added as one that waits on the password hashing.
    void Hashing() { _routes.back().Hashes = true; }
    std::vector<Route>& All() { return _routes; }

private:
    static PathPattern Exact(const std::string& path) {
        PathPattern p;
        p.Start = path;
        return p;
    }
    void Add(const std::string& method, const PathPattern& path, bool pattern, const std::string& endpoint, bool auth, RouteFn fn);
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
