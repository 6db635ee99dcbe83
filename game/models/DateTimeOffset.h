#pragma once
// A point in time with the offset of the clock that read it, as the save files keep it: the
// clock time in 100 ns ticks since 0001-01-01 and the offset from UTC in minutes.
#include <cstdint>
#include <optional>

namespace game {

struct DateTimeOffset {
    static constexpr int64_t TICKS_PER_SECOND = 10'000'000;
    static constexpr int64_t TICKS_PER_MINUTE = 60 * TICKS_PER_SECOND;
    static constexpr int64_t MAX_TICKS = 3'155'378'975'999'999'999; // 9999-12-31 23:59:59.9999999
    static constexpr int32_t MAX_OFFSET_MINUTES = 14 * 60;
    static constexpr int64_t UNIX_EPOCH_TICKS = 621'355'968'000'000'000;

    int64_t Ticks = 0; // clock time
    int16_t OffsetMinutes = 0;

    int64_t UtcTicks() const { return Ticks - OffsetMinutes * TICKS_PER_MINUTE; }
    // Both the clock time and the UTC time must lie in years 1 to 9999, the offset within 14 h.
    bool IsValid() const;

    // The value from its UTC time, or none when the pair is out of range.
    static std::optional<DateTimeOffset> FromUtc(int64_t utcTicks, int32_t offsetMinutes);
    // The local time now, with the local offset.
    static DateTimeOffset Now();

    bool operator==(const DateTimeOffset&) const = default;
};

} // namespace game
