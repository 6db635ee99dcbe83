/*
 * Turns the game's JSON requests into database transactions and builds the JSON replies. Small
 * readers check the input first and throw ApiError; the handler then works in a function given to
 * the Database, which may run it again after a lost race. Logins end in NewSession, whose signed
 * token Authenticate later turns back into an account id. Script writes and purchases pass through
 * Idempotent, so that a repeated key gets the stored reply. Failed logins by address and recently
 * checked sessions are kept in this process under mutexes, while accounts, sessions and scores
 * live in the database.
 */
#include "server/Service.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <set>

namespace vserver {
namespace {

// Stored in completed_levels.kind, so changing a number would detach the rows already written.
constexpr int64_t KIND_QUEST = 1, KIND_TUTORIAL = 2;
// Must equal the number of global_kills rows that migration 1 inserts, slots 0 to 15. An UPDATE
// for a slot without a row would change nothing and the global kills would be lost.
constexpr int GLOBAL_SLOTS = 16;

// Being [[noreturn]], it lets the readers below use a pointer right after their null check.
[[noreturn]] void Bad(const std::string& message) { throw ApiError{400, "bad_request", message}; }

const json& Object(const json& body) {
    if (!body.is_object()) Bad("the body must be a JSON object");
    return body;
}

// Returns null for a missing key, while a key that holds JSON null gives a pointer to that null.
// The pointer looks into `o` and lives as long as it. `o` must be an object, which is why handlers
// call Object first.
const json* Member(const json& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

// Printable ASCII, space included. Bytes from 0x80 up fail whether char is signed or not: as
// signed they are negative, as unsigned they lie above 0x7e.
bool Printable(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

std::string Identifier(const json& o, const char* key) {
    const json* v = Member(o, key);
    if (!v || !v->is_string()) Bad(std::string("\"") + key + "\" must be a string");
    const std::string& s = v->get_ref<const std::string&>();
    if (s.empty() || s.size() > 128 || !Printable(s))
        Bad(std::string("\"") + key + "\" must be 1 to 128 printable characters");
    return s;
}

// The limit counts bytes, not characters, and an empty string passes.
std::string String(const json& o, const char* key, size_t maxLen) {
    const json* v = Member(o, key);
    if (!v || !v->is_string()) Bad(std::string("\"") + key + "\" must be a string");
    const std::string& s = v->get_ref<const std::string&>();
    if (s.size() > maxLen) Bad(std::string("\"") + key + "\" is too long");
    return s;
}

int64_t Whole(const json& o, const char* key, int64_t lo, int64_t hi) {
    const json* v = Member(o, key);
    if (!v || !v->is_number_integer()) Bad(std::string("\"") + key + "\" must be a whole number");
    // Catches numbers beyond int64_t before the conversion below would wrap them:
    // 18446744073709551615 would turn into -1. The cast of `hi` needs `hi` to be zero or more, as
    // it is for the callers here.
    if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(hi))
        Bad(std::string("\"") + key + "\" must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    int64_t n = v->get<int64_t>();
    if (n < lo || n > hi)
        Bad(std::string("\"") + key + "\" must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    return n;
}

// Without a fallback the key is required. A fallback stands in for a missing key alone; null or
// "true" in quotes is still an error.
bool Flag(const json& o, const char* key, std::optional<bool> fallback) {
    const json* v = Member(o, key);
    if (!v && fallback) return *fallback;
    if (!v || !v->is_boolean()) Bad(std::string("\"") + key + "\" must be true or false");
    return v->get<bool>();
}

// Trimmed and lower-cased; one '@', a dot in the domain, at most 254 characters.
std::string NormalisedEmail(const json& o) {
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

std::string Password(const json& o) {
    const json* v = Member(o, "password");
    if (!v || !v->is_string()) Bad("\"password\" must be a string");
    const std::string& p = v->get_ref<const std::string&>();
    // Counted in bytes, so a password in a script beyond ASCII reaches 8 with fewer characters.
    // The upper bound limits what the hasher is given.
    if (p.size() < 8 || p.size() > 128) Bad("\"password\" must be 8 to 128 bytes");
    return p;
}

const ApiError INVALID_CREDENTIALS{401, "invalid_credentials", "Invalid e-mail or password."};
const ApiError UNAUTHORIZED{401, "unauthorized", "A valid session token is required."};

json IdList(const std::vector<Row>& rows) {
    json a = json::array();
    for (const Row& r : rows) a.push_back(r.Int(0));
    return a;
}

// The public name is built from the account id, so leaderboards show no e-mail address or custom
// id.
std::string Player(int64_t account) { return "Hero " + std::to_string(account); }

} // namespace

// Wall-clock milliseconds since 1970. Sessions and login locks store seconds and divide this by
// 1000; accounts, devices, idempotency keys, events, purchases, achievements and scores store the
// milliseconds.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Counts calendar days with no time zone or daylight saving involved: 2018-10-01 gives 0,
// 2018-10-02 gives 1 and 2019-10-01 gives 365.
int64_t DaysSince20181001(int year, int month, int day) {
    using namespace std::chrono;
    sys_days from = sys_days{std::chrono::year{2018} / October / 1};
    sys_days to = sys_days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                           std::chrono::day{static_cast<unsigned>(day)}};
    return (to - from).count();
}

Service::Service(Database& db, const Content& content, TokenSigner& signer, PasswordHasher& hasher,
                 ServiceSettings settings)
    : _db(db), _content(content), _signer(signer), _hasher(hasher), _settings(std::move(settings)) {}

// The day number that serves as the highest quest level and the highest dailyId. A Today setting
// in the form 2019-10-01 fixes it; if that is empty or does not parse, the server's local date is
// used, so the number rises at local midnight.
int64_t Service::QuestAmount() const {
    int y = 0, m = 0, d = 0;
    if (!_settings.Today.empty() && std::sscanf(_settings.Today.c_str(), "%d-%d-%d", &y, &m, &d) == 3)
        return DaysSince20181001(y, m, d);
    std::time_t t = std::time(nullptr);
    std::tm local{};
    // The variant with a caller's buffer, since requests on several threads would share the static
    // one of localtime.
    localtime_r(&t, &local);
    return DaysSince20181001(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// ---- accounts and sessions -------------------------------------------------------------------

json Service::NewSession(Tx& tx, int64_t account, bool created) {
    // Runs inside the caller's transaction, so a new account and its first session are committed
    // together or not at all. The refresh token leaves in the reply, while the table gets its
    // hash. The INSERT comes before the signing because the session token carries the row's id.
    // Times are in seconds.
    const int64_t now = NowMs() / 1000;
    const std::string refresh = RandomToken(32);
    auto row = tx.One("INSERT INTO sessions (account_id, refresh_hash, created_at, expires_at) VALUES (?, ?, ?, ?) RETURNING id",
                      {account, Sha256Hex(refresh), now, now + _settings.RefreshTtl});
    const int64_t session = row->Int(0);
    return {{"accountId", account},
            {"sessionToken", _signer.Sign({account, session, now + _settings.SessionTtl})},
            {"expiresIn", _settings.SessionTtl},
            {"refreshToken", refresh},
            {"newlyCreated", created}};
}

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
            // With a conflict the INSERT returns no row. The retry starts the transaction anew,
            // and its SELECT then finds the account the other server made.
            row = tx.One("INSERT INTO accounts (created_at, custom_id) VALUES (?, ?) ON CONFLICT DO NOTHING RETURNING id",
                         {NowMs(), id});
            // Another server made it a moment ago.
            if (!row) throw RetryTransaction();
            created = true;
        }
        out = NewSession(tx, row->Int(0), created);
    });
    return out;
}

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
            row = tx.One("INSERT INTO accounts (created_at) VALUES (?) RETURNING id", {NowMs()});
            // The account was inserted just above. If the device id was taken meanwhile, the retry
            // rolls that account back too, so no account without a device is left behind.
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
    // Hashed before the transaction, so that slow work holds no database connection. An empty
    // result means the hasher took no more work, and the client is told to try later.
    std::optional<std::string> hash = _hasher.Hash(password);
    if (!hash) throw ApiError{429, "rate_limited", "Too many logins at once; try again in a moment."};
    json out;
    _db.Write([&](Tx& tx) {
        // The UNIQUE column decides who gets the address, so two registrations at once cannot both
        // succeed; the loser gets no row back and answers 409.
        auto row = tx.One("INSERT INTO accounts (created_at, email, password_hash) VALUES (?, ?, ?) ON CONFLICT DO NOTHING RETURNING id",
                          {NowMs(), email, *hash});
        if (!row) throw ApiError{409, "email_taken", "An account with this e-mail address exists."};
        out = NewSession(tx, row->Int(0), true);
    });
    return out;
}

// Counts an address's failures within a sliding window. Times older than the window are dropped
// first and an address with none left is removed, so the map shrinks as addresses return. The
// count lives in this process; another server keeps its own.
bool Service::AddressSlowed(const std::string& address) {
    std::lock_guard lock(_addressMutex);
    auto it = _addressFailures.find(address);
    if (it == _addressFailures.end()) return false;
    const int64_t since = NowMs() - _settings.AddressWindowSeconds * 1000;
    auto& v = it->second;
    v.erase(std::remove_if(v.begin(), v.end(), [&](int64_t t) { return t < since; }), v.end());
    if (v.empty()) {
        _addressFailures.erase(it);
        return false;
    }
    return static_cast<int>(v.size()) >= _settings.AddressFailures;
}

void Service::RecordAddressFailure(const std::string& address) {
    std::lock_guard lock(_addressMutex);
    // Bounded: a flood of addresses cannot grow this without end.
    if (_addressFailures.size() > 100000) _addressFailures.clear();
    // Stored in milliseconds, the unit AddressSlowed compares with.
    _addressFailures[address].push_back(NowMs());
}

json Service::LoginEmail(const json& body, const std::string& address) {
    Object(body);
    // Checked before the body is read, so a slowed address costs neither a query nor a password
    // hash.
    if (AddressSlowed(address))
        throw ApiError{429, "rate_limited", "Too many failed logins from this address; try again later."};
    const std::string email = NormalisedEmail(body);
    const std::string password = Password(body);
    // login_failures is keyed by the hash of the normalised address, so it holds no e-mail in the
    // clear, and it also counts addresses that have no account.
    const std::string key = Sha256Hex(email);
    const int64_t now = NowMs() / 1000;

    int64_t account = 0;
    std::string hash;
    int64_t failures = 0, lockedUntil = 0;
    // Reads and ends its transaction before the password check, so no connection is held while the
    // hash is computed.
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
    // The lock is tested once more here: even a right password is refused while the lock runs.
    // Success removes the failure row, so the next mistake counts from 1.
    if (*match && account != 0 && !locked) {
        json out;
        _db.Write([&](Tx& tx) {
            tx.Exec("DELETE FROM login_failures WHERE email_key = ?", {key});
            out = NewSession(tx, account, false);
        });
        return out;
    }
    RecordAddressFailure(address);
    // One statement counts the failure, so that logins racing on several servers all count; a
    // lock that ran out starts the count afresh, a running lock does not grow.
    _db.Write([&](Tx& tx) {
        // With LockoutFailures at 5, the fifth failure raises `failures` from 4 to 5 and the
        // UPDATE below sets the lock. Failures during the lock change neither column. The first
        // failure after it has run out finds an old, non-zero locked_until, so `failures` becomes
        // 1 and locked_until 0.
        tx.Exec("INSERT INTO login_failures (email_key, failures, locked_until) VALUES (?, 1, 0) "
                "ON CONFLICT (email_key) DO UPDATE SET "
                "failures = CASE WHEN login_failures.locked_until > ? THEN login_failures.failures "
                "WHEN login_failures.locked_until <> 0 THEN 1 ELSE login_failures.failures + 1 END, "
                "locked_until = CASE WHEN login_failures.locked_until > ? THEN login_failures.locked_until ELSE 0 END",
                {key, now, now});
        // The test for locked_until = 0 keeps a running lock from being pushed further into the
        // future.
        tx.Exec("UPDATE login_failures SET locked_until = ? WHERE email_key = ? AND failures >= ? AND locked_until = 0",
                {now + _settings.LockoutSeconds, key, static_cast<int64_t>(_settings.LockoutFailures)});
    });
    throw INVALID_CREDENTIALS;
}

// Swaps the refresh token in place: the session keeps its id, the row gets the new token's hash
// and a new expiry, and the old token stops matching. An unknown, a revoked and an expired token
// all give the same 401.
json Service::Refresh(const json& body) {
    Object(body);
    const std::string token = String(body, "refreshToken", 256);
    const int64_t now = NowMs() / 1000;
    json out;
    _db.Write([&](Tx& tx) {
        auto r = tx.One("SELECT id, account_id, expires_at, revoked_at FROM sessions WHERE refresh_hash = ?", {Sha256Hex(token)});
        if (!r || !r->IsNull(3) || r->Int(2) <= now) throw UNAUTHORIZED;
        const std::string next = RandomToken(32);
        // Only the first of two refreshes racing with one token wins.
        if (tx.Exec("UPDATE sessions SET refresh_hash = ?, expires_at = ? WHERE id = ? AND refresh_hash = ?",
                    {Sha256Hex(next), now + _settings.RefreshTtl, r->Int(0), Sha256Hex(token)}) != 1)
            throw UNAUTHORIZED;
        out = {{"accountId", r->Int(1)},
               {"sessionToken", _signer.Sign({r->Int(1), r->Int(0), now + _settings.SessionTtl})},
               {"expiresIn", _settings.SessionTtl},
               {"refreshToken", next},
               {"newlyCreated", false}};
    });
    return out;
}

// Unknown and already revoked tokens also get the empty reply. The row stays, marked with
// revoked_at, until Prune removes it.
json Service::Logout(const json& body) {
    Object(body);
    const std::string token = String(body, "refreshToken", 256);
    std::vector<int64_t> ended;
    _db.Write([&](Tx& tx) {
        for (const Row& r : tx.Query("UPDATE sessions SET revoked_at = ? WHERE refresh_hash = ? AND revoked_at IS NULL RETURNING id",
                                     {NowMs() / 1000, Sha256Hex(token)}))
            ended.push_back(r.Int(0));
    });
    // Makes this server ask the database at the session's next request. Other servers may go on
    // accepting the session token until their own cache entry is LIVE_SESSION_MS old.
    for (int64_t id : ended) {
        LiveShard& shard = _live[static_cast<size_t>(id) % _live.size()];
        std::lock_guard lock(shard.Mutex);
        shard.CheckedAt.erase(id);
    }
    return json::object();
}

// Checks the signature and expiry first, without the database, and then whether the session has
// been revoked. That second answer is remembered for LIVE_SESSION_MS, so a busy client does not
// cost one query per request.
int64_t Service::Authenticate(std::string_view token) {
    std::optional<SessionClaims> claims = _signer.Verify(token, NowMs() / 1000);
    if (!claims) throw UNAUTHORIZED;
    // The steady clock keeps a change of the system time from stretching or cutting the life of a
    // cache entry. It is read before the query, so an entry's age counts from before the answer
    // was fetched.
    const int64_t steady =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Sessions are spread over shards by id, so requests of different sessions rarely wait for one
    // mutex. The mutex is not held during the query below; two requests may both ask the database,
    // and both then store the same answer.
    LiveShard& shard = _live[static_cast<size_t>(claims->SessionId) % _live.size()];
    {
        std::lock_guard lock(shard.Mutex);
        auto it = shard.CheckedAt.find(claims->SessionId);
        if (it != shard.CheckedAt.end() && steady - it->second < LIVE_SESSION_MS) return claims->AccountId;
    }
    bool live = false;
    _db.ReadStatement([&](Tx& tx) {
        auto r = tx.One("SELECT revoked_at FROM sessions WHERE id = ? AND account_id = ?", {claims->SessionId, claims->AccountId});
        // A missing row, for example one that Prune deleted, counts as not live.
        live = r && r->IsNull(0);
    });
    if (!live) throw UNAUTHORIZED;
    {
        std::lock_guard lock(shard.Mutex);
        // Bounds the shard. Clearing it costs one more query per session and changes no answer.
        if (shard.CheckedAt.size() > 100000) shard.CheckedAt.clear();
        shard.CheckedAt[claims->SessionId] = steady;
    }
    return claims->AccountId;
}

// Linking a device to the account that has it already succeeds and writes nothing. Moving it from
// another account needs forceLink; that account itself remains and loses this way of logging in.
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

// ---- idempotent writes -----------------------------------------------------------------------

Reply Service::Idempotent(int64_t account, const std::string& key, const std::string& request,
                          const std::function<Reply(Tx&)>& write) {
    // Claims the key, runs `write` and stores its reply in one transaction. If `write` throws, the
    // claim is rolled back with it, so an error is not stored and the key can be used again. An
    // empty key runs `write` without this protection. Prune forgets keys after 24 hours, after
    // which a repeat would run anew.
    Reply reply;
    _db.Write([&](Tx& tx) {
        if (key.empty()) {
            reply = write(tx);
            return;
        }
        const int64_t now = NowMs();
        // The primary key makes this the gate: on PostgreSQL a second request with the same key
        // waits here until the first one ends. The status 0 is a placeholder that the UPDATE below
        // replaces before the commit, so other transactions do not see it.
        const int64_t inserted = tx.Exec(
            "INSERT INTO idempotency (account_id, idem_key, endpoint, status, response, created_at) VALUES (?, ?, ?, 0, '', ?) "
            "ON CONFLICT DO NOTHING",
            {account, key, request, now});
        if (inserted == 0) {
            auto r = tx.One("SELECT endpoint, status, response FROM idempotency WHERE account_id = ? AND idem_key = ?", {account, key});
            // `endpoint` holds the whole request string that the caller built, so a key reused for
            // another script, argument or item is refused and does not get a foreign reply.
            if (!r || r->Text(0) != request)
                throw ApiError{409, "idempotency_mismatch", "This Idempotency-Key was used for another request."};
            // Parses without exceptions: text that is not JSON would give a discarded value.
            reply = {static_cast<int>(r->Int(1)), json::parse(r->Text(2), nullptr, false)};
            return;
        }
        reply = write(tx);
        tx.Exec("UPDATE idempotency SET status = ?, response = ? WHERE account_id = ? AND idem_key = ?",
                {static_cast<int64_t>(reply.Status), reply.Body.dump(), account, key});
    });
    return reply;
}

// ---- scripts ---------------------------------------------------------------------------------

Reply Service::Script(int64_t account, const std::string& name, const json& arg, const std::string& key) {
    // Wraps a script's outcome in the form that the scripts here share. Those with nothing to
    // report pass null.
    auto result = [&](json r) { return Reply{200, {{"functionName", name}, {"functionResult", std::move(r)}}}; };
    // What a repeated key must match; only writes with a key need it.
    const std::string request = key.empty() ? std::string() : "script:" + name + ":" + Sha256Hex(arg.dump());

    if (name == "getGeneralData") {
        json out;
        // One transaction covers the queries, and the account comes first: a token whose account
        // does not exist gets 401 and not empty lists.
        _db.Read([&](Tx& tx) {
            auto a = tx.One("SELECT daily_streak, last_daily_id, gold FROM accounts WHERE id = ?", {account});
            if (!a) throw UNAUTHORIZED;
            json characters = json::array();
            for (const Row& r : tx.Query("SELECT item_id FROM owned_items WHERE account_id = ? ORDER BY item_id", {account}))
                characters.push_back(r.Text(0));
            out = {{"CompletedQuests", IdList(tx.Query("SELECT level FROM completed_levels WHERE account_id = ? AND kind = ? ORDER BY level",
                                                       {account, KIND_QUEST}))},
                   {"CompletedTutorials", IdList(tx.Query("SELECT level FROM completed_levels WHERE account_id = ? AND kind = ? ORDER BY level",
                                                          {account, KIND_TUTORIAL}))},
                   {"DailyQuestStreak", a->Int(0)},
                   {"LastDailyId", a->Int(1)},
                   {"QuestAmount", QuestAmount()},
                   {"GoldCoins", a->Int(2)},
                   {"Characters", std::move(characters)}};
        });
        return result(std::move(out));
    }
    if (name == "getStatistics") {
        json out;
        _db.Read([&](Tx& tx) {
            // The total is spread over the slots and has to be summed.
            auto g = tx.One("SELECT COALESCE(SUM(kills), 0) FROM global_kills");
            auto p = tx.One("SELECT kills FROM accounts WHERE id = ?", {account});
            out = {{"GlobalKills", g ? g->Int(0) : 0}, {"PlayerKills", p ? p->Int(0) : 0}};
        });
        return result(std::move(out));
    }
    if (name == "completedLevel") {
        Object(arg);
        const std::string which = String(arg, "name", 32);
        if (which != "quest" && which != "tutorial") Bad("\"name\" must be \"quest\" or \"tutorial\"");
        const json* levels = Member(arg, "levels");
        if (!levels || !levels->is_array()) Bad("\"levels\" must be an array of whole numbers");
        if (levels->empty() || levels->size() > 1000) Bad("\"levels\" must hold 1 to 1000 entries");
        // Quests run from 1 to today's number, tutorials from -6 to -1. The limits are checked
        // before the transaction, so one bad entry rejects the list before anything is written.
        const int64_t lo = which == "quest" ? 1 : -6, hi = which == "quest" ? QuestAmount() : -1;
        // The set drops duplicates and sorts, so overlapping requests for one account insert their
        // rows in the same order and do not deadlock.
        std::set<int64_t> ids;
        for (const json& l : *levels) {
            if (!l.is_number_integer()) Bad("\"levels\" must be an array of whole numbers");
            // A number beyond int64_t is held at INT64_MAX and so fails the range test below,
            // where a plain conversion would wrap it to a negative value: 18446744073709551615
            // would become -1 and pass as a tutorial.
            int64_t v = l.is_number_unsigned() && l.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : l.get<int64_t>();
            if (v < lo || v > hi)
                Bad("\"levels\": " + which + " levels run from " + std::to_string(lo) + " to " + std::to_string(hi));
            ids.insert(v);
        }
        return Idempotent(account, key, request, [&](Tx& tx) {
            for (int64_t id : ids)
                tx.Exec("INSERT INTO completed_levels (account_id, kind, level) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
                        {account, which == "quest" ? KIND_QUEST : KIND_TUTORIAL, id});
            return result(nullptr);
        });
    }
    if (name == "addToStreak") {
        Object(arg);
        // No fallback, so a request without "reset" is an error. "dailyId" is required and checked
        // even when resetting, although the reset leaves last_daily_id as it is.
        const bool reset = Flag(arg, "reset", std::nullopt);
        const int64_t daily = Whole(arg, "dailyId", 0, QuestAmount());
        return Idempotent(account, key, request, [&](Tx& tx) {
            if (reset) tx.Exec("UPDATE accounts SET daily_streak = 0 WHERE id = ?", {account});
            else tx.Exec("UPDATE accounts SET daily_streak = daily_streak + 1, last_daily_id = ? WHERE id = ?", {daily, account});
            return result(nullptr);
        });
    }
    if (name == "updateStatistic") {
        Object(arg);
        const std::string stat = String(arg, "name", 32);
        if (stat != "kills" && stat != "gamesPlayed") Bad("\"name\" must be \"kills\" or \"gamesPlayed\"");
        // The cap holds for one request: 1000 kills or 10 games. Zero is allowed and adds nothing.
        const int64_t amount = Whole(arg, "amount", 0, stat == "kills" ? 1000 : 10);
        return Idempotent(account, key, request, [&](Tx& tx) {
            if (stat == "kills") {
                tx.Exec("UPDATE accounts SET kills = kills + ? WHERE id = ?", {amount, account});
                // Spread over slots so that servers sharing a database do not queue on one row.
                const int64_t slot = static_cast<int64_t>(_slot.fetch_add(1) % GLOBAL_SLOTS);
                tx.Exec("UPDATE global_kills SET kills = kills + ? WHERE slot = ?", {amount, slot});
            } else {
                tx.Exec("UPDATE accounts SET games_played = games_played + ? WHERE id = ?", {amount, account});
            }
            return result(nullptr);
        });
    }
    if (name == "addGold") {
        Object(arg);
        const int64_t amount = Whole(arg, "amount", 0, 1000);
        return Idempotent(account, key, request, [&](Tx& tx) {
            // Adds in the statement itself, so two grants at once both count, and returns the new
            // balance without a second query. No row means that the account does not exist.
            auto r = tx.One("UPDATE accounts SET gold = gold + ? WHERE id = ? RETURNING gold", {amount, account});
            if (!r) throw UNAUTHORIZED;
            return result({{"GoldCoins", r->Int(0)}});
        });
    }
    throw ApiError{404, "not_found", "There is no script \"" + name + "\"."};
}

// ---- events ----------------------------------------------------------------------------------

json Service::Event(int64_t account, const json& body) {
    static const std::set<std::string> names = {"StartedTutorial", "FinishedTutorial", "FailedTutorial",
                                                "StartedGameFromTutorial", "StartedGame", "Defeat", "Endgame",
                                                "StartedQuest", "FailedQuest", "FinishedQuest", "PurchaseCharacter",
                                                "SelectedSkill"};
    Object(body);
    const std::string name = String(body, "name", 64);
    if (!names.count(name)) Bad("\"name\" is not a known event");
    // Stays NULL in the table when "body" is missing or is JSON null.
    Value stored;
    if (const json* b = Member(body, "body"); b && !b->is_null()) {
        if (!b->is_object()) Bad("\"body\" must be an object");
        if (b->size() > 16) Bad("\"body\" may hold at most 16 members");
        for (auto it = b->begin(); it != b->end(); ++it) {
            if (it.key().empty() || it.key().size() > 64) Bad("\"body\" keys must be 1 to 64 characters");
            const json& v = it.value();
            // Keeps the body flat: strings are held to 256 bytes, numbers and booleans pass, and
            // null, arrays and nested objects are refused.
            if (v.is_string() ? v.get_ref<const std::string&>().size() > 256 : !(v.is_number() || v.is_boolean()))
                Bad("\"body\" values must be strings of up to 256 characters, numbers or booleans");
        }
        std::string text = b->dump();
        // Needed beside the limits above: 16 members with keys of 64 and strings of 256 bytes
        // already make 5120, before quotes and escapes.
        if (text.size() > 4096) Bad("\"body\" may be at most 4 KiB");
        stored = text;
    }
    json out;
    _db.Write([&](Tx& tx) {
        auto r = tx.One("INSERT INTO events (account_id, name, body, created_at) VALUES (?, ?, ?, ?) RETURNING id",
                        {account, name, stored, NowMs()});
        out = {{"eventId", r->Int(0)}};
    });
    return out;
}

// ---- gold and hero classes -------------------------------------------------------------------

json Service::Catalogue() const {
    json items = json::array();
    for (const CatalogueItem& i : _content.Items) items.push_back({{"itemId", i.ItemId}, {"price", i.Price}});
    return {{"currency", _content.Currency}, {"items", std::move(items)}};
}

json Service::Inventory(int64_t account) {
    json out;
    _db.Read([&](Tx& tx) {
        auto a = tx.One("SELECT gold FROM accounts WHERE id = ?", {account});
        json items = json::array();
        for (const Row& r : tx.Query("SELECT item_id FROM owned_items WHERE account_id = ? ORDER BY item_id", {account}))
            items.push_back(r.Text(0));
        // The balance stands under the currency's own name, as in the reply of Purchase. An
        // account without a row shows 0.
        out = {{_content.Currency, a ? a->Int(0) : 0}, {"items", std::move(items)}};
    });
    return out;
}

// The client sends the price it showed the player. It must match the catalogue, so a price changed
// meanwhile gives 409 and the player is not charged an unexpected amount.
Reply Service::Purchase(int64_t account, const json& body, const std::string& key) {
    Object(body);
    const std::string itemId = String(body, "itemId", 64);
    const int64_t price = Whole(body, "price", 0, 1'000'000'000);
    const std::string currency = String(body, "currency", 16);
    if (currency != _content.Currency) Bad("\"currency\" must be \"" + _content.Currency + "\"");
    if (itemId == "Valkyn") throw ApiError{409, "already_owned", "Every hero owns this class."};
    const CatalogueItem* item = _content.FindItem(itemId);
    if (!item) throw ApiError{404, "not_found", "The catalogue has no item \"" + itemId + "\"."};
    if (item->Price != price)
        throw ApiError{409, "price_mismatch", "The price of \"" + itemId + "\" is " + std::to_string(item->Price) + "."};
    return Idempotent(account, key, "purchase:" + itemId, [&](Tx& tx) {
        // Ownership is written before the gold is taken. Either refusal below throws, which rolls
        // the item back as well, so no one keeps a class without paying or pays for one already
        // owned.
        if (tx.Exec("INSERT INTO owned_items (account_id, item_id, price, bought_at) VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING",
                    {account, itemId, price, NowMs()}) == 0)
            throw ApiError{409, "already_owned", "This class is owned already."};
        // The balance is tested and lowered in one statement. With 100 gold and two purchases of
        // 60 at once, the second finds 40 left, matches no row and gives 402.
        auto r = tx.One("UPDATE accounts SET gold = gold - ? WHERE id = ? AND gold >= ? RETURNING gold", {price, account, price});
        if (!r) throw ApiError{402, "insufficient_funds", "Not enough gold."};
        return Reply{200, {{"itemId", itemId}, {_content.Currency, r->Int(0)}}};
    });
}

// ---- achievements and leaderboards -----------------------------------------------------------

namespace {
json AchievementEntry(const AchievementConfig& a, int64_t steps, bool completed) {
    // Caps what is shown, should the configured step count be lower than the stored one. 3 of 4
    // steps give 75 percent. A completed achievement shows full steps and 100 even if its
    // configured count has been raised since.
    steps = std::min(steps, a.Steps);
    return {{"id", a.Id},
            {"name", a.Name},
            {"completed", completed},
            {"percentage", completed ? 100.0 : 100.0 * static_cast<double>(steps) / static_cast<double>(a.Steps)},
            {"currentSteps", completed ? a.Steps : steps},
            {"totalSteps", a.Steps}};
}
} // namespace

json Service::Achievements(int64_t account) {
    // Maps an achievement id to its steps and whether it is completed.
    std::unordered_map<std::string, std::pair<int64_t, bool>> have;
    _db.Read([&](Tx& tx) {
        for (const Row& r : tx.Query("SELECT achievement_id, steps, completed_at FROM achievements WHERE account_id = ?", {account}))
            have[r.Text(0)] = {r.Int(1), !r.IsNull(2)};
    });
    json list = json::array();
    // Walks the configured list, so achievements without a row appear with 0 steps, and stored ids
    // that are no longer configured are left out.
    for (const AchievementConfig& a : _content.Achievements) {
        auto it = have.find(a.Id);
        list.push_back(it == have.end() ? AchievementEntry(a, 0, false) : AchievementEntry(a, it->second.first, it->second.second));
    }
    return {{"achievements", std::move(list)}};
}

json Service::UnlockAchievement(int64_t account, const json& body) {
    Object(body);
    const AchievementConfig* a = _content.FindAchievement(String(body, "name", 128));
    if (!a) throw ApiError{404, "not_found", "There is no such achievement."};
    _db.Write([&](Tx& tx) {
        // Repeating an unlock is harmless: COALESCE keeps the first completion time. The reply can
        // be built without reading the row, because its state is known after this.
        tx.Exec("INSERT INTO achievements (account_id, achievement_id, steps, completed_at) VALUES (?, ?, ?, ?) "
                "ON CONFLICT (account_id, achievement_id) DO UPDATE SET steps = excluded.steps, "
                "completed_at = COALESCE(achievements.completed_at, excluded.completed_at)",
                {account, a->Id, a->Steps, NowMs()});
    });
    return AchievementEntry(*a, a->Steps, true);
}

json Service::ProgressAchievement(int64_t account, const json& body) {
    Object(body);
    const AchievementConfig* a = _content.FindAchievement(String(body, "name", 128));
    if (!a) throw ApiError{404, "not_found", "There is no such achievement."};
    const int64_t steps = Whole(body, "steps", 1, 10000);
    int64_t now = 0;
    bool completed = false;
    // One statement adds the steps, so that progress reported at once from two places adds up.
    _db.Write([&](Tx& tx) {
        const int64_t at = NowMs();
        // Both CASE expressions see the row as it was before the update. With 10 steps needed, a
        // first report of 7 stores 7 and no time; a further 5 makes 12, so 10 is stored with the
        // time. Once set, completed_at is kept. Placeholders are bound by position, which is why
        // `steps` and `a->Steps` are repeated in the order the SQL uses them.
        auto r = tx.One("INSERT INTO achievements (account_id, achievement_id, steps, completed_at) VALUES (?, ?, ?, ?) "
                        "ON CONFLICT (account_id, achievement_id) DO UPDATE SET "
                        "steps = CASE WHEN achievements.steps + ? >= ? THEN ? ELSE achievements.steps + ? END, "
                        "completed_at = CASE WHEN achievements.completed_at IS NOT NULL THEN achievements.completed_at "
                        "WHEN achievements.steps + ? >= ? THEN ? ELSE NULL END "
                        "RETURNING steps, completed_at",
                        {account, a->Id, std::min(steps, a->Steps), steps >= a->Steps ? Value(at) : Value(), steps, a->Steps,
                         a->Steps, steps, steps, a->Steps, at});
        now = r->Int(0);
        completed = !r->IsNull(1);
    });
    return AchievementEntry(*a, now, completed);
}

namespace {
const LeaderboardConfig& Board(const Content& c, const std::string& name) {
    // An empty name is a malformed request, 400; a name that is not configured gives 404. The
    // reference returned points into `c`.
    if (name.empty()) Bad("\"board\" must name a leaderboard");
    const LeaderboardConfig* b = c.FindBoard(name);
    if (!b) throw ApiError{404, "not_found", "There is no such leaderboard."};
    return *b;
}

int64_t Count(const std::string& text, const char* key, int64_t lo, int64_t hi, int64_t fallback) {
    if (text.empty()) return fallback;
    // Six digits at most, so stoll cannot overflow. Signs, spaces and points fail the digit test;
    // an empty text means that the parameter was not given.
    if (text.size() > 6 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        Bad(std::string("\"") + key + "\" must be a whole number");
    int64_t n = std::stoll(text);
    if (n < lo || n > hi)
        Bad(std::string("\"") + key + "\" must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    return n;
}

// The player's rank on a board: higher scores first, ties by who reached the score first.
std::optional<std::pair<int64_t, int64_t>> RankOf(Tx& tx, const std::string& board, int64_t account) {
    // Returns the score first and the rank second, or nothing for a player without a score. The
    // rank is the number of better rows plus 1: with 50 points reached at time 10 and again by
    // another at 20, the ranks are 1 and 2. The comparison must stay in step with the ORDER BY in
    // Entries, or the two would disagree.
    auto me = tx.One("SELECT score, reached_at FROM scores WHERE board_id = ? AND account_id = ?", {board, account});
    if (!me) return std::nullopt;
    const int64_t score = me->Int(0), at = me->Int(1);
    auto r = tx.One("SELECT COUNT(*) FROM scores WHERE board_id = ? AND (score > ? OR (score = ? AND (reached_at < ? OR "
                    "(reached_at = ? AND account_id < ?))))",
                    {board, score, score, at, at, account});
    return std::make_pair(score, r->Int(0) + 1);
}

std::vector<json> Entries(Tx& tx, const std::string& board, int64_t offset, int64_t limit) {
    std::vector<json> out;
    // Ranks follow from the position: an offset of 10 makes the first row rank 11. account_id
    // closes the ordering, so pages do not shuffle equal rows.
    int64_t rank = offset;
    for (const Row& r : tx.Query("SELECT account_id, score FROM scores WHERE board_id = ? ORDER BY score DESC, reached_at, account_id "
                                 "LIMIT ? OFFSET ?",
                                 {board, limit, offset}))
        out.push_back({{"rank", ++rank}, {"player", Player(r.Int(0))}, {"score", r.Int(1)}});
    return out;
}
} // namespace

json Service::ReportScore(int64_t account, const json& body) {
    Object(body);
    const LeaderboardConfig& b = Board(_content, String(body, "board", 128));
    const int64_t score = Whole(body, "score", 0, 1'000'000'000);
    json out;
    _db.Write([&](Tx& tx) {
        // Keeps the player's best. A lower or equal score changes nothing, so reached_at stays at
        // the first time the score was reached and a tie is not lost by repeating it.
        tx.Exec("INSERT INTO scores (board_id, account_id, score, reached_at) VALUES (?, ?, ?, ?) "
                "ON CONFLICT (board_id, account_id) DO UPDATE SET score = excluded.score, reached_at = excluded.reached_at "
                "WHERE excluded.score > scores.score",
                {b.Id, account, score, NowMs()});
        // Reads back the stored best, which may differ from what was sent: reporting 40 after 70
        // answers 70 with its rank. The row exists by now, so `rank` has a value.
        auto rank = RankOf(tx, b.Id, account);
        out = {{"board", b.Name}, {"score", rank->first}, {"rank", rank->second}};
    });
    return out;
}

json Service::PlayerScore(int64_t account, const std::string& board) {
    const LeaderboardConfig& b = Board(_content, board);
    json out;
    _db.Read([&](Tx& tx) {
        auto rank = RankOf(tx, b.Id, account);
        // A player with no score on this board gets null for both, not 0, which is a valid score.
        out = {{"board", b.Name}, {"score", rank ? json(rank->first) : json()}, {"rank", rank ? json(rank->second) : json()}};
    });
    return out;
}

json Service::Top(const std::string& board, const std::string& limit) {
    const LeaderboardConfig& b = Board(_content, board);
    const int64_t n = Count(limit, "limit", 1, 100, 100);
    json out;
    _db.Read([&](Tx& tx) { out = {{"board", b.Name}, {"entries", Entries(tx, b.Id, 0, n)}}; });
    return out;
}

json Service::Around(int64_t account, const std::string& board, const std::string& count) {
    const LeaderboardConfig& b = Board(_content, board);
    const int64_t n = Count(count, "count", 1, 25, 5);
    json out;
    _db.Read([&](Tx& tx) {
        auto rank = RankOf(tx, b.Id, account);
        std::vector<json> entries;
        if (rank) {
            // `n` players on either side. Rank 10 with n = 5 gives offset 4 and limit 11, ranks 5
            // to 15. Near the top the offset stops at 0: rank 2 gives limit 7, ranks 1 to 7.
            // Without a score the list stays empty.
            const int64_t from = std::max<int64_t>(0, rank->second - 1 - n);
            entries = Entries(tx, b.Id, from, rank->second + n - from);
        }
        out = {{"board", b.Name}, {"entries", entries}};
    });
    return out;
}

std::vector<BoardTop> Service::AllBoardsTop(int limit) {
    std::vector<BoardTop> out;
    _db.Read([&](Tx& tx) {
        // Boards come in configured order, and one with no scores still appears, with an empty
        // list.
        for (const LeaderboardConfig& b : _content.Leaderboards) out.push_back({b.Name, Entries(tx, b.Id, 0, limit)});
    });
    return out;
}

// ---- health and housekeeping -----------------------------------------------------------------

bool Service::Healthy() {
    // Any failure, a lost connection included, becomes false, so a health check gets an answer and
    // not an exception.
    try {
        bool ok = false;
        _db.ReadStatement([&](Tx& tx) { ok = tx.One("SELECT 1").has_value(); });
        return ok;
    } catch (...) {
        return false;
    }
}

void Service::Prune() {
    // Each limit follows its column's unit: idempotency.created_at is in milliseconds, the other
    // two are in seconds.
    const int64_t now = NowMs();
    _db.Write([&](Tx& tx) {
        tx.Exec("DELETE FROM idempotency WHERE created_at < ?", {now - 24 * 3600 * 1000LL});
        // Goes by the expiry, so a session that was logged out stays, marked as revoked, until a
        // day after it would have run out.
        tx.Exec("DELETE FROM sessions WHERE expires_at < ?", {now / 1000 - 24 * 3600});
        // Removes locks that ended over a day ago. Rows with locked_until 0 are still counting
        // towards a lock and are kept.
        tx.Exec("DELETE FROM login_failures WHERE locked_until <> 0 AND locked_until < ?", {now / 1000 - 24 * 3600});
    });
}

} // namespace vserver
