/*
 * Converts UTC ticks to clock time and back, with range checks on both; Now relies on FromUtc for
 * them.
 */
#include "game/models/DateTimeOffset.h"

#include <chrono>
#include <ctime>

namespace game {

bool DateTimeOffset::IsValid() const {
    if (OffsetMinutes < -MAX_OFFSET_MINUTES || OffsetMinutes > MAX_OFFSET_MINUTES) return false;
    if (Ticks < 0 || Ticks > MAX_TICKS) return false;
    // Computed after the range checks, so the subtraction cannot overflow.
    int64_t utc = UtcTicks();
    return utc >= 0 && utc <= MAX_TICKS;
}

std::optional<DateTimeOffset> DateTimeOffset::FromUtc(int64_t utcTicks, int32_t offsetMinutes) {
    if (offsetMinutes < -MAX_OFFSET_MINUTES || offsetMinutes > MAX_OFFSET_MINUTES) return std::nullopt;
    if (utcTicks < 0 || utcTicks > MAX_TICKS) return std::nullopt;
    DateTimeOffset d;
    d.OffsetMinutes = static_cast<int16_t>(offsetMinutes);
    // At offset 120 this adds 72,000,000,000 ticks, two hours.
    d.Ticks = utcTicks + offsetMinutes * TICKS_PER_MINUTE;
    // UTC 0 with offset -60 passes the checks above but gives negative clock ticks, refused here.
    if (!d.IsValid()) return std::nullopt;
    return d;
}

DateTimeOffset DateTimeOffset::Now() {
    using namespace std::chrono;
    auto since = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(since / 1'000'000);
    std::tm local{};
    localtime_r(&seconds, &local);
    int32_t offset = static_cast<int32_t>(local.tm_gmtoff / 60);
    // One microsecond is ten ticks.
    int64_t utc = UNIX_EPOCH_TICKS + since * 10;
    if (auto d = FromUtc(utc, offset)) return *d;
    return *FromUtc(utc, 0);
}

} // namespace game
