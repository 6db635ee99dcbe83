// Game services: player events, achievements and leaderboards.
#include <set>

#include "server/Checks.h"
#include "server/Routes.h"

namespace vserver {

using namespace checks;

// ---- events ----------------------------------------------------------------------------------

json Service::Event(int64_t account, const json& body) {
    // Names must match exactly, including case; a new kind of event is refused until it is listed
    // here.
    static const std::set<std::string> names = {"StartedTutorial", "FinishedTutorial", "FailedTutorial",
                                                "StartedGameFromTutorial", "StartedGame", "Defeat", "Endgame",
                                                "StartedQuest", "FailedQuest", "FinishedQuest", "PurchaseCharacter",
                                                "SelectedSkill"};
    Object(body);
    const std::string name = String(body, "name", 64);
    if (!names.count(name)) Bad("\"name\" is not a known event");
    // Starts as the empty variant, the one Row::IsNull tests for, and stays so when "body" is
    // absent or an explicit null.
    Value stored;
    if (const json* b = Member(body, "body"); b && !b->is_null()) {
        if (!b->is_object()) Bad("\"body\" must be an object");
        if (b->size() > 16) Bad("\"body\" may hold at most 16 members");
        for (auto it = b->begin(); it != b->end(); ++it) {
            if (it.key().empty() || it.key().size() > 64) Bad("\"body\" keys must be 1 to 64 characters");
            const json& v = it.value();
            // Strings are judged by length in bytes, everything else by type, so the object stays
            // flat: nested objects, arrays and null are refused.
            if (v.is_string() ? v.get_ref<const std::string&>().size() > 256 : !(v.is_number() || v.is_boolean()))
                Bad("\"body\" values must be strings of up to 256 characters, numbers or booleans");
        }
        std::string text = b->dump();
        // The limits per member don't imply this one: 16 members with 64-byte keys and 256-byte
        // values already come to 5120 bytes, before quotes and escapes.
        if (text.size() > 4096) Bad("\"body\" may be at most 4 KiB");
        stored = text;
    }
    json out;
    // Write may run the function again after a lost race, so it assigns its result afresh and all
    // checking is done beforehand.
    _db.Write([&](Tx& tx) {
        auto r = tx.One("INSERT INTO events (account_id, name, body, created_at) VALUES (?, ?, ?, ?) RETURNING id",
                        {account, name, stored, NowMs()});
        out = {{"eventId", r->Int(0)}};
    });
    return out;
}

// ---- achievements and leaderboards -----------------------------------------------------------

namespace {
// Completion outranks the step count: a completed entry shows full steps and 100 percent whatever
// was stored. Otherwise 4 of 10 steps gives 40 percent, and a stored 12 of 10 is capped at 10.
json AchievementEntry(const AchievementConfig& a, int64_t steps, bool completed) {
    steps = std::min(steps, a.Steps);
    return {{"id", a.Id},
            {"name", a.Name},
            {"completed", completed},
            {"percentage", completed ? 100.0 : 100.0 * static_cast<double>(steps) / static_cast<double>(a.Steps)},
            {"currentSteps", completed ? a.Steps : steps},
            {"totalSteps", a.Steps}};
}
} // namespace

// The configuration decides the list and its order; the player's rows only fill it in. An
// achievement without a row appears with 0 steps, and a row whose id is no longer configured is
// left out.
json Service::Achievements(int64_t account) {
    std::unordered_map<std::string, std::pair<int64_t, bool>> have;
    _db.Read([&](Tx& tx) {
        for (const Row& r : tx.Query("SELECT achievement_id, steps, completed_at FROM achievements WHERE account_id = ?", {account}))
            have[r.Text(0)] = {r.Int(1), !r.IsNull(2)};
    });
    json list = json::array();
    for (const AchievementConfig& a : _content.Achievements) {
        auto it = have.find(a.Id);
        list.push_back(it == have.end() ? AchievementEntry(a, 0, false) : AchievementEntry(a, it->second.first, it->second.second));
    }
    return {{"achievements", std::move(list)}};
}

json Service::UnlockAchievement(int64_t account, const json& body) {
    Object(body);
    const AchievementConfig* a = _content.FindAchievement(String(body, "name", 128));
    if (!a) throw ApiError{404, "not_found", "There is no such achievement."};
    _db.Write([&](Tx& tx) {
        // COALESCE keeps the first completion time: unlocking at 1000 and again at 5000 leaves
        // 1000. An achievement in progress has a null there, so it takes the new time and jumps to
        // full steps.
        tx.Exec("INSERT INTO achievements (account_id, achievement_id, steps, completed_at) VALUES (?, ?, ?, ?) "
                "ON CONFLICT (account_id, achievement_id) DO UPDATE SET steps = excluded.steps, "
                "completed_at = COALESCE(achievements.completed_at, excluded.completed_at)",
                {account, a->Id, a->Steps, NowMs()});
    });
    // Needs no read back, because the statement ends in this state whether it inserted or updated.
    return AchievementEntry(*a, a->Steps, true);
}

json Service::ProgressAchievement(int64_t account, const json& body) {
    Object(body);
    const AchievementConfig* a = _content.FindAchievement(String(body, "name", 128));
    if (!a) throw ApiError{404, "not_found", "There is no such achievement."};
    const int64_t steps = Whole(body, "steps", 1, 10000);
    int64_t now = 0;
    bool completed = false;
    // One statement adds the steps, so that progress reported at once from two places adds up.
    _db.Write([&](Tx& tx) {
        // Read once, so the insert and update branches would store the same completion time.
        const int64_t at = NowMs();
        // With 7 of 10 steps stored, a report of 5 reaches 12, so steps becomes 10 and
        // completed_at is set; with no row, the same report inserts 5 and a null time. Both CASE
        // expressions see the row as it was before the update, which is why the second repeats the
        // addition. Placeholders are positional, so the parameter list must follow the order in
        // the text.
        auto r = tx.One("INSERT INTO achievements (account_id, achievement_id, steps, completed_at) VALUES (?, ?, ?, ?) "
                        "ON CONFLICT (account_id, achievement_id) DO UPDATE SET "
                        "steps = CASE WHEN achievements.steps + ? >= ? THEN ? ELSE achievements.steps + ? END, "
                        "completed_at = CASE WHEN achievements.completed_at IS NOT NULL THEN achievements.completed_at "
                        "WHEN achievements.steps + ? >= ? THEN ? ELSE NULL END "
                        "RETURNING steps, completed_at",
                        {account, a->Id, std::min(steps, a->Steps), steps >= a->Steps ? Value(at) : Value(), steps, a->Steps,
                         a->Steps, steps, steps, a->Steps, at});
        // Taken from RETURNING, since only the database knows the sum once other reports have been
        // added.
        now = r->Int(0);
        completed = !r->IsNull(1);
    });
    return AchievementEntry(*a, now, completed);
}

namespace {
// Tells a missing name (a bad request) from an unknown one (404). The result refers into the given
// Content and must not outlive it.
const LeaderboardConfig& Board(const Content& c, const std::string& name) {
    if (name.empty()) Bad("\"board\" must name a leaderboard");
    const LeaderboardConfig* b = c.FindBoard(name);
    if (!b) throw ApiError{404, "not_found", "There is no such leaderboard."};
    return *b;
}

// Reads a number from query text. Empty text gives the fallback, which is not checked against the
// range.
int64_t Count(const std::string& text, const char* key, int64_t lo, int64_t hi, int64_t fallback) {
    if (text.empty()) return fallback;
    // Six digits at most keeps stoll from overflowing, and the digit test refuses signs and
    // blanks, so "-1" fails here and not at the range.
    if (text.size() > 6 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        Bad(std::string("\"") + key + "\" must be a whole number");
    int64_t n = std::stoll(text);
    if (n < lo || n > hi)
        Bad(std::string("\"") + key + "\" must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    return n;
}

// The player's rank on a board: higher scores first, ties by who reached the score first.
std::optional<std::pair<int64_t, int64_t>> RankOf(Tx& tx, const std::string& board, int64_t account) {
    auto me = tx.One("SELECT score, reached_at FROM scores WHERE board_id = ? AND account_id = ?", {board, account});
    if (!me) return std::nullopt;
    const int64_t score = me->Int(0), at = me->Int(1);
    // Counts the rows ahead of the player and adds one: with 90, 80 and a later 80 of their own,
    // two are ahead and the rank is 3. account_id settles equal times, so no two players share a
    // rank. This order must stay the same as the ORDER BY in Entries, or Around would cut its
    // window in the wrong place.
    auto r = tx.One("SELECT COUNT(*) FROM scores WHERE board_id = ? AND (score > ? OR (score = ? AND (reached_at < ? OR "
                    "(reached_at = ? AND account_id < ?))))",
                    {board, score, score, at, at, account});
    return std::make_pair(score, r->Int(0) + 1);
}

std::vector<json> Entries(Tx& tx, const std::string& board, int64_t offset, int64_t limit) {
    std::vector<json> out;
    // Ranks follow from the position: an offset of 14 makes the first entry rank 15.
    int64_t rank = offset;
    for (const Row& r : tx.Query("SELECT account_id, score FROM scores WHERE board_id = ? ORDER BY score DESC, reached_at, account_id "
                                 "LIMIT ? OFFSET ?",
                                 {board, limit, offset}))
        out.push_back({{"rank", ++rank}, {"player", Player(r.Int(0))}, {"score", r.Int(1)}});
    return out;
}
} // namespace

json Service::ReportScore(int64_t account, const json& body) {
    Object(body);
    const LeaderboardConfig& b = Board(_content, String(body, "board", 128));
    const int64_t score = Whole(body, "score", 0, 1'000'000'000);
    json out;
    _db.Write([&](Tx& tx) {
        // The WHERE leaves the row alone unless the score is higher. Repeating an equal score
        // therefore keeps the old reached_at, and with it the player's place among ties.
        tx.Exec("INSERT INTO scores (board_id, account_id, score, reached_at) VALUES (?, ?, ?, ?) "
                "ON CONFLICT (board_id, account_id) DO UPDATE SET score = excluded.score, reached_at = excluded.reached_at "
                "WHERE excluded.score > scores.score",
                {b.Id, account, score, NowMs()});
        // The row exists by now within this transaction, so rank can be used unchecked. The reply
        // carries the best score, not the reported one: 300 after 500 answers 500.
        auto rank = RankOf(tx, b.Id, account);
        out = {{"board", b.Name}, {"score", rank->first}, {"rank", rank->second}};
    });
    return out;
}

json Service::PlayerScore(int64_t account, const std::string& board) {
    const LeaderboardConfig& b = Board(_content, board);
    json out;
    _db.Read([&](Tx& tx) {
        auto rank = RankOf(tx, b.Id, account);
        // A player without a score gets null for both, not an error.
        out = {{"board", b.Name}, {"score", rank ? json(rank->first) : json()}, {"rank", rank ? json(rank->second) : json()}};
    });
    return out;
}

json Service::Top(const std::string& board, const std::string& limit) {
    const LeaderboardConfig& b = Board(_content, board);
    const int64_t n = Count(limit, "limit", 1, 100, 100);
    json out;
    _db.Read([&](Tx& tx) { out = {{"board", b.Name}, {"entries", Entries(tx, b.Id, 0, n)}}; });
    return out;
}

json Service::Around(int64_t account, const std::string& board, const std::string& count) {
    const LeaderboardConfig& b = Board(_content, board);
    const int64_t n = Count(count, "count", 1, 25, 5);
    json out;
    // Rank and entries come from one read transaction, so a score arriving in between can't shift
    // the window off the player. Without a score the list is empty.
    _db.Read([&](Tx& tx) {
        auto rank = RankOf(tx, b.Id, account);
        std::vector<json> entries;
        if (rank) {
            // The window is n places either side, cut at the top. Rank 20 with n = 5 starts at
            // offset 14 and takes 11 rows, ranks 15 to 25; rank 3 starts at 0 and takes 8.
            const int64_t from = std::max<int64_t>(0, rank->second - 1 - n);
            entries = Entries(tx, b.Id, from, rank->second + n - from);
        }
        out = {{"board", b.Name}, {"entries", entries}};
    });
    return out;
}

std::vector<BoardTop> Service::AllBoardsTop(int limit) {
    std::vector<BoardTop> out;
    // One read covers all the boards, so they show the same moment. The limit goes to the query as
    // it is; the caller picks a sensible one.
    _db.Read([&](Tx& tx) {
        for (const LeaderboardConfig& b : _content.Leaderboards) out.push_back({b.Name, Entries(tx, b.Id, 0, limit)});
    });
    return out;
}

void GameServiceRoutes(Routes& routes, Service& service) {
    // Handlers copy this pointer and run after this function has returned, so the service must
    // outlive the routes. They catch nothing: an ApiError passes on to whatever calls them.
    Service* s = &service;
    auto reply = [](Call& c, const json& body) { SendJson(c.Res, 200, body); };
    routes.Post("/v1/events", "/v1/events", true, [s, reply](Call& c) { reply(c, s->Event(c.Account, ParseBody(c.Req, false))); });
    routes.Get("/v1/achievements", "/v1/achievements", true, [s, reply](Call& c) { reply(c, s->Achievements(c.Account)); });
    routes.Post("/v1/achievements/unlock", "/v1/achievements/unlock", true,
                [s, reply](Call& c) { reply(c, s->UnlockAchievement(c.Account, ParseBody(c.Req, false))); });
    routes.Post("/v1/achievements/progress", "/v1/achievements/progress", true,
                [s, reply](Call& c) { reply(c, s->ProgressAchievement(c.Account, ParseBody(c.Req, false))); });
    routes.Post("/v1/leaderboards/score", "/v1/leaderboards/score", true,
                [s, reply](Call& c) { reply(c, s->ReportScore(c.Account, ParseBody(c.Req, false))); });
    routes.Get("/v1/leaderboards/score", "/v1/leaderboards/score", true,
               [s, reply](Call& c) { reply(c, s->PlayerScore(c.Account, c.Req.Param("board"))); });
    // The one route here registered with false; its handler is also the only one that doesn't read
    // c.Account.
    routes.Get("/v1/leaderboards/top", "/v1/leaderboards/top", false,
               [s, reply](Call& c) { reply(c, s->Top(c.Req.Param("board"), c.Req.Param("limit"))); });
    routes.Get("/v1/leaderboards/around", "/v1/leaderboards/around", true,
               [s, reply](Call& c) { reply(c, s->Around(c.Account, c.Req.Param("board"), c.Req.Param("count"))); });
}

} // namespace vserver
