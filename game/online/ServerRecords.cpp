/*
 * Turns the server's JSON answers into values the game can use, checking type and range on the
 * way. Each reader passes the body through Parse, which refuses empty, too deeply nested or
 * malformed text, and then picks fields with Member, which treats null as missing. ReadGeneral
 * knows two outcomes for a bad value: a wrong type or an impossible number refuses the whole
 * record, while a merely implausible one is corrected and noted in Adjusted. The other readers
 * give all or nothing. No state is kept between calls.
 */
#include "game/online/ServerRecords.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <set>

#include "game/models/Enums.h"
#include "game/models/SaveValidation.h"

namespace game {

namespace {

using json = nlohmann::json;

// The six lessons' levels (TutorialType).
constexpr int32_t FIRST_TUTORIAL = -6;
// Both ends are valid ids, so -6 and -1 pass, while 0 or -7 refuses the record.
constexpr int32_t LAST_TUTORIAL = -1;

// nlohmann's parser recurses once per level: deep nesting is refused before it sees the text.
bool TooDeep(std::string_view text, int limit) {
    // Brackets inside strings do not nest, so {"message":"[[["} has depth 1. The escape flag keeps
    // a \" from ending the string early. With a limit of 4, the fifth open bracket returns true.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The parser runs with exceptions off and marks bad text as discarded; that becomes nullopt here,
// so callers have one failure to check.
std::optional<json> Parse(std::string_view body, int depth) {
    if (body.empty() || TooDeep(body, depth)) return std::nullopt;
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// Thrown by the field helpers below and caught at the end of ReadGeneral, so those helpers must be
// called inside its try block.
struct Refusal {
    std::string Why;
};

// A whole number of the record's 32-bit range; anything else refuses the record.
int32_t Whole(const json& v, const char* key) {
    if (!v.is_number_integer()) throw Refusal{std::string("\"") + key + "\" is not a whole number"};
    // Unsigned values are compared as uint64_t because a cast to int64_t first could wrap:
    // 18446744073709551615 would turn into -1 and pass as in range. A number such as 3.0 is stored
    // as a float and was refused above.
    if (v.is_number_unsigned() ? v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                               : (v.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                                  v.get<int64_t>() > std::numeric_limits<int32_t>::max()))
        throw Refusal{std::string("\"") + key + "\" is out of range"};
    return static_cast<int32_t>(v.get<int64_t>());
}

int32_t InRange(const json& v, const char* key, int32_t lo, int32_t hi) {
    const int32_t n = Whole(v, key);
    if (n < lo || n > hi)
        throw Refusal{std::string("\"") + key + "\" is " + std::to_string(n) + ", outside " + std::to_string(lo) + ".." +
                      std::to_string(hi)};
    return n;
}

// With `unique`, the first of each id is kept in its order: [3, 5, 3] gives [3, 5] and one note of
// 1 repeated id. Without it, repeats stay in the list. The length limit applies before repeats are
// taken out.
std::vector<int32_t> Ids(const json& v, const char* key, int32_t lo, int32_t hi, bool unique, std::vector<std::string>& adjusted) {
    if (!v.is_array()) throw Refusal{std::string("\"") + key + "\" is not a list"};
    if (v.size() > ServerRecords::MAX_LIST) throw Refusal{std::string("\"") + key + "\" is too long"};
    std::vector<int32_t> ids;
    ids.reserve(v.size());
    std::set<int32_t> seen;
    size_t repeated = 0;
    for (const json& e : v) {
        const int32_t id = InRange(e, key, lo, hi);
        if (unique && !seen.insert(id).second) {
            ++repeated;
            continue;
        }
        ids.push_back(id);
    }
    if (repeated > 0) adjusted.push_back(std::string("\"") + key + "\": " + std::to_string(repeated) + " repeated ids counted once");
    return ids;
}

// The pointer leads into `object` and is good only as long as the parsed document lives.
const json* Member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

} // namespace

// A negative dayCount switches off the checks against today's date. Adjusted may already hold
// notes when a later field refuses the record.
ServerRecords::General ServerRecords::ReadGeneral(std::string_view body, int32_t dayCount) {
    General out;
    const std::optional<json> parsed = Parse(body, MAX_DEPTH);
    if (!parsed || !parsed->is_object()) {
        out.Refused = "the answer is not a JSON object";
        return out;
    }
    const json* result = Member(*parsed, "functionResult");
    if (!result || !result->is_object()) {
        out.Refused = "the answer holds no record";
        return out;
    }
    try {
        GeneralSave record;
        constexpr int32_t MAX_COUNT = SaveValidation::MAX_QUESTS;
        // Missing members keep a new record's values.
        if (const json* v = Member(*result, "CompletedQuests"))
            record.CompletedQuests = Ids(*v, "CompletedQuests", 1, MAX_COUNT, true, out.Adjusted);
        if (const json* v = Member(*result, "CompletedTutorials"))
            record.CompletedTutorials = Ids(*v, "CompletedTutorials", FIRST_TUTORIAL, LAST_TUTORIAL, false, out.Adjusted);
        if (const json* v = Member(*result, "DailyQuestStreak")) record.DailyQuestStreak = InRange(*v, "DailyQuestStreak", 0, MAX_COUNT);
        if (const json* v = Member(*result, "LastDailyId")) record.LastDailyId = InRange(*v, "LastDailyId", 0, MAX_COUNT);
        // The quest count is only ever brought into range: a wrong one must not cost the rest.
        bool questAmountGiven = false;
        if (const json* v = Member(*result, "QuestAmount")) {
            // The upper bound is the 32-bit maximum, not MAX_COUNT, so that a count that is too
            // high gets as far as the corrections below instead of refusing the record.
            record.QuestAmount = InRange(*v, "QuestAmount", 0, std::numeric_limits<int32_t>::max());
            questAmountGiven = true;
        }
        if (const json* v = Member(*result, "GoldCoins"))
            record.GoldCoins = InRange(*v, "GoldCoins", 0, std::numeric_limits<int32_t>::max());
        if (const json* v = Member(*result, "Characters")) {
            if (!v->is_array()) throw Refusal{"\"Characters\" is not a list"};
            // Ten classes; a longer list is not a list of classes.
            if (v->size() > 64) throw Refusal{"\"Characters\" is too long"};
            std::vector<std::string> names;
            for (const json& e : *v) {
                if (!e.is_string() || e.get_ref<const std::string&>().size() > 64) throw Refusal{"\"Characters\" holds something other than a class name"};
                const std::string& name = e.get_ref<const std::string&>();
                const std::optional<GearSet> gear = GearSetFromName(name);
                // Valkyn is owned by everyone and never listed; a class this build does not
                // know cannot be played, so it is left out, as the file check does.
                if (!gear) {
                    out.Adjusted.push_back("\"Characters\": unknown class \"" + name.substr(0, 32) + "\" left out");
                    continue;
                }
                // Skipped without a note, unlike unknown and repeated classes, since a listed
                // Valkyn changes nothing.
                if (*gear == GearSet::Valkyn) continue;
                if (std::find(names.begin(), names.end(), name) != names.end()) {
                    out.Adjusted.push_back("\"Characters\": repeated class \"" + name + "\" counted once");
                    continue;
                }
                names.push_back(name);
            }
            // Replaces the whole list, so an empty array from the server leaves no characters,
            // while a missing member keeps the new record's own.
            record.Characters = std::move(names);
        }
        // From here on the order matters: QuestAmount must be final before the streak and
        // LastDailyId are held against it. With dayCount 100 and a longer catalogue, a count of
        // 150 becomes 101, and a streak of 120 then becomes 101 as well.
        if (dayCount >= 0 && record.QuestAmount > dayCount + 1) {
            out.Adjusted.push_back("\"QuestAmount\" " + std::to_string(record.QuestAmount) + " brought down to " +
                                   std::to_string(dayCount + 1) + ", one day past today");
            record.QuestAmount = dayCount + 1;
        }
        if (record.QuestAmount > MAX_COUNT) {
            out.Adjusted.push_back("\"QuestAmount\" " + std::to_string(record.QuestAmount) + " brought down to " +
                                   std::to_string(MAX_COUNT) + ", the catalogue's end");
            record.QuestAmount = MAX_COUNT;
        }
        // Missing, null or behind today: today's count, as without the server, so the quest list
        // never empties.
        if (dayCount >= 0 && record.QuestAmount < std::min(dayCount, MAX_COUNT)) {
            // A count the server did not send is filled in without a note; only one it did send
            // counts as corrected. With dayCount 100, 99 is raised to 100, while 100 and 101
            // stand.
            if (questAmountGiven)
                out.Adjusted.push_back("\"QuestAmount\" " + std::to_string(record.QuestAmount) + " raised to today's " +
                                       std::to_string(std::min(dayCount, MAX_COUNT)));
            record.QuestAmount = std::min(dayCount, MAX_COUNT);
        }
        // No streak is longer than the daily quests there have been.
        if (record.DailyQuestStreak > record.QuestAmount) {
            out.Adjusted.push_back("\"DailyQuestStreak\" " + std::to_string(record.DailyQuestStreak) +
                                   " brought down to the quest count");
            record.DailyQuestStreak = record.QuestAmount;
        }
        if (record.LastDailyId > record.QuestAmount) {
            out.Adjusted.push_back("\"LastDailyId\" " + std::to_string(record.LastDailyId) + " brought down to the quest count");
            record.LastDailyId = record.QuestAmount;
        }
        // Set only once every field has passed, so a refused record hands over none of its values.
        out.Record = std::move(record);
    } catch (const Refusal& r) {
        out.Refused = r.Why;
    }
    return out;
}

// Both counts must be there as whole numbers from 0 up; if either fails, neither is returned, so a
// missing count is not mistaken for 0.
std::optional<Statistics> ServerRecords::ReadStatistics(std::string_view body) {
    const std::optional<json> parsed = Parse(body, MAX_DEPTH);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const json* result = Member(*parsed, "functionResult");
    if (!result || !result->is_object()) return std::nullopt;
    const json* global = Member(*result, "GlobalKills");
    const json* player = Member(*result, "PlayerKills");
    auto count = [](const json* v) -> std::optional<int64_t> {
        if (!v || !v->is_number_integer()) return std::nullopt;
        if (v->is_number_unsigned()) {
            // Checked before the cast, which would make a value above the int64_t maximum
            // negative.
            if (v->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
            return static_cast<int64_t>(v->get<uint64_t>());
        }
        const int64_t n = v->get<int64_t>();
        if (n < 0) return std::nullopt;
        return n;
    };
    const auto g = count(global), p = count(player);
    if (!g || !p) return std::nullopt;
    return Statistics{*g, *p};
}

// A nullopt means there is no text fit to show. The length limit counts bytes, not characters, so
// accented text reaches 300 sooner. The cast in the control character test matters as well: as
// signed char, the bytes of UTF-8 letters would be negative, fall below 0x20 and refuse the
// message.
std::optional<std::string> ServerRecords::ReadMessage(std::string_view body) {
    const std::optional<json> parsed = Parse(body, 4);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const json* message = Member(*parsed, "message");
    if (!message || !message->is_string()) return std::nullopt;
    const std::string& text = message->get_ref<const std::string&>();
    if (text.empty() || text.size() > 300) return std::nullopt;
    // Shown on the panel as it is: no control characters.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return std::nullopt;
    return text;
}

// Confirms a purchase only if the answer names the very item asked for and carries a whole,
// non-negative GC. Both are read from the top level, not from functionResult. The balance itself
// is not handed back.
bool ServerRecords::ReadPurchase(std::string_view body, const std::string& itemId) {
    const std::optional<json> parsed = Parse(body, 4);
    if (!parsed || !parsed->is_object()) return false;
    const json* item = Member(*parsed, "itemId");
    const json* balance = Member(*parsed, "GC");
    // The unsigned test comes first because every unsigned value is non-negative, while reading a
    // huge one as int64_t could give a negative number.
    return item && item->is_string() && item->get_ref<const std::string&>() == itemId && balance &&
           balance->is_number_integer() && (balance->is_number_unsigned() || balance->get<int64_t>() >= 0);
}

} // namespace game
