#pragma once
// The game services the achievements and the leaderboards use, on valkyn-server: unlock and
// progress by configured name, the player's achievements, and the four boards by name. Every
// call answers on the main thread; offline it answers at once as a failure.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace game {

struct PlatformAchievement {
    std::string Id;
    bool Completed = false;
    double Percentage = 0.0;
    int64_t CurrentSteps = 0;
};

struct LeaderboardEntry {
    int64_t Rank = 0;
    std::string Player;
    int64_t Score = 0;
};

// The player's place on a board: none when he has no score there.
struct PlayerScore {
    std::optional<int64_t> Score;
    std::optional<int64_t> Rank;
};

class GameServices {
public:
    static constexpr const char* STARS_IN_A_GAME = "Stars collected in a game";
    static constexpr const char* TOTAL_STARS = "Total stars collected";
    static constexpr const char* TOME_STAGE = "Highest stage returning the Tome of Knowledge";
    static constexpr const char* QUESTS_COMPLETED = "Quests Completed";
    // The boards in the order the views show them.
    static const std::vector<std::string>& Boards();

    static void UnlockAchievement(const std::string& name, std::function<void(bool)> done = {});
    static void IncrementAchievement(const std::string& name, int steps, std::function<void(bool)> done = {});
    // Nothing on any failure.
    static void LoadAchievements(std::function<void(std::optional<std::vector<PlatformAchievement>>)> done);
    static void ReportScore(const std::string& board, int64_t score, std::function<void(bool)> done = {});
    static void LoadPlayerScore(const std::string& board, std::function<void(std::optional<PlayerScore>)> done);
    static void LoadTopScores(const std::string& board, int limit,
                              std::function<void(std::optional<std::vector<LeaderboardEntry>>)> done);
    // The entries from count above the player to count below.
    static void LoadScoresAround(const std::string& board, int count,
                                 std::function<void(std::optional<std::vector<LeaderboardEntry>>)> done);

    // The answers' readers (nothing when the body is not what the server sends).
    static std::optional<std::vector<PlatformAchievement>> ReadAchievements(const std::string& body);
    static std::optional<PlayerScore> ReadPlayerScore(const std::string& body);
    static std::optional<std::vector<LeaderboardEntry>> ReadEntries(const std::string& body);
    // A query value as a URL carries it.
    static std::string Encode(const std::string& value);
};

} // namespace game
