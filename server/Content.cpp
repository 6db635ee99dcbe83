/*
 * Turns two JSON texts, the catalogue and the game services, into a checked Content and answers
 * lookups in it. Parse goes through the small readers Text, Whole and Array, which throw a
 * runtime_error saying where a value is wrong, so a Content is either complete or not made. The
 * Find functions then search its lists one by one, and BuiltIn keeps one shared copy of the
 * embedded data.
 */
#include "server/Content.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vserver {
namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

std::string Text(const json& o, const char* key, const std::string& where) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string() || it->get<std::string>().empty())
        Fail(where + ": \"" + key + "\" must be a non-empty string");
    return it->get<std::string>();
}

// The number must be written as an integer: 5.0 is a float to the parser and is refused. Both
// bounds are allowed values.
int64_t Whole(const json& o, const char* key, const std::string& where, int64_t lo, int64_t hi) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number_integer()) Fail(where + ": \"" + key + "\" must be a whole number");
    int64_t v = it->get<int64_t>();
    if (v < lo || v > hi) Fail(where + ": \"" + key + "\" is out of range");
    return v;
}

// Returns a reference into o, so o must outlive its use; Parse keeps both documents in locals
// while it loops.
const json& Array(const json& o, const char* key, const std::string& where) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_array()) Fail(where + ": \"" + key + "\" must be an array");
    return *it;
}

} // namespace

// The pointer leads into Items: it holds as long as this Content lives and the list is unchanged.
// Null for an unknown id.
const CatalogueItem* Content::FindItem(std::string_view itemId) const {
    for (const CatalogueItem& i : Items)
        if (i.ItemId == itemId) return &i;
    return nullptr;
}

// One argument serves for name or id. Parse refuses a name or id that is already taken by either,
// so at most one entry matches.
const AchievementConfig* Content::FindAchievement(std::string_view nameOrId) const {
    for (const AchievementConfig& a : Achievements)
        if (a.Name == nameOrId || a.Id == nameOrId) return &a;
    return nullptr;
}

const LeaderboardConfig* Content::FindBoard(std::string_view nameOrId) const {
    for (const LeaderboardConfig& b : Leaderboards)
        if (b.Name == nameOrId || b.Id == nameOrId) return &b;
    return nullptr;
}

Content Content::Parse(std::string_view catalogueJson, std::string_view gameServicesJson) {
    Content c;
    // With exceptions off, broken JSON comes back as a discarded value, which is no object and
    // fails the next check with our own message.
    json cat = json::parse(catalogueJson, nullptr, false);
    if (!cat.is_object()) Fail("catalogue: not a JSON object");
    c.Currency = Text(cat, "currency", "catalogue");
    std::set<std::string> seen;
    for (const json& item : Array(cat, "items", "catalogue")) {
        if (!item.is_object()) Fail("catalogue: every item must be an object");
        CatalogueItem i{Text(item, "itemId", "catalogue item"), Whole(item, "price", "catalogue item", 1, 1'000'000)};
        if (!seen.insert(i.ItemId).second) Fail("catalogue: item \"" + i.ItemId + "\" is listed twice");
        c.Items.push_back(std::move(i));
    }
    // Cheapest first; items of equal price keep their catalogue order, so prices 5, 3, 5 become 3,
    // first 5, second 5.
    std::stable_sort(c.Items.begin(), c.Items.end(),
                     [](const CatalogueItem& a, const CatalogueItem& b) { return a.Price < b.Price; });

    json gs = json::parse(gameServicesJson, nullptr, false);
    if (!gs.is_object()) Fail("game services: not a JSON object");
    // Cleared between the lists, so an achievement may share its name with an item or a
    // leaderboard.
    seen.clear();
    for (const json& a : Array(gs, "achievements", "game services")) {
        if (!a.is_object()) Fail("game services: every achievement must be an object");
        AchievementConfig ac{Text(a, "type", "achievement"), Text(a, "name", "achievement"), Text(a, "id", "achievement"),
                             Whole(a, "steps", "achievement", 1, 1'000'000)};
        // Names and ids go into one set because the lookup accepts either; a name equal to another
        // entry's id would make it ambiguous.
        if (!seen.insert(ac.Name).second || !seen.insert(ac.Id).second)
            Fail("game services: achievement \"" + ac.Name + "\" is listed twice");
        c.Achievements.push_back(std::move(ac));
    }
    seen.clear();
    for (const json& b : Array(gs, "leaderboards", "game services")) {
        if (!b.is_object()) Fail("game services: every leaderboard must be an object");
        LeaderboardConfig lc{Text(b, "name", "leaderboard"), Text(b, "id", "leaderboard")};
        if (!seen.insert(lc.Name).second || !seen.insert(lc.Id).second)
            Fail("game services: leaderboard \"" + lc.Name + "\" is listed twice");
        c.Leaderboards.push_back(std::move(lc));
    }
    return c;
}

// Parsed on the first call, once even when several threads arrive together. If parsing throws,
// nothing is kept and the next call tries again.
const Content& Content::BuiltIn() {
    static const Content c = Parse(BuiltIn_catalogue(), BuiltIn_gameservices());
    return c;
}

} // namespace vserver
