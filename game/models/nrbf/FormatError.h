#pragma once
// A stream (or a description of a record) that is not a valid save record. The message names
// the byte offset and what was wrong there.
#include <cstddef>
#include <stdexcept>
#include <string>

#include "game/models/nrbf/Utf8.h"

namespace game::nrbf {

class FormatError : public std::runtime_error {
public:
    // Names quoted from a damaged stream may hold any bytes; the message is kept valid UTF-8.
    FormatError(size_t offset, const std::string& what)
        : std::runtime_error("offset " + std::to_string(offset) + ": " + RepairUtf8(what)), _offset(offset) {}

    size_t Offset() const { return _offset; }

private:
    size_t _offset;
};

} // namespace game::nrbf
