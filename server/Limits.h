#pragma once
// Per-account and per-address request budgets (token buckets), and the counters /metrics shows.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vserver {

// The time the limits count in: the steady clock, or, for tests only, a clock the test sets by
// writing its milliseconds to a file (Config's TestClockFile), so that refills need no sleeping.
class Clock {
public:
    explicit Clock(std::string file = {}) : _file(std::move(file)) {}
    int64_t NowMs() const;
    bool Driven() const { return !_file.empty(); }

private:
    std::string _file;
};

class RateLimiter {
public:
    // rate: requests per second (0: no limit); a key may save up a burst of 4 × rate and no more.
    RateLimiter(double rate, const Clock& clock) : RateLimiter(rate, rate * 4, clock) {}
    RateLimiter(double rate, double burst, const Clock& clock) : _rate(rate), _burst(burst), _clock(clock) {}
    // Takes one from the key's budget; false: over budget (nothing is taken), and retryAfter gets
    // the whole seconds until one fits again.
    bool Allow(const std::string& key, int* retryAfter = nullptr) { return Take(key, true, retryAfter); }
    // Whether the key has one to spend, without spending it.
    bool Has(const std::string& key, int* retryAfter = nullptr) { return Take(key, false, retryAfter); }
    // Spends one whether or not it is there (down to empty).
    void Spend(const std::string& key);

private:
    bool Take(const std::string& key, bool spend, int* retryAfter);
    struct Bucket {
        double Tokens;
        int64_t Last; // the clock's milliseconds
    };
    struct Shard {
        std::mutex Mutex;
        std::unordered_map<std::string, Bucket> Buckets;
    };
    Bucket& Refilled(Shard& s, const std::string& key, int64_t now);
    double _rate, _burst;
    const Clock& _clock;
    std::array<Shard, 32> _shards;
};

class Metrics {
public:
    int Register(const std::string& endpoint); // before serving
    void Record(int endpoint, int status, double seconds);
    std::string Render() const;

private:
    static constexpr std::array<double, 12> BOUNDS = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                      0.05,   0.1,   0.25,   0.5,   1,    2.5};
    struct Endpoint {
        std::string Name;
        std::array<std::atomic<uint64_t>, 600> ByStatus{};
        std::array<std::atomic<uint64_t>, BOUNDS.size() + 1> Buckets{};
        std::atomic<uint64_t> Count{0}, Errors{0};
        std::atomic<uint64_t> SumMicros{0};
    };
    std::vector<std::unique_ptr<Endpoint>> _endpoints;
};

} // namespace vserver
