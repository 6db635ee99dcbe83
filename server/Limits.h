#pragma once
// Per-account and per-address request budgets (token buckets), and the counters /metrics shows.
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vserver {

class RateLimiter {
public:
    // rate: requests per second (0: no limit); a key may spend a burst of 4 × rate at once.
    explicit RateLimiter(double rate) : _rate(rate), _burst(rate * 4) {}
    // false: over budget; retryAfter gets the whole seconds until a request fits again.
    bool Allow(const std::string& key, int* retryAfter = nullptr);

private:
    struct Bucket {
        double Tokens;
        std::chrono::steady_clock::time_point Last;
    };
    struct Shard {
        std::mutex Mutex;
        std::unordered_map<std::string, Bucket> Buckets;
    };
    double _rate, _burst;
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
