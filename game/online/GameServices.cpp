/*
 * Turns achievement and leaderboard calls into requests to the game's server, and its JSON answers
 * into the game's own types. Each request goes through BackendHelper::GameServicesCall, with POST
 * values in a JSON body and board names percent-encoded in a GET query. Numbers are brought into
 * the accepted range before sending. The answer arrives in a callback: writes pass on whether they
 * succeeded, and loads hand a good body to a Read method, giving none when the call failed or the
 * body has the wrong shape.
 */
#include "game/online/GameServices.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <utility>

#include "game/online/BackendHelper.h"

namespace game {

namespace {

using json = nlohmann::json;

// The server's own limits.
constexpr int MOST_STEPS_PER_CALL = 10'000;
constexpr int64_t HIGHEST_SCORE = 1'000'000'000;

// Writes compact JSON, replacing bytes that are not valid UTF-8. With the default handling, a
// badly encoded name would make dump throw out of the calling method.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// A missing key and an explicit null both mean no value. Anything else that is not an integer
// throws, even 3.0, and ReadPlayerScore catches it and rejects the whole answer.
std::optional<int64_t> OptionalWhole(const json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_number_integer()) throw json::type_error::create(302, std::string(key) + " is not a whole number", nullptr);
    return it->get<int64_t>();
}

// Callers may leave the callback empty; calling an empty std::function would throw.
void Each(std::function<void(bool)> done, bool ok) {
    if (done) done(ok);
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference may be held.
const std::vector<std::string>& GameServices::Boards() {
    static const std::vector<std::string> boards{STARS_IN_A_GAME, TOTAL_STARS, TOME_STAGE, QUESTS_COMPLETED};
    return boards;
}

// Letters, digits and - _ . ~ pass through, and every other byte becomes % and two hex digits. The
// byte 0xC3 gives C (12) from its high half and 3 from its low half, so "é" in UTF-8 becomes
// "%C3%A9". The loop variable must be unsigned: a negative char would index outside HEX and is not
// a valid argument for isalnum.
std::string GameServices::Encode(const std::string& value) {
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

void GameServices::UnlockAchievement(const std::string& name, std::function<void(bool)> done) {
    BackendHelper::GameServicesCall("POST", "/v1/achievements/unlock", Dump(json{{"name", name}}),
                                    [done = std::move(done)](bool ok, const std::string&) { Each(done, ok); });
}

void GameServices::IncrementAchievement(const std::string& name, int steps, std::function<void(bool)> done) {
    // Nothing to add counts as success. No request is made, and the callback runs before this
    // method returns, so callers must be ready for it that early.
    if (steps < 1) {
        Each(done, true);
        return;
    }
    // The server takes so many at once; more than that is more than any goal.
    steps = std::min(steps, MOST_STEPS_PER_CALL);
    BackendHelper::GameServicesCall("POST", "/v1/achievements/progress", Dump(json{{"name", name}, {"steps", steps}}),
                                    [done = std::move(done)](bool ok, const std::string&) { Each(done, ok); });
}

// A player with no achievements gets an empty list; none at all means the answer could not be had
// or read.
void GameServices::LoadAchievements(std::function<void(std::optional<std::vector<PlatformAchievement>>)> done) {
    BackendHelper::GameServicesCall("GET", "/v1/achievements", "", [done = std::move(done)](bool ok, const std::string& body) {
        if (done) done(ok ? ReadAchievements(body) : std::nullopt);
    });
}

void GameServices::ReportScore(const std::string& board, int64_t score, std::function<void(bool)> done) {
    // A score of -5 is sent as 0 and 2'000'000'000 as 1'000'000'000. The caller is not told that
    // its value was changed.
    score = std::clamp<int64_t>(score, 0, HIGHEST_SCORE);
    BackendHelper::GameServicesCall("POST", "/v1/leaderboards/score", Dump(json{{"board", board}, {"score", score}}),
                                    [done = std::move(done)](bool ok, const std::string&) { Each(done, ok); });
}

// Two levels of absence: no PlayerScore means that the load failed, while a PlayerScore with an
// empty score or rank means the server answered without that value.
void GameServices::LoadPlayerScore(const std::string& board, std::function<void(std::optional<PlayerScore>)> done) {
    BackendHelper::GameServicesCall("GET", "/v1/leaderboards/score?board=" + Encode(board), "",
                                    [done = std::move(done)](bool ok, const std::string& body) {
                                        if (done) done(ok ? ReadPlayerScore(body) : std::nullopt);
                                    });
}

void GameServices::LoadTopScores(const std::string& board, int limit,
                                 std::function<void(std::optional<std::vector<LeaderboardEntry>>)> done) {
    // A limit of 0 asks for 1 entry and 500 asks for 100, so fewer entries than wanted may come
    // back.
    limit = std::clamp(limit, 1, 100);
    BackendHelper::GameServicesCall("GET", "/v1/leaderboards/top?board=" + Encode(board) + "&limit=" + std::to_string(limit), "",
                                    [done = std::move(done)](bool ok, const std::string& body) {
                                        if (done) done(ok ? ReadEntries(body) : std::nullopt);
                                    });
}

void GameServices::LoadScoresAround(const std::string& board, int count,
                                    std::function<void(std::optional<std::vector<LeaderboardEntry>>)> done) {
    // Brought into 1 to 25, a narrower range than LoadTopScores has: 40 asks for 25.
    count = std::clamp(count, 1, 25);
    BackendHelper::GameServicesCall("GET", "/v1/leaderboards/around?board=" + Encode(board) + "&count=" + std::to_string(count), "",
                                    [done = std::move(done)](bool ok, const std::string& body) {
                                        if (done) done(ok ? ReadEntries(body) : std::nullopt);
                                    });
}

std::optional<std::vector<PlatformAchievement>> GameServices::ReadAchievements(const std::string& body) {
    // Bad JSON gives a discarded value instead of an exception, and the shape test below turns
    // that into none.
    const json j = json::parse(body, nullptr, false);
    if (!j.is_object() || !j.contains("achievements") || !j["achievements"].is_array()) return std::nullopt;
    std::vector<PlatformAchievement> out;
    for (const json& a : j["achievements"]) {
        // One entry the game cannot read is skipped; the others still count.
        if (!a.is_object() || !a.contains("id") || !a["id"].is_string()) continue;
        PlatformAchievement p;
        p.Id = a["id"].get<std::string>();
        p.Completed = a.value("completed", false);
        // The percentage may be any number, 50 or 50.5, but the steps must be an integer. A field
        // that is missing or of another type leaves PlatformAchievement's initial value and does
        // not cost the entry.
        if (a.contains("percentage") && a["percentage"].is_number()) p.Percentage = a["percentage"].get<double>();
        if (a.contains("currentSteps") && a["currentSteps"].is_number_integer()) p.CurrentSteps = a["currentSteps"].get<int64_t>();
        out.push_back(std::move(p));
    }
    return out;
}

// Rejects the answer as a whole when either field has a wrong type, unlike the list readers, which
// drop single entries.
std::optional<PlayerScore> GameServices::ReadPlayerScore(const std::string& body) {
    const json j = json::parse(body, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    try {
        return PlayerScore{OptionalWhole(j, "score"), OptionalWhole(j, "rank")};
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<LeaderboardEntry>> GameServices::ReadEntries(const std::string& body) {
    const json j = json::parse(body, nullptr, false);
    if (!j.is_object() || !j.contains("entries") || !j["entries"].is_array()) return std::nullopt;
    std::vector<LeaderboardEntry> out;
    for (const json& e : j["entries"]) {
        // Rank and score are required, and an entry without both as integers is left out. The
        // remaining entries keep the server's order.
        if (!e.is_object() || !e.contains("rank") || !e["rank"].is_number_integer() || !e.contains("score") ||
            !e["score"].is_number_integer())
            continue;
        // The player's name is optional: an entry without one is kept with an empty name, so
        // whoever shows the list must allow for that.
        out.push_back({e["rank"].get<int64_t>(), e.value("player", std::string()), e["score"].get<int64_t>()});
    }
    return out;
}

} // namespace game
