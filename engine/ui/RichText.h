#pragma once
// Inline colour tags in interface texts: "<color=#FFD916>Move to the target hex" colours what
// follows the tag up to its "</color>" (or the end of the text). Tags nest. Colours are
// #RGB, #RRGGBB, #RRGGBBAA or a few names (white, black, red, green, blue, yellow, orange,
// grey). Anything that is not a well-formed colour tag is shown as it is written.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace engine {

struct TextRun {
    std::string text;
    Color color;
    bool operator==(const TextRun&) const = default;
};

namespace RichText {

// Splits a text into runs of one colour each; empty runs are dropped, neighbours of the same
// colour merged.
std::vector<TextRun> Parse(std::string_view text, Color baseColor);
// The text without its colour tags.
std::string Strip(std::string_view text);
std::optional<Color> ParseColor(std::string_view value);

} // namespace RichText
} // namespace engine
