// Accounts and sessions: logins by custom id, device, e-mail and password; refresh, logout and
// device links; the check of a session token.
#include <chrono>

#include "server/Checks.h"
#include "server/Routes.h"

namespace vserver {

using namespace checks;

// ---- accounts and sessions -------------------------------------------------------------------

json Service::NewSession(Tx& tx, int64_t account, bool created) {
    const int64_t now = NowMs() / 1000;
    // The plain refresh token leaves the server in this reply alone: the row keeps its SHA-256, so
    // a lookup has to hash the incoming token the same way.
    const std::string refresh = RandomToken(32);
    auto row = tx.One("INSERT INTO sessions (account_id, refresh_hash, created_at, expires_at) VALUES (?, ?, ?, ?) RETURNING id",
                      {account, Sha256Hex(refresh), now, now + _settings.RefreshTtl});
    const int64_t session = row->Int(0);
    // The signed token carries an absolute end in seconds, while expiresIn is the length of that
    // span. With now = 1000 and a SessionTtl of 600 the claims hold 1600 and the client reads 600.
    return {{"accountId", account},
            {"sessionToken", _signer.Sign({account, session, now + _settings.SessionTtl})},
            {"expiresIn", _settings.SessionTtl},
            {"refreshToken", refresh},
            {"newlyCreated", created}};
}

// Finds the account by its custom id or makes one, then opens a session in the same transaction,
// so that a new account and its first session are written together. With createAccount false an
// unknown id is a 404.
json Service::LoginCustom(const json& body) {
    Object(body);
    const std::string id = Identifier(body, "customId");
    const bool create = Flag(body, "createAccount", true);
    json out;
    _db.Write([&](Tx& tx) {
        bool created = false;
        auto row = tx.One("SELECT id FROM accounts WHERE custom_id = ?", {id});
        if (!row) {
            if (!create) throw ApiError{404, "not_found", "No account has this custom id."};
            row = tx.One("INSERT INTO accounts (created_at, custom_id) VALUES (?, ?) ON CONFLICT DO NOTHING RETURNING id",
                         {NowMs(), id});
            // Another server made it a moment ago.
            if (!row) throw RetryTransaction();
            // Both this flag and the row live inside the transaction body, so a repeated run
            // starts from false and reports an account that another login made as an old one.
            created = true;
        }
        out = NewSession(tx, row->Int(0), created);
    });
    return out;
}

// Works as LoginCustom does, except that the id sits in its own table, so that several devices can
// lead to one account.
json Service::LoginDevice(const json& body) {
    Object(body);
    const std::string id = Identifier(body, "deviceId");
    const bool create = Flag(body, "createAccount", true);
    json out;
    _db.Write([&](Tx& tx) {
        bool created = false;
        auto row = tx.One("SELECT account_id FROM devices WHERE device_id = ?", {id});
        if (!row) {
            if (!create) throw ApiError{404, "not_found", "No account has this device id."};
            // The account has to come first because the device row needs its id. If the device
            // insert then meets a rival's row, the throw has to undo this account too, or it would
            // stay behind with no device leading to it.
            row = tx.One("INSERT INTO accounts (created_at) VALUES (?) RETURNING id", {NowMs()});
            if (tx.Exec("INSERT INTO devices (device_id, account_id, linked_at) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
                        {id, row->Int(0), NowMs()}) == 0)
                throw RetryTransaction();
            created = true;
        }
        out = NewSession(tx, row->Int(0), created);
    });
    return out;
}

json Service::Register(const json& body) {
    Object(body);
    const std::string email = NormalisedEmail(body);
    const std::string password = Password(body);
    // Hashing is slow by design, so it is done before the transaction opens and holds no database
    // lock. An empty result means that the hasher took no more work, not that the password is bad.
    std::optional<std::string> hash = _hasher.Hash(password);
    if (!hash) throw ApiError{429, "rate_limited", "Too many logins at once; try again in a moment."};
    json out;
    _db.Write([&](Tx& tx) {
        auto row = tx.One("INSERT INTO accounts (created_at, email, password_hash) VALUES (?, ?, ?) ON CONFLICT DO NOTHING RETURNING id",
                          {NowMs(), email, *hash});
        // A conflict is a final answer here, unlike in LoginCustom: whoever holds the address,
        // this caller may not be logged in to that account.
        if (!row) throw ApiError{409, "email_taken", "An account with this e-mail address exists."};
        out = NewSession(tx, row->Int(0), true);
    });
    return out;
}

// Has only asks whether the address has an attempt left; Spend takes one after a failed check. A
// successful login, a malformed body or a busy hasher therefore costs the address nothing.
json Service::LoginEmail(const json& body, const std::string& address) {
    Object(body);
    // An address's failures refill at a steady rate: guessing from it stays slow, and a player
    // who shares it (a household, a proxy) gets in again within the refill of one.
    int retry = 0;
    if (!_addressFailures.Has(address, &retry))
        throw ApiError{429, "rate_limited", "Too many failed logins from this address; try again later.", retry};
    const std::string email = NormalisedEmail(body);
    const std::string password = Password(body);
    // Failures are counted by the hash of the address and not by account id, so an e-mail without
    // an account gathers failures and locks just as a real one does.
    const std::string key = Sha256Hex(email);
    const int64_t now = NowMs() / 1000;

    int64_t account = 0;
    std::string hash;
    int64_t failures = 0, lockedUntil = 0;
    _db.Read([&](Tx& tx) {
        if (auto r = tx.One("SELECT id, password_hash FROM accounts WHERE email = ?", {email})) {
            account = r->Int(0);
            hash = r->Text(1);
        }
        if (auto r = tx.One("SELECT failures, locked_until FROM login_failures WHERE email_key = ?", {key})) {
            failures = r->Int(0);
            lockedUntil = r->Int(1);
        }
    });
    const bool locked = lockedUntil > now;
    // The check runs in every case, against a dummy hash when there is no account, so that an
    // unknown e-mail, a wrong password and a locked one look and last the same.
    std::optional<bool> match = _hasher.Verify(locked ? std::string() : hash, password);
    if (!match) throw ApiError{429, "rate_limited", "Too many logins at once; try again in a moment."};
    if (*match && account != 0 && !locked) {
        json out;
        _db.Write([&](Tx& tx) {
            tx.Exec("DELETE FROM login_failures WHERE email_key = ?", {key});
            out = NewSession(tx, account, false);
        });
        return out;
    }
    _addressFailures.Spend(address);
    // One statement counts the failure, so that logins racing on several servers all count; a
    // lock that ran out starts the count afresh, a running lock does not grow.
    _db.Write([&](Tx& tx) {
        // Example with a limit of 3 and a lockout of 60 seconds: the third failure at 1000 makes
        // the count 3, and the next statement sets the lock to 1060. A failure at 1030 leaves 3
        // and 1060 as they are. One at 1060 or later finds a lock that is over and writes 1 and 0.
        tx.Exec("INSERT INTO login_failures (email_key, failures, locked_until) VALUES (?, 1, 0) "
                "ON CONFLICT (email_key) DO UPDATE SET "
                "failures = CASE WHEN login_failures.locked_until > ? THEN login_failures.failures "
                "WHEN login_failures.locked_until <> 0 THEN 1 ELSE login_failures.failures + 1 END, "
                "locked_until = CASE WHEN login_failures.locked_until > ? THEN login_failures.locked_until ELSE 0 END",
                {key, now, now});
        // The condition locked_until = 0 keeps a running lock from being pushed further out by
        // each new failure.
        tx.Exec("UPDATE login_failures SET locked_until = ? WHERE email_key = ? AND failures >= ? AND locked_until = 0",
                {now + _settings.LockoutSeconds, key, static_cast<int64_t>(_settings.LockoutFailures)});
    });
    // Thrown after the write has finished: an exception from inside its body would abandon the
    // transaction and lose the count.
    throw INVALID_CREDENTIALS;
}

// Swaps the refresh token for a new one within the same session. The old token stops working at
// once, as its hash is overwritten, and the session's end moves to a full RefreshTtl from now.
json Service::Refresh(const json& body) {
    Object(body);
    const std::string token = String(body, "refreshToken", 256);
    const int64_t now = NowMs() / 1000;
    json out;
    _db.Write([&](Tx& tx) {
        auto r = tx.One("SELECT id, account_id, expires_at, revoked_at FROM sessions WHERE refresh_hash = ?", {Sha256Hex(token)});
        // Column 3 is revoked_at, where NULL means not logged out. A session whose end equals the
        // current second already counts as expired.
        if (!r || !r->IsNull(3) || r->Int(2) <= now) throw UNAUTHORIZED;
        const std::string next = RandomToken(32);
        // Only the first of two refreshes racing with one token wins.
        if (tx.Exec("UPDATE sessions SET refresh_hash = ?, expires_at = ? WHERE id = ? AND refresh_hash = ?",
                    {Sha256Hex(next), now + _settings.RefreshTtl, r->Int(0), Sha256Hex(token)}) != 1)
            throw UNAUTHORIZED;
        // The session id stays the same, so an entry that Authenticate keeps for it in _live
        // remains valid.
        out = {{"accountId", r->Int(1)},
               {"sessionToken", _signer.Sign({r->Int(1), r->Int(0), now + _settings.SessionTtl})},
               {"expiresIn", _settings.SessionTtl},
               {"refreshToken", next},
               {"newlyCreated", false}};
    });
    return out;
}

// An unknown or already revoked token changes no row and gets the same empty object, so a client
// can repeat a logout without harm.
json Service::Logout(const json& body) {
    Object(body);
    const std::string token = String(body, "refreshToken", 256);
    std::vector<int64_t> ended;
    _db.Write([&](Tx& tx) {
        for (const Row& r : tx.Query("UPDATE sessions SET revoked_at = ? WHERE refresh_hash = ? AND revoked_at IS NULL RETURNING id",
                                     {NowMs() / 1000, Sha256Hex(token)}))
            ended.push_back(r.Int(0));
    });
    // The entry is dropped after the write, not before: a check running in between could read the
    // row as live and store it again.
    for (int64_t id : ended) {
        // The shard must be picked exactly as in Authenticate, or the erase misses the entry. With
        // 16 shards, session 35 belongs to shard 3.
        LiveShard& shard = _live[static_cast<size_t>(id) % _live.size()];
        std::lock_guard lock(shard.Mutex);
        shard.CheckedAt.erase(id);
    }
    return json::object();
}

// Goes from cheap to dear: the signature and expiry need no database, then a recent check held in
// _live is enough, and only after that is the session row read. A logout made through another
// Service instance is thus noticed here once the entry is LIVE_SESSION_MS old.
int64_t Service::Authenticate(std::string_view token) {
    std::optional<SessionClaims> claims = _signer.Verify(token, NowMs() / 1000);
    if (!claims) throw UNAUTHORIZED;
    // The age of an entry is measured on the steady clock, so that setting the system time neither
    // prolongs nor cuts it.
    const int64_t steady =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    LiveShard& shard = _live[static_cast<size_t>(claims->SessionId) % _live.size()];
    {
        std::lock_guard lock(shard.Mutex);
        auto it = shard.CheckedAt.find(claims->SessionId);
        if (it != shard.CheckedAt.end() && steady - it->second < LIVE_SESSION_MS) return claims->AccountId;
    }
    bool live = false;
    // Runs with the shard unlocked, so that a slow query does not hold up other sessions of the
    // same shard.
    _db.ReadStatement([&](Tx& tx) {
        auto r = tx.One("SELECT revoked_at FROM sessions WHERE id = ? AND account_id = ?", {claims->SessionId, claims->AccountId});
        live = r && r->IsNull(0);
    });
    if (!live) throw UNAUTHORIZED;
    {
        std::lock_guard lock(shard.Mutex);
        // Bounds the memory of a shard. Clearing it loses nothing but time, since each dropped
        // session is read from the database at its next request.
        if (shard.CheckedAt.size() > 100000) shard.CheckedAt.clear();
        // Stores the time taken before the query, so the entry's age includes the time the query
        // took.
        shard.CheckedAt[claims->SessionId] = steady;
    }
    return claims->AccountId;
}

// Linking a device that is already this account's succeeds and leaves linked_at alone. Another
// account's device is refused with 409 unless forceLink is set; then the link moves, and the
// former account itself is not touched.
json Service::LinkDevice(int64_t account, const json& body) {
    Object(body);
    const std::string id = Identifier(body, "deviceId");
    const bool force = Flag(body, "forceLink", false);
    _db.Write([&](Tx& tx) {
        auto r = tx.One("SELECT account_id FROM devices WHERE device_id = ?", {id});
        if (r && r->Int(0) == account) return;
        if (r && !force) throw ApiError{409, "device_linked", "This device id belongs to another account."};
        if (r) tx.Exec("UPDATE devices SET account_id = ?, linked_at = ? WHERE device_id = ?", {account, NowMs(), id});
        else if (tx.Exec("INSERT INTO devices (device_id, account_id, linked_at) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
                         {id, account, NowMs()}) == 0)
            throw RetryTransaction();
    });
    return {{"linked", true}};
}

void AccountRoutes(Routes& routes, Service& service) {
    // The handlers outlive this call, so they copy a pointer; the Service must live as long as the
    // routes do.
    Service* s = &service;
    auto reply = [](Call& c, const json& body) { SendJson(c.Res, 200, body); };
    routes.Post("/v1/auth/custom", "/v1/auth/custom", false, [s, reply](Call& c) { reply(c, s->LoginCustom(ParseBody(c.Req, false))); });
    routes.Post("/v1/auth/device", "/v1/auth/device", false, [s, reply](Call& c) { reply(c, s->LoginDevice(ParseBody(c.Req, false))); });
    routes.Post("/v1/auth/register", "/v1/auth/register", false, [s, reply](Call& c) { reply(c, s->Register(ParseBody(c.Req, false))); });
    // Called straight after each of the two routes whose handlers run the password hasher, here
    // Register and below LoginEmail. Keep each pair together when adding routes.
    routes.Hashing();
    routes.Post("/v1/auth/email", "/v1/auth/email", false,
                [s, reply](Call& c) { reply(c, s->LoginEmail(ParseBody(c.Req, false), c.Address)); });
    routes.Hashing();
    routes.Post("/v1/auth/refresh", "/v1/auth/refresh", false, [s, reply](Call& c) { reply(c, s->Refresh(ParseBody(c.Req, false))); });
    routes.Post("/v1/auth/logout", "/v1/auth/logout", false, [s, reply](Call& c) { reply(c, s->Logout(ParseBody(c.Req, false))); });
    routes.Post("/v1/account/link-device", "/v1/account/link-device", true,
                [s, reply](Call& c) { reply(c, s->LinkDevice(c.Account, ParseBody(c.Req, false))); });
}

} // namespace vserver
