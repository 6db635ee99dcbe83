// The server-side scripts: the account's record, completed levels, the daily streak, statistics
// and gold.
#include <set>

#include "server/Checks.h"
#include "server/Routes.h"

namespace vserver {

using namespace checks;

// ---- scripts ---------------------------------------------------------------------------------

Reply Service::Script(int64_t account, const std::string& name, const json& arg, const std::string& key) {
    // Wraps a script's value in the envelope that all scripts answer with. It holds name by
    // reference, so it must not be kept beyond this call.
    auto result = [&](json r) { return Reply{200, {{"functionName", name}, {"functionResult", std::move(r)}}}; };
    // What a repeated key must match; only writes with a key need it.
    const std::string request = key.empty() ? std::string() : "script:" + name + ":" + Sha256Hex(arg.dump());

    // The two reading scripts ignore the key: repeating them changes nothing. All queries here
    // share one Read, so the account row and the lists come from the same snapshot.
    if (name == "getGeneralData") {
        json out;
        _db.Read([&](Tx& tx) {
            auto a = tx.One("SELECT daily_streak, last_daily_id, gold FROM accounts WHERE id = ?", {account});
            // Without an account row there is nothing to report, so the read ends in an error
            // instead of an answer full of zeros.
            if (!a) throw UNAUTHORIZED;
            json characters = json::array();
            for (const Row& r : tx.Query("SELECT item_id FROM owned_items WHERE account_id = ? ORDER BY item_id", {account}))
                characters.push_back(r.Text(0));
            out = {{"CompletedQuests", IdList(tx.Query("SELECT level FROM completed_levels WHERE account_id = ? AND kind = ? ORDER BY level",
                                                       {account, KIND_QUEST}))},
                   {"CompletedTutorials", IdList(tx.Query("SELECT level FROM completed_levels WHERE account_id = ? AND kind = ? ORDER BY level",
                                                          {account, KIND_TUTORIAL}))},
                   {"DailyQuestStreak", a->Int(0)},
                   {"LastDailyId", a->Int(1)},
                   {"QuestAmount", QuestAmount()},
                   {"GoldCoins", a->Int(2)},
                   {"Characters", std::move(characters)}};
        });
        return result(std::move(out));
    }
    if (name == "getStatistics") {
        json out;
        _db.Read([&](Tx& tx) {
            // The global count lies spread over several rows, which updateStatistic fills in turn,
            // so it has to be summed. COALESCE turns the NULL that SUM gives for an empty table
            // into 0.
            auto g = tx.One("SELECT COALESCE(SUM(kills), 0) FROM global_kills");
            auto p = tx.One("SELECT kills FROM accounts WHERE id = ?", {account});
            out = {{"GlobalKills", g ? g->Int(0) : 0}, {"PlayerKills", p ? p->Int(0) : 0}};
        });
        return result(std::move(out));
    }
    if (name == "completedLevel") {
        Object(arg);
        const std::string which = String(arg, "name", 32);
        if (which != "quest" && which != "tutorial") Bad("\"name\" must be \"quest\" or \"tutorial\"");
        const json* levels = Member(arg, "levels");
        if (!levels || !levels->is_array()) Bad("\"levels\" must be an array of whole numbers");
        if (levels->empty() || levels->size() > 1000) Bad("\"levels\" must hold 1 to 1000 entries");
        // Quests count up from 1 to today's QuestAmount, tutorials run from -6 to -1. On 11
        // October 2018 QuestAmount is 10, so quest 10 is accepted and quest 11 refused.
        const int64_t lo = which == "quest" ? 1 : -6, hi = which == "quest" ? QuestAmount() : -1;
        // The set drops duplicates: [3, 1, 3] leads to two inserts, 1 and then 3.
        std::set<int64_t> ids;
        for (const json& l : *levels) {
            if (!l.is_number_integer()) Bad("\"levels\" must be an array of whole numbers");
            // Read as int64_t, 18446744073709551615 would wrap to -1 and pass as a tutorial level.
            // Clamped to INT64_MAX it fails the range check instead.
            int64_t v = l.is_number_unsigned() && l.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : l.get<int64_t>();
            if (v < lo || v > hi)
                Bad("\"levels\": " + which + " levels run from " + std::to_string(lo) + " to " + std::to_string(hi));
            ids.insert(v);
        }
        // All levels were checked before the transaction starts, so one bad entry refuses the
        // whole list. A level already stored is skipped by ON CONFLICT, so even a repeat without a
        // key does no harm.
        return Idempotent(account, key, request, [&](Tx& tx) {
            for (int64_t id : ids)
                tx.Exec("INSERT INTO completed_levels (account_id, kind, level) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
                        {account, which == "quest" ? KIND_QUEST : KIND_TUTORIAL, id});
            return result(nullptr);
        });
    }
    if (name == "addToStreak") {
        Object(arg);
        const bool reset = Flag(arg, "reset", std::nullopt);
        const int64_t daily = Whole(arg, "dailyId", 0, QuestAmount());
        return Idempotent(account, key, request, [&](Tx& tx) {
            // A reset leaves last_daily_id as it was; dailyId is read in both cases but stored
            // only when the streak grows. The increment is not repeatable by itself: a retry
            // counts twice unless it carries the same key.
            if (reset) tx.Exec("UPDATE accounts SET daily_streak = 0 WHERE id = ?", {account});
            else tx.Exec("UPDATE accounts SET daily_streak = daily_streak + 1, last_daily_id = ? WHERE id = ?", {daily, account});
            return result(nullptr);
        });
    }
    if (name == "updateStatistic") {
        Object(arg);
        const std::string stat = String(arg, "name", 32);
        if (stat != "kills" && stat != "gamesPlayed") Bad("\"name\" must be \"kills\" or \"gamesPlayed\"");
        const int64_t amount = Whole(arg, "amount", 0, stat == "kills" ? 1000 : 10);
        return Idempotent(account, key, request, [&](Tx& tx) {
            // The player's total and the global one change in the same transaction, so a failure
            // cannot leave just one of them raised.
            if (stat == "kills") {
                tx.Exec("UPDATE accounts SET kills = kills + ? WHERE id = ?", {amount, account});
                // Spread over slots so that servers sharing a database do not queue on one row.
                const int64_t slot = static_cast<int64_t>(_slot.fetch_add(1) % GLOBAL_SLOTS);
                // UPDATE creates no row: each slot from 0 to GLOBAL_SLOTS - 1 must already exist,
                // or its kills are not counted.
                tx.Exec("UPDATE global_kills SET kills = kills + ? WHERE slot = ?", {amount, slot});
            } else {
                tx.Exec("UPDATE accounts SET games_played = games_played + ? WHERE id = ?", {amount, account});
            }
            return result(nullptr);
        });
    }
    if (name == "addGold") {
        Object(arg);
        const int64_t amount = Whole(arg, "amount", 0, 1000);
        return Idempotent(account, key, request, [&](Tx& tx) {
            // The addition happens inside the statement and RETURNING reads the new balance back,
            // so no other write can slip in between reading and adding.
            auto r = tx.One("UPDATE accounts SET gold = gold + ? WHERE id = ? RETURNING gold", {amount, account});
            // Throwing here rolls back the transaction, including the row that claimed the key, so
            // the key is not used up.
            if (!r) throw UNAUTHORIZED;
            return result({{"GoldCoins", r->Int(0)}});
        });
    }
    throw ApiError{404, "not_found", "There is no script \"" + name + "\"."};
}

void ScriptRoutes(Routes& routes, Service& service) {
    // The handler outlives this function, so it copies a pointer; the service must live as long as
    // the routes do.
    Service* s = &service;
    // Find has already held the name to 1 to 64 of these characters and put it in Captures.
    // Passing true to ParseBody lets a script without arguments be called with an empty body.
    routes.Post(PathPattern{"/v1/scripts/", "A-Za-z0-9_", 64, ""}, "/v1/scripts/:name", true, [s](Call& c) {
        Reply r = s->Script(c.Account, c.Captures.at(0), ParseBody(c.Req, true), IdempotencyKey(c.Req));
        SendJson(c.Res, r.Status, r.Body);
    });
}

} // namespace vserver
