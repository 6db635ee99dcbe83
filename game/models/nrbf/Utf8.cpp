/*
 * Tests text for well-formed UTF-8 and repairs text that fails. Both the test and the repair step
 * through the bytes with Utf8SequenceLength; where it returns 0, the test stops and the repair
 * puts in a replacement character.
 */
#include "game/models/nrbf/Utf8.h"

#include <cstdint>
#include <cstring>

namespace game::nrbf {

size_t Utf8SequenceLength(std::string_view s, size_t i) {
    auto at = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t c = at(i);
    if (c < 0x80) return 1;
    size_t left = s.size() - i;
    auto cont = [&](size_t k) { return (at(k) & 0xC0) == 0x80; };
    // C0 and C1 are left out because they could only begin overlong forms of ASCII. The length is
    // tested first, so a sequence cut off by the end of the text gives 0 without a read past it.
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
        uint8_t c1 = at(i + 1);
        if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
        if (c == 0xED && c1 >= 0xA0) return 0; // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        uint8_t c1 = at(i + 1);
        if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
        if (c == 0xF4 && c1 >= 0x90) return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        // Names and most texts are ASCII: eight bytes at a time.
        if (i + 8 <= s.size()) {
            uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            // The mask tests the top bit of each byte, so byte order does not matter.
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<uint8_t>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t n = Utf8SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string RepairUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        size_t n = Utf8SequenceLength(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so the next gets its own check: E2 82 41 becomes two
            // replacement characters and an A.
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

} // namespace game::nrbf
