#pragma once
// The save records as canonical JSON, the form support tools read and write: "$type" is the
// stored class name, members follow in stored order under their stored names (properties
// without the backing-field wrapping), enumerations are numbers, a date is "TICKS OFFSET"
// (clock ticks and offset minutes) and lists are arrays. The reference serialiser's dumps have
// the same form, character for character, except that we also escape control characters.
#include <stdexcept>
#include <string>
#include <string_view>

#include "game/models/SaveFormat.h"

namespace game {

class SaveJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SaveJson {
public:
    template <SaveRecordType T> static std::string ToJson(const T& record);
    static std::string ToJson(const SaveRecord& record);

    // A record from its JSON. Members left out keep the values a new record has; unknown members,
    // wrong types, numbers out of range and undefined enumeration values are refused.
    static SaveRecord FromJson(std::string_view text);
};

} // namespace game
