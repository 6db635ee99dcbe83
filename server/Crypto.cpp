/*
 * Issues and checks session tokens, makes random tokens and hex digests, and hashes passwords on a
 * small pool of threads. Sign and Verify share one layout, a 24-byte payload followed by an
 * HMAC-SHA256 over it, so a change to one has to be made in the other. Password work goes through
 * Run, which queues a closure for a worker and blocks the calling thread until it has finished.
 * CryptoInit has to succeed before the rest is used.
 */
#include "server/Crypto.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <future>
#include <stdexcept>

namespace vserver {
namespace {

// The encoded length counts a closing NUL, so the buffer starts one character too long and is cut
// back to the text: 24 bytes give 32 characters, 32 bytes give 43.
std::string B64(const unsigned char* data, size_t len) {
    std::string out(sodium_base64_encoded_len(len, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), data, len, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Succeeds only when the text decodes to exactly `want` bytes: the decoder refuses what would
// overflow the buffer, and the last comparison refuses what is too short.
bool Unb64(std::string_view in, unsigned char* out, size_t want) {
    size_t got = 0;
    if (sodium_base642bin(out, want, in.data(), in.size(), nullptr, &got, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return false;
    return got == want;
}

// Writes big-endian whatever the machine's byte order: 258 becomes six zero bytes, then 1 and 2.
// GetInt is the exact inverse, negative values included.
void PutInt(unsigned char* p, int64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(static_cast<uint64_t>(v) >> (56 - 8 * i));
}
int64_t GetInt(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return static_cast<int64_t>(v);
}

constexpr std::string_view TOKEN_PREFIX = "v1.";

} // namespace

void CryptoInit() {
    // A second call is harmless: sodium_init answers 1 when the library is already running, and
    // only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
}

std::string RandomToken(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    randombytes_buf(buf.data(), buf.size());
    return B64(buf.data(), buf.size());
}

std::string ToHex(std::string_view bytes) {
    // sodium_bin2hex also writes a closing NUL, hence the extra byte that pop_back removes.
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    out.pop_back();
    return out;
}

std::string Sha256Hex(std::string_view data) {
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return ToHex(std::string_view(reinterpret_cast<char*>(h), sizeof h));
}

TokenSigner::TokenSigner(std::string key) : _key(std::move(key)) {
    // The HMAC functions take a bare pointer and read 32 bytes from it, so a shorter key would be
    // read past its end.
    if (_key.size() != crypto_auth_hmacsha256_KEYBYTES) throw std::runtime_error("the token key must be 32 bytes");
}

std::string TokenSigner::Sign(const SessionClaims& c) const {
    // Three 8-byte integers at offsets 0, 8 and 16. With the prefix, the dot and the 43 characters
    // of the MAC, a token is 3 + 32 + 1 + 43 = 79 characters long.
    unsigned char payload[24];
    PutInt(payload, c.AccountId);
    PutInt(payload + 8, c.SessionId);
    PutInt(payload + 16, c.ExpiresAt);
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(mac, payload, sizeof payload, reinterpret_cast<const unsigned char*>(_key.data()));
    return std::string(TOKEN_PREFIX) + B64(payload, sizeof payload) + "." + B64(mac, sizeof mac);
}

std::optional<SessionClaims> TokenSigner::Verify(std::string_view token, int64_t now) const {
    // Real tokens have 79 characters, so the cap only keeps oversized input from being scanned and
    // decoded.
    if (token.size() > 200 || token.substr(0, TOKEN_PREFIX.size()) != TOKEN_PREFIX) return std::nullopt;
    // libsodium's decoder reads some bytes outside the alphabet as '_': one token, one spelling.
    if (!std::all_of(token.begin(), token.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.'; }))
        return std::nullopt;
    token.remove_prefix(TOKEN_PREFIX.size());
    // This finds the first dot after the prefix. A further dot would land in the MAC part, where
    // the decoder rejects it.
    size_t dot = token.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    unsigned char payload[24], mac[crypto_auth_hmacsha256_BYTES];
    if (!Unb64(token.substr(0, dot), payload, sizeof payload) || !Unb64(token.substr(dot + 1), mac, sizeof mac))
        return std::nullopt;
    // The comparison takes constant time, and the payload's numbers are not interpreted until it
    // has succeeded.
    if (crypto_auth_hmacsha256_verify(mac, payload, sizeof payload, reinterpret_cast<const unsigned char*>(_key.data())) != 0)
        return std::nullopt;
    SessionClaims c{GetInt(payload), GetInt(payload + 8), GetInt(payload + 16)};
    // A token whose expiry equals `now` has already expired.
    if (c.ExpiresAt <= now || c.AccountId <= 0 || c.SessionId <= 0) return std::nullopt;
    return c;
}

std::string TokenSigner::LoadOrCreateKey(const std::string& path) {
    std::string hex;
    {
        std::ifstream in(path);
        if (in) std::getline(in, hex);
    }
    // A missing file and one with an empty first line both come here, but O_EXCL below refuses to
    // replace a file that exists.
    if (hex.empty()) {
        unsigned char key[crypto_auth_hmacsha256_KEYBYTES];
        randombytes_buf(key, sizeof key);
        hex = ToHex(std::string_view(reinterpret_cast<char*>(key), sizeof key));
        // O_EXCL lets just one of several servers starting together create the file; the others
        // fail here and take over the winner's key.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            // Another server of the same folder may have just written it: read that one.
            std::ifstream again(path);
            std::string other;
            if (again && std::getline(again, other) && !other.empty()) hex = other;
            else throw std::runtime_error("cannot create the token key " + path + ": " + std::strerror(errno));
        } else {
            std::string line = hex + "\n";
            // The key is flushed to disk before it is used, so a crash soon afterwards does not
            // lose the key that issued tokens depend on.
            bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
            ::close(fd);
            if (!ok) throw std::runtime_error("cannot write the token key " + path);
        }
    }
    while (!hex.empty() && (hex.back() == '\r' || hex.back() == ' ')) hex.pop_back();
    std::string key(crypto_auth_hmacsha256_KEYBYTES, '\0');
    size_t got = 0;
    // The length check comes first, then the decoder stops at the first character that is not a
    // hex digit and reports failure.
    if (hex.size() != 2 * key.size() ||
        sodium_hex2bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), hex.data(), hex.size(), nullptr, &got,
                       nullptr) != 0 ||
        got != key.size())
        throw std::runtime_error("the token key " + path + " must hold 64 hex digits");
    return key;
}

const std::string& PasswordHasher::DummyHash() {
    // Several workers may need the dummy at once: one computes it while the others wait. It uses
    // the same cost limits as Hash, which is what makes the two checks take alike.
    std::call_once(_dummyOnce, [this] {
        char out[crypto_pwhash_STRBYTES];
        const std::string dummy = RandomToken(16);
        if (crypto_pwhash_str(out, dummy.c_str(), dummy.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE) == 0)
            _dummyHash = out;
    });
    return _dummyHash;
}

PasswordHasher::PasswordHasher(int workers, size_t maxWaiting) : _maxWaiting(maxWaiting) {
    for (int i = 0; i < std::max(1, workers); ++i)
        _workers.emplace_back([this] {
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(_mutex);
                    _wake.wait(lock, [&] { return _stopping || !_queue.empty(); });
                    // An empty queue after waking means the pool is stopping. Jobs queued earlier
                    // are still run, so no caller of Run is left waiting for a result.
                    if (_queue.empty()) return;
                    job = std::move(_queue.front());
                    _queue.pop_front();
                }
                // The lock is released by now, so other workers can take jobs during the slow
                // hash.
                job();
            }
        });
}

PasswordHasher::~PasswordHasher() {
    {
        std::lock_guard lock(_mutex);
        // Set under the mutex so that a worker between testing the condition and going to sleep
        // cannot miss it.
        _stopping = true;
    }
    _wake.notify_all();
    for (auto& t : _workers) t.join();
}

bool PasswordHasher::Run(const std::function<void()>& job) {
    std::promise<void> done;
    std::future<void> wait = done.get_future();
    {
        std::lock_guard lock(_mutex);
        // The limit counts waiting jobs, not running ones: with 2 workers and a limit of 4, six
        // calls can be in progress and the seventh is refused. A limit of 0 refuses every call.
        if (_stopping || _queue.size() >= _maxWaiting) return false;
        // Capturing by reference works because this frame stays alive in wait.get() until the
        // worker has set the promise.
        _queue.push_back([&] {
            job();
            done.set_value();
        });
    }
    _wake.notify_one();
    wait.get();
    return true;
}

std::optional<std::string> PasswordHasher::Hash(const std::string& password) {
    std::string result;
    // The failure leaves the worker as a flag and is thrown on the caller's thread; an exception
    // escaping a job would end the process.
    bool failed = false;
    if (!Run([&] {
            char out[crypto_pwhash_STRBYTES];
            if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                  crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
                failed = true;
            else
                result = out;
        }))
        return std::nullopt;
    if (failed) throw std::runtime_error("password hashing ran out of memory");
    return result;
}

std::optional<bool> PasswordHasher::Verify(const std::string& hash, const std::string& password) {
    bool match = false;
    if (!Run([&] {
            const std::string& against = hash.empty() ? DummyHash() : hash;
            match = crypto_pwhash_str_verify(against.c_str(), password.data(), password.size()) == 0;
        }))
        return std::nullopt;
    // With an empty hash the result is false whatever the dummy comparison said.
    return match && !hash.empty();
}

} // namespace vserver
