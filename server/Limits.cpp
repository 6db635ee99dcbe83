/*
 * Keeps request budgets and request statistics in memory. Has, Allow and Spend pick a shard by the
 * key's hash, lock it and bring the key's bucket up to the present before looking at it, so no
 * background refill is needed. Metrics hands out an index per endpoint name, counts into atomics
 * under that index and renders them as Prometheus text.
 */
#include "server/Limits.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

namespace vserver {

int64_t Clock::NowMs() const {
    if (_file.empty())
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // The file is read afresh at each call, so a new value counts at once; a missing or empty file
    // gives 0.
    std::ifstream in(_file);
    long long ms = 0;
    in >> ms;
    return ms;
}

// The caller must hold the shard's mutex, and use the returned reference only while holding it.
RateLimiter::Bucket& RateLimiter::Refilled(Shard& s, const std::string& key, int64_t now) {
    if (s.Buckets.size() > 50000) {
        // Full buckets carry no information: forget them rather than grow without end.
        for (auto it = s.Buckets.begin(); it != s.Buckets.end();) {
            // At rate 2 and burst 8, a bucket left with 3 tokens is full after 2.5 seconds (3 + 5)
            // and can go: a new one would start at the same 8.
            const double seconds = static_cast<double>(now - it->second.Last) / 1000.0;
            if (it->second.Tokens + seconds * _rate >= _burst) it = s.Buckets.erase(it);
            else ++it;
        }
    }
    auto [it, fresh] = s.Buckets.try_emplace(key, Bucket{_burst, now});
    Bucket& b = it->second;
    // The time is read before the lock is taken, so another thread may have moved Last past it;
    // going backwards would take tokens away.
    if (!fresh && now > b.Last) {
        const double seconds = static_cast<double>(now - b.Last) / 1000.0;
        // Saving up stops at the burst: an idle hour buys no more than a full bucket.
        b.Tokens = std::min(_burst, b.Tokens + seconds * _rate);
        b.Last = now;
    }
    return b;
}

bool RateLimiter::Take(const std::string& key, bool spend, int* retryAfter) {
    if (_rate <= 0) return true;
    const int64_t now = _clock.NowMs();
    Shard& s = _shards[std::hash<std::string>{}(key) % _shards.size()];
    std::lock_guard lock(s.Mutex);
    Bucket& b = Refilled(s, key, now);
    if (b.Tokens >= 1) {
        if (spend) b.Tokens -= 1;
        return true;
    }
    // Rounded up to whole seconds: at rate 0.5 with 0.25 tokens left, 0.75 / 0.5 = 1.5 gives 2.
    if (retryAfter) *retryAfter = std::max(1, static_cast<int>(std::ceil((1 - b.Tokens) / _rate)));
    return false;
}

void RateLimiter::Spend(const std::string& key) {
    if (_rate <= 0) return;
    const int64_t now = _clock.NowMs();
    Shard& s = _shards[std::hash<std::string>{}(key) % _shards.size()];
    std::lock_guard lock(s.Mutex);
    Bucket& b = Refilled(s, key, now);
    // Stopping at zero leaves no debt: a bucket holding 0.4 goes to 0, not to -0.6.
    b.Tokens = std::max(0.0, b.Tokens - 1);
}

// A name registered twice gets its first index back. Nothing locks the vector, so it must not grow
// while Record or Render reads it.
int Metrics::Register(const std::string& endpoint) {
    for (size_t i = 0; i < _endpoints.size(); ++i)
        if (_endpoints[i]->Name == endpoint) return static_cast<int>(i);
    _endpoints.push_back(std::make_unique<Endpoint>());
    _endpoints.back()->Name = endpoint;
    return static_cast<int>(_endpoints.size() - 1);
}

void Metrics::Record(int endpoint, int status, double seconds) {
    if (endpoint < 0 || endpoint >= static_cast<int>(_endpoints.size())) return;
    Endpoint& e = *_endpoints[static_cast<size_t>(endpoint)];
    if (status >= 0 && status < static_cast<int>(e.ByStatus.size())) e.ByStatus[static_cast<size_t>(status)]++;
    if (status >= 400) e.Errors++;
    e.Count++;
    e.SumMicros += static_cast<uint64_t>(seconds * 1e6);
    // Finds the first bound not below the duration: 0.003 lands in bucket 3 (up to 0.005), and
    // anything over 2.5 in the extra last one.
    size_t b = 0;
    while (b < BOUNDS.size() && seconds > BOUNDS[b]) ++b;
    e.Buckets[b]++;
}

std::string Metrics::Render() const {
    std::ostringstream o;
    o << "# HELP valkyn_up Whether the server is serving.\n# TYPE valkyn_up gauge\nvalkyn_up 1\n";
    o << "# HELP valkyn_requests_total Requests answered, by endpoint and status.\n# TYPE valkyn_requests_total counter\n";
    for (const auto& e : _endpoints)
        for (size_t s = 0; s < e->ByStatus.size(); ++s)
            if (uint64_t n = e->ByStatus[s].load())
                o << "valkyn_requests_total{endpoint=\"" << e->Name << "\",status=\"" << s << "\"} " << n << "\n";
    o << "# HELP valkyn_request_errors_total Answers of 400 and above, by endpoint.\n"
         "# TYPE valkyn_request_errors_total counter\n";
    for (const auto& e : _endpoints)
        if (e->Count.load()) o << "valkyn_request_errors_total{endpoint=\"" << e->Name << "\"} " << e->Errors.load() << "\n";
    o << "# HELP valkyn_request_duration_seconds Time to answer, by endpoint.\n"
         "# TYPE valkyn_request_duration_seconds histogram\n";
    for (const auto& e : _endpoints) {
        if (!e->Count.load()) continue;
        // Record counts a request in one bucket only, while the Prometheus format wants each
        // bucket to include the smaller ones: counts of 2, 0, 1 are written as 2, 2, 3.
        uint64_t cumulative = 0;
        for (size_t b = 0; b < BOUNDS.size(); ++b) {
            cumulative += e->Buckets[b].load();
            o << "valkyn_request_duration_seconds_bucket{endpoint=\"" << e->Name << "\",le=\"" << BOUNDS[b] << "\"} "
              << cumulative << "\n";
        }
        cumulative += e->Buckets[BOUNDS.size()].load();
        o << "valkyn_request_duration_seconds_bucket{endpoint=\"" << e->Name << "\",le=\"+Inf\"} " << cumulative << "\n";
        o << "valkyn_request_duration_seconds_sum{endpoint=\"" << e->Name << "\"} " << static_cast<double>(e->SumMicros.load()) / 1e6
          << "\n";
        o << "valkyn_request_duration_seconds_count{endpoint=\"" << e->Name << "\"} " << e->Count.load() << "\n";
    }
    return o.str();
}

} // namespace vserver
