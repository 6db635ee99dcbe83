/*
 * Decides whether the player may be asked for a rating and keeps the record that decision rests
 * on. Allowed and Counted are pure rules over a state, version and year passed in; the Now methods
 * feed them the stored state, build version and clock. Counting is a separate call, so asking
 * AllowedNow alone uses up nothing.
 */
#include "game/misc/RatingRequests.h"

#include <chrono>
#include <exception>
#include <ctime>

#include "engine/device/Preferences.h"

#ifndef VALKYN_VERSION
#define VALKYN_VERSION "0.0.0"
#endif

namespace game {

bool RatingRequests::Allowed(const RatingState& state, const std::string& version, int32_t year) {
    if (state.Off) return false;
    // A LastRequest of 0 means none was made, so the stored version is then ignored.
    if (state.LastRequest != 0 && state.LastVersion == version) return false;
    // A count from another year is worth 0: with Year 2023 and 2 requests, 2024 starts afresh.
    const int32_t thisYear = state.Year == year ? state.RequestsThisYear : 0;
    return thisYear < MAX_PER_YEAR;
}

RatingState RatingRequests::Counted(RatingState state, const std::string& version, int32_t year, int64_t now) {
    // The reset must precede the increment, so a new year's first request leaves the count at 1.
    if (state.Year != year) {
        state.Year = year;
        state.RequestsThisYear = 0;
    }
    state.RequestsThisYear += 1;
    state.LastVersion = version;
    state.LastRequest = now;
    return state;
}

RatingState RatingRequests::Load() {
    using engine::Preferences;
    RatingState s;
    s.Off = Preferences::GetInt(OFF_KEY, 0) != 0;
    s.LastVersion = Preferences::GetString(VERSION_KEY);
    s.Year = Preferences::GetInt(YEAR_KEY, 0);
    s.RequestsThisYear = Preferences::GetInt(COUNT_KEY, 0);
    // Kept as text: the preferences hold ints of 32 bits.
    try {
        s.LastRequest = std::stoll(Preferences::GetString(LAST_KEY, "0"));
    } catch (const std::exception&) {
        // Text that is no number, or is too large, reads as no earlier request; the yearly count
        // still applies.
        s.LastRequest = 0;
    }
    return s;
}

void RatingRequests::Store(const RatingState& s) {
    using engine::Preferences;
    Preferences::SetInt(OFF_KEY, s.Off ? 1 : 0);
    Preferences::SetString(VERSION_KEY, s.LastVersion);
    Preferences::SetInt(YEAR_KEY, s.Year);
    Preferences::SetInt(COUNT_KEY, s.RequestsThisYear);
    Preferences::SetString(LAST_KEY, std::to_string(s.LastRequest));
    Preferences::Save();
}

bool RatingRequests::AllowedNow() { return Allowed(Load(), GameVersion(), CurrentYear()); }

void RatingRequests::CountRequestNow() {
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    Store(Counted(Load(), GameVersion(), CurrentYear(), now));
}

void RatingRequests::SwitchOff() {
    RatingState s = Load();
    s.Off = true;
    Store(s);
}

std::string RatingRequests::GameVersion() { return VALKYN_VERSION; }

int32_t RatingRequests::CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 124 gives 2024.
    return local.tm_year + 1900;
}

} // namespace game
