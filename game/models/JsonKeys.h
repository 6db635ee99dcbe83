#pragma once
// JSON read so that an object naming a member twice is refused: a parser that keeps one of the
// two values would let a hand-edited file say something else than it seems to.
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

// Throws Json's parse_error for text that is not JSON, std::invalid_argument for a member given
// twice.
template <class Json> Json ParseJsonUniqueKeys(std::string_view text) {
    std::vector<std::set<std::string>> objects;
    const typename Json::parser_callback_t check = [&objects](int, typename Json::parse_event_t event,
                                                              Json& parsed) {
        using Event = typename Json::parse_event_t;
        if (event == Event::object_start) {
            objects.emplace_back();
        } else if (event == Event::object_end) {
            objects.pop_back();
        } else if (event == Event::key && !objects.empty()) {
            const std::string& key = parsed.template get_ref<const std::string&>();
            if (!objects.back().insert(key).second)
                throw std::invalid_argument("the member \"" + key + "\" is given twice");
        }
        return true;
    };
    return Json::parse(text.begin(), text.end(), check);
}

// A content catalogue (the skills, the achievements): its text as a JSON array of entries, each
// read by `entry(index, json)`, then checked as a whole by `problems(list)`. Any fault is one
// runtime_error that says what is wrong: not JSON, a member given twice, not an array (`kind`
// names the entries, "skills"), or the first problem with a count of the others.
template <class Json, class Entry, class ReadEntry, class Problems>
std::vector<Entry> ReadJsonCatalogue(std::string_view text, const std::string& kind, ReadEntry entry, Problems problems) {
    Json document;
    try {
        document = ParseJsonUniqueKeys<Json>(text);
    } catch (const typename Json::parse_error& e) {
        throw std::runtime_error(std::string("not JSON: ") + e.what());
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(e.what());
    }
    if (!document.is_array()) throw std::runtime_error("the " + kind + " must be a JSON array of " + kind);
    std::vector<Entry> list;
    for (size_t i = 0; i < document.size(); ++i) list.push_back(entry(i, document[i]));
    const std::vector<std::string> found = problems(list);
    if (!found.empty()) {
        std::string message = found.front();
        if (found.size() > 1)
            message += " (and " + std::to_string(found.size() - 1) + " more problem" + (found.size() > 2 ? "s" : "") + ")";
        throw std::runtime_error(message);
    }
    return list;
}

} // namespace game
