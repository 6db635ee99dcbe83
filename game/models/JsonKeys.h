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

} // namespace game
