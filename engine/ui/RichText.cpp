/*
 * Splits text with colour tags into runs of one colour. Parse scans forward with a stack of
 * colours: an opening tag pushes, a closing tag pops, and the text gathered so far is emitted in
 * the top colour before either. Whatever is not a usable tag stays in the text, so bad markup
 * shows up instead of failing.
 */
#include "engine/ui/RichText.h"

#include <cctype>

namespace engine::RichText {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ASCII tag and colour names match in either case; the casts matter because tolower is undefined
// for negative char values.
bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Extends the last run when the colour is unchanged, so neighbouring runs differ in colour and
// none is empty.
void Append(std::vector<TextRun>& runs, std::string_view text, Color color) {
    if (text.empty()) return;
    if (!runs.empty() && runs.back().color == color) {
        runs.back().text.append(text);
        return;
    }
    runs.push_back({std::string(text), color});
}

} // namespace

std::optional<Color> ParseColor(std::string_view v) {
    // Takes off one pair of matching quotes; a lone quote character is left as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    if (!v.empty() && v[0] == '#') {
        std::string_view hex = v.substr(1);
        int n[8];
        // Stops at 8 digits to stay inside n; longer values then fall to the default case.
        for (size_t i = 0; i < hex.size() && i < 8; ++i)
            if ((n[i] = HexDigit(hex[i])) < 0) return std::nullopt;
        auto byte = [&](size_t i) { return static_cast<uint8_t>(n[i] * 16 + n[i + 1]); };
        // One digit stands for itself doubled: 17 times 15 is 255, the same as FF.
        auto nibble = [&](size_t i) { return static_cast<uint8_t>(n[i] * 17); };
        switch (hex.size()) {
        case 3: return Color::Rgb8(nibble(0), nibble(1), nibble(2));
        case 4: return Color::Rgb8(nibble(0), nibble(1), nibble(2), nibble(3));
        case 6: return Color::Rgb8(byte(0), byte(2), byte(4));
        case 8: return Color::Rgb8(byte(0), byte(2), byte(4), byte(6));
        default: return std::nullopt;
        }
    }
    struct Named {
        const char* name;
        Color color;
    };
    static const Named NAMES[] = {
        {"white", Color::White()},           {"black", Color::Black()},
        {"red", Color::Rgb8(255, 0, 0)},     {"green", Color::Rgb8(0, 128, 0)},
        {"blue", Color::Rgb8(0, 0, 255)},    {"yellow", Color::Rgb8(255, 255, 0)},
        {"orange", Color::Rgb8(255, 165, 0)}, {"grey", Color::Rgb8(128, 128, 128)},
        {"gray", Color::Rgb8(128, 128, 128)},
    };
    for (const Named& n : NAMES)
        if (IEquals(v, n.name)) return n.color;
    return std::nullopt;
}

std::vector<TextRun> Parse(std::string_view text, Color base) {
    std::vector<TextRun> runs;
    // The base colour stays at the bottom, as a closing tag pops only when more than one is left,
    // so back() is valid throughout.
    std::vector<Color> stack{base};
    size_t start = 0; // beginning of plain text not yet emitted
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        size_t close = text.find('>', i);
        // With no '>' ahead there can be no further tag; the last Append emits the rest.
        if (close == std::string_view::npos) break;
        std::string_view tag = text.substr(i + 1, close - i - 1);
        bool handled = false;
        if (tag.size() > 6 && IEquals(tag.substr(0, 6), "color=")) {
            if (auto c = ParseColor(tag.substr(6))) {
                Append(runs, text.substr(start, i - start), stack.back());
                stack.push_back(*c);
                handled = true;
            }
        } else if (IEquals(tag, "/color") && stack.size() > 1) {
            Append(runs, text.substr(start, i - start), stack.back());
            stack.pop_back();
            handled = true;
        }
        if (handled) {
            i = close + 1;
            start = i;
        } else {
            // Steps one character, not past the '>', so in "a < b <color=red>" the real tag after
            // the stray '<' is still found.
            ++i; // not a tag of ours: its text stays
        }
    }
    Append(runs, text.substr(start), stack.back());
    return runs;
}

// Goes through Parse so that exactly the tags it accepts are removed; the colour passed in does
// not matter.
std::string Strip(std::string_view text) {
    std::string out;
    for (const TextRun& r : Parse(text, Color::White())) out += r.text;
    return out;
}

} // namespace engine::RichText
