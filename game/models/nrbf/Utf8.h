#pragma once
// UTF-8 checks for the strings of the stream, which always holds well-formed UTF-8.
#include <string>
#include <string_view>

namespace game::nrbf {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s);
// The text with every ill-formed sequence replaced by U+FFFD, as the runtime's encoder does.
std::string RepairUtf8(std::string_view s);
// The length in bytes of the well-formed sequence at s[i], or 0 when it is ill-formed.
size_t Utf8SequenceLength(std::string_view s, size_t i);

} // namespace game::nrbf
