#include <string>
#include <string_view>

#include "game/models/nrbf/TypeInfo.h"

namespace game::nrbf {

namespace {

// Drops ", Library..." from every generic argument: inside "[[Name, Library]]" the comma after
// the argument's own name starts its library, which holds no brackets.
std::string WithoutLibraries(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    // For each open bracket: whether it opens one generic argument (as opposed to the argument
    // list or an array suffix).
    std::string argument;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '[') {
            char before = i > 0 ? name[i - 1] : '\0';
            bool opensArgument =
                !argument.empty() && argument.back() == 'L' && (before == '[' || before == ',');
            argument.push_back(opensArgument ? 'A' : (i + 1 < name.size() && name[i + 1] == ']' ? 'R' : 'L'));
            out.push_back(c);
        } else if (c == ']') {
            if (!argument.empty()) argument.pop_back();
            out.push_back(c);
        } else if (c == ',' && !argument.empty() && argument.back() == 'A') {
            while (i + 1 < name.size() && name[i + 1] != ']')
                ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

bool SameTypeName(std::string_view stored, std::string_view expected) {
    if (stored == expected) return true;
    return WithoutLibraries(stored) == WithoutLibraries(expected);
}

} // namespace game::nrbf
