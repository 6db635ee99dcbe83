// The rule for asking the player to rate the game: never after rating, feedback or closing the
// prompt; once for each version; three times in a calendar year; kept in the preferences.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/device/Device.h"
#include "engine/device/Preferences.h"
#include "game/misc/RatingRequests.h"

namespace {

using game::RatingRequests;
using game::RatingState;

// Builds a stored state in one line, so that the rows below read as a table.
RatingState State(bool off, const std::string& version, int year, int count) {
    RatingState s;
    s.Off = off;
    s.LastVersion = version;
    s.Year = year;
    s.RequestsThisYear = count;
    // An empty version stands for a player who was never asked, whose last request is 0. Otherwise
    // any fixed time after 0 will do.
    s.LastRequest = version.empty() ? 0 : 1'700'000'000;
    return s;
}

// The state is what was remembered from before; version and year describe the moment at which a
// new request is considered.
struct RuleCase {
    const char* name;
    RatingState state;
    std::string version;
    int year;
    bool allowed;
};

class RatingRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RatingRule, AllowsARequestOnlyWhenEveryPartOfTheRuleDoes) {
    const RuleCase& c = GetParam();
    // The rule gets the version and year as arguments, so these cases need neither the clock nor
    // the preferences.
    EXPECT_EQ(RatingRequests::Allowed(c.state, c.version, c.year), c.allowed);
}

// The neighbouring rows mark the limits. A stored count of 2 allows a third request in 2026 and a
// count of 3 refuses a fourth, but 3 stored for 2025 no longer matters in 2026. The version rule
// doesn't lapse with the year: 1.0.0 asked in 2025 is still refused for 1.0.0 in 2026.
INSTANTIATE_TEST_SUITE_P(
    Cases, RatingRule,
    ::testing::Values(
        RuleCase{"never_asked", State(false, "", 0, 0), "1.0.0", 2026, true},
        RuleCase{"asked_in_this_version", State(false, "1.0.0", 2026, 1), "1.0.0", 2026, false},
        RuleCase{"asked_in_an_earlier_version", State(false, "0.9.0", 2026, 1), "1.0.0", 2026, true},
        RuleCase{"third_request_of_the_year", State(false, "0.9.0", 2026, 2), "1.0.0", 2026, true},
        RuleCase{"three_already_this_year", State(false, "0.9.0", 2026, 3), "1.0.0", 2026, false},
        RuleCase{"three_last_year", State(false, "0.9.0", 2025, 3), "1.0.0", 2026, true},
        RuleCase{"same_version_a_year_later", State(false, "1.0.0", 2025, 1), "1.0.0", 2026, false},
        RuleCase{"switched_off", State(true, "", 0, 0), "1.0.0", 2026, false},
        RuleCase{"switched_off_after_an_old_version", State(true, "0.9.0", 2024, 1), "1.0.0", 2026, false}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST(RatingRequests, EachRequestCountsForItsYearAndVersion) {
    RatingState s;
    // Counted hands back the new state instead of changing its argument, so each result is fed
    // into the next call.
    s = RatingRequests::Counted(s, "1.0.0", 2026, 100);
    EXPECT_EQ(s.RequestsThisYear, 1);
    EXPECT_EQ(s.Year, 2026);
    EXPECT_EQ(s.LastVersion, "1.0.0");
    EXPECT_EQ(s.LastRequest, 100);
    s = RatingRequests::Counted(s, "1.1.0", 2026, 200);
    s = RatingRequests::Counted(s, "1.2.0", 2026, 300);
    EXPECT_EQ(s.RequestsThisYear, 3);
    // Version 1.3.0 has not been asked yet, so only the yearly count of 3 can be what refuses it.
    EXPECT_FALSE(RatingRequests::Allowed(s, "1.3.0", 2026)) << "a fourth request in 2026";
    s = RatingRequests::Counted(s, "1.3.0", 2027, 400);
    // The count starts again at 1 and not 0, because the request that opens the new year is itself
    // counted.
    EXPECT_EQ(s.RequestsThisYear, 1) << "a new year starts a new count";
    EXPECT_EQ(s.Year, 2027);
    EXPECT_TRUE(RatingRequests::Allowed(s, "1.4.0", 2027));
}

TEST(RatingRequests, TheBookkeepingLastsInThePreferences) {
    const auto dir = std::filesystem::temp_directory_path() / ("valkyn-rating-" + std::to_string(::getpid()));
    // Preferences left by an earlier run with the same process id would make the first AllowedNow
    // fail.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The folder is set before the reset, so that what is read afterwards comes from this empty
    // folder.
    engine::Device::SetDataFolder(dir);
    engine::Preferences::Reset();
    EXPECT_TRUE(RatingRequests::AllowedNow());
    RatingRequests::CountRequestNow();
    EXPECT_FALSE(RatingRequests::AllowedNow()) << "asked once in this version";
    // A later launch reads the same file.
    engine::Preferences::Reset();
    const RatingState read = RatingRequests::Load();
    EXPECT_EQ(read.RequestsThisYear, 1);
    // Compared with the game's own year and version, so that the test holds in any year and for
    // any release.
    EXPECT_EQ(read.Year, RatingRequests::CurrentYear());
    EXPECT_EQ(read.LastVersion, RatingRequests::GameVersion());
    EXPECT_GT(read.LastRequest, 0);
    EXPECT_FALSE(read.Off);
    RatingRequests::SwitchOff();
    engine::Preferences::Reset();
    EXPECT_TRUE(RatingRequests::Load().Off);
    // Drops the switched-off state from memory before its folder goes, so that it doesn't reach
    // later tests in this process.
    engine::Preferences::Reset();
    std::filesystem::remove_all(dir);
}

} // namespace
