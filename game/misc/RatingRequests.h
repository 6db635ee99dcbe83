#pragma once
// When the game may ask the player to rate it. Our own rule, kept in the preferences:
//   - never again once the player rated, wrote feedback or closed the prompt for good;
//   - at most once for each version of the game;
//   - at most three times in one calendar year (the device's local date).
// Each request shown counts for its year and its version, and records when it was made.
#include <cstdint>
#include <string>

namespace game {

struct RatingState {
    bool Off = false;
    // The version the last request was made in.
    std::string LastVersion;
    // The calendar year counted and the requests made in it.
    int32_t Year = 0;
    int32_t RequestsThisYear = 0;
    // Seconds since 1970 (UTC) of the last request; 0 when none.
    int64_t LastRequest = 0;

    bool operator==(const RatingState&) const = default;
};

class RatingRequests {
public:
    static constexpr int32_t MAX_PER_YEAR = 3;
    // Preference keys.
    static constexpr const char* OFF_KEY = "rating.off";
    static constexpr const char* VERSION_KEY = "rating.version";
    static constexpr const char* YEAR_KEY = "rating.year";
    static constexpr const char* COUNT_KEY = "rating.count";
    static constexpr const char* LAST_KEY = "rating.last";

    // The rule itself.
    static bool Allowed(const RatingState& state, const std::string& version, int32_t year);
    // The state after one more request.
    static RatingState Counted(RatingState state, const std::string& version, int32_t year, int64_t now);

    // The same over the preferences, for this version of the game and today.
    static RatingState Load();
    static void Store(const RatingState& state);
    static bool AllowedNow();
    static void CountRequestNow();
    // The player rated, wrote feedback or closed the prompt: no more requests.
    static void SwitchOff();

    static std::string GameVersion();
    static int32_t CurrentYear();
};

} // namespace game
