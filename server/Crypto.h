#pragma once
// Tokens and passwords, all through libsodium: signed session tokens, random refresh tokens kept
// only as hashes, and argon2id password hashes on a bounded pool of workers.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vserver {

void CryptoInit();
std::string RandomToken(size_t bytes);  // base64url without padding
std::string Sha256Hex(std::string_view data);
std::string ToHex(std::string_view bytes);

struct SessionClaims {
    int64_t AccountId = 0;
    int64_t SessionId = 0;
    int64_t ExpiresAt = 0; // unix seconds
};

class TokenSigner {
public:
    // The key is 32 bytes.
    explicit TokenSigner(std::string key);
    std::string Sign(const SessionClaims& claims) const;
    // A well-formed, authentic, unexpired token's claims.
    std::optional<SessionClaims> Verify(std::string_view token, int64_t now) const;

    // The key in FILE (64 hex digits); a missing file is created with a fresh key, readable by
    // the owner only. Throws std::runtime_error with a readable reason.
    static std::string LoadOrCreateKey(const std::string& path);

private:
    std::string _key;
};

class PasswordHasher {
public:
    PasswordHasher(int workers, size_t maxWaiting);
    ~PasswordHasher();
    PasswordHasher(const PasswordHasher&) = delete;
    PasswordHasher& operator=(const PasswordHasher&) = delete;

    // nullopt: every worker is busy and the queue is full.
    std::optional<std::string> Hash(const std::string& password);
    // nullopt when busy; otherwise whether the password matches. An empty hash is checked
    // against a dummy so that an unknown user costs the same time.
    std::optional<bool> Verify(const std::string& hash, const std::string& password);

private:
    bool Run(const std::function<void()>& job);

    // Made on the first check of an unknown user, not at start-up: one hash costs 64 MiB and a
    // tenth of a second, which the game's in-process server would pay before its first frame.
    const std::string& DummyHash();
    std::once_flag _dummyOnce;
    std::string _dummyHash;
    size_t _maxWaiting;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _queue;
    bool _stopping = false;
    std::vector<std::thread> _workers;
};

} // namespace vserver
