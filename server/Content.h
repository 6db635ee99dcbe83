#pragma once
// The server's data: the hero-class catalogue priced in "GC" and the game-services
// configuration (achievements with their steps, the leaderboards), both compiled in from
// server/content.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vserver {

std::string_view BuiltIn_catalogue();
std::string_view BuiltIn_gameservices();

struct CatalogueItem {
    std::string ItemId;
    int64_t Price = 0;
};

struct AchievementConfig {
    std::string Type;  // the game's enumeration name, e.g. "LayOnHands"
    std::string Name;  // the configured name the game sends, e.g. "Lay On Hands"
    std::string Id;    // the platform identifier, e.g. "lay_on_hands"
    int64_t Steps = 1; // 1: unlocked at once
};

struct LeaderboardConfig {
    std::string Name;
    std::string Id;
};

struct Content {
    std::string Currency;
    std::vector<CatalogueItem> Items; // cheapest first
    std::vector<AchievementConfig> Achievements;
    std::vector<LeaderboardConfig> Leaderboards;

    const CatalogueItem* FindItem(std::string_view itemId) const;
    const AchievementConfig* FindAchievement(std::string_view nameOrId) const;
    const LeaderboardConfig* FindBoard(std::string_view nameOrId) const;

    // Reads both documents; throws std::runtime_error naming the first problem.
    static Content Parse(std::string_view catalogueJson, std::string_view gameServicesJson);
    static const Content& BuiltIn();
};

} // namespace vserver
