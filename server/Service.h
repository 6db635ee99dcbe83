#pragma once
// What the server does, apart from HTTP: accounts and sessions, the scripts, gold and purchases,
// events, achievements, leaderboards and clips. Every operation takes parsed JSON, checks it and
// answers JSON, or throws ApiError with the status and the message the client gets.
#include <array>
#include <atomic>
#include <functional>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Content.h"
#include "server/Crypto.h"
#include "server/Database.h"
#include "server/Limits.h"

namespace vserver {

using nlohmann::json;

struct ApiError {
    int Status;
    std::string Code;
    std::string Message;
    int RetryAfter = 0; // seconds, sent as Retry-After when set
};

struct Reply {
    int Status = 200;
    json Body;
};

struct ServiceSettings {
    int64_t SessionTtl = 900;
    int64_t RefreshTtl = 30 * 24 * 3600;
    int64_t LockoutSeconds = 900;
    int LockoutFailures = 5;
    // Failed e-mail logins from one client address: a burst, refilling at a rate; beyond, 429.
    int AddressFailureBurst = 20;
    int AddressFailuresPerMinute = 10;
    std::string Today; // YYYY-MM-DD, empty: the server's local date
    std::string PublicUrl;
};

struct StoredClip {
    std::string Id;
    std::string Data;
    std::vector<std::string> Tags;
    int Width = 0, Height = 0;
    int64_t CreatedAt = 0; // unix milliseconds
};

struct BoardTop {
    std::string Name;
    std::vector<json> Entries; // {"rank", "player", "score"}
};

class Service {
public:
    Service(Database& db, const Content& content, TokenSigner& signer, PasswordHasher& hasher, ServiceSettings settings,
            const Clock& clock);

    json LoginCustom(const json& body);
    json LoginDevice(const json& body);
    json Register(const json& body);
    json LoginEmail(const json& body, const std::string& address);
    json Refresh(const json& body);
    json Logout(const json& body);
    json LinkDevice(int64_t account, const json& body);
    // The account a bearer token speaks for; throws 401.
    int64_t Authenticate(std::string_view token);

    Reply Script(int64_t account, const std::string& name, const json& argument, const std::string& idempotencyKey);
    json Event(int64_t account, const json& body);
    json Catalogue() const;
    json Inventory(int64_t account);
    Reply Purchase(int64_t account, const json& body, const std::string& idempotencyKey);

    json Achievements(int64_t account);
    json UnlockAchievement(int64_t account, const json& body);
    json ProgressAchievement(int64_t account, const json& body);
    json ReportScore(int64_t account, const json& body);
    json PlayerScore(int64_t account, const std::string& board);
    json Top(const std::string& board, const std::string& limit);
    json Around(int64_t account, const std::string& board, const std::string& count);
    std::vector<BoardTop> AllBoardsTop(int limit);

    json UploadClip(int64_t account, const std::string& gif, const std::string& tags);
    std::optional<StoredClip> Clip(const std::string& id);

    bool Healthy();
    void SetPublicUrl(std::string url) { _settings.PublicUrl = std::move(url); }
    // Drops spent idempotency keys, sessions and login failures.
    void Prune();

    // The whole days from 1 October 2018 to the server's date.
    int64_t QuestAmount() const;

private:
    json NewSession(Tx& tx, int64_t account, bool created);
    Reply Idempotent(int64_t account, const std::string& key, const std::string& request,
                     const std::function<Reply(Tx&)>& write);

    Database& _db;
    const Content& _content;
    TokenSigner& _signer;
    PasswordHasher& _hasher;
    ServiceSettings _settings;
    std::atomic<uint32_t> _slot{0};

    // Sessions found live a moment ago: the token's signature proves who sends it, the database
    // only says whether it was revoked, so it is asked at most every LIVE_SESSION_MS per session.
    // A logout on this server forgets its entry at once; other servers notice within that time.
    static constexpr int64_t LIVE_SESSION_MS = 2000;
    struct LiveShard {
        std::mutex Mutex;
        std::unordered_map<int64_t, int64_t> CheckedAt; // session id -> steady milliseconds
    };
    std::array<LiveShard, 16> _live;

    RateLimiter _addressFailures;
};

int64_t NowMs();
int64_t DaysSince20181001(int year, int month, int day);

} // namespace vserver
