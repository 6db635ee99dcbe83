/*
 * Turns coloured runs into positioned pieces of text in two passes. Tokenize splits the runs into
 * words with their trailing spaces; the first pass puts these on lines, with x counted from the
 * line's start, and joins neighbours of one colour. The second pass needs the finished line widths
 * and line count to align the pieces, and then moves them into the block.
 */
#include "engine/render/TextLayout.h"

#include <SDL_ttf.h>

#include <algorithm>

namespace engine {

namespace {

float Measure(TTF_Font* font, const std::string& s) {
    if (s.empty()) return 0.0f;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0.0f;
    return static_cast<float>(w);
}

// A word with the spaces after it, in one colour; a line break ends its line.
struct Token {
    std::string word;
    std::string space;
    Color color;
    bool lineBreak = false;
};

std::vector<Token> Tokenize(const std::vector<TextRun>& runs) {
    std::vector<Token> out;
    for (const TextRun& run : runs) {
        size_t i = 0;
        const std::string& s = run.text;
        while (i < s.size()) {
            if (s[i] == '\n') {
                out.push_back({"", "", run.color, true});
                ++i;
                continue;
            }
            // At least one of the two loops below takes a character, so the scan always advances.
            // "a  bc" becomes "a" with two spaces, then "bc"; leading spaces give a token with an
            // empty word.
            Token t{"", "", run.color, false};
            while (i < s.size() && s[i] != ' ' && s[i] != '\n') t.word += s[i++];
            while (i < s.size() && s[i] == ' ') t.space += s[i++];
            out.push_back(std::move(t));
        }
    }
    return out;
}

struct Line {
    std::vector<TextPiece> pieces;
    float width = 0; // without the trailing spaces
};

} // namespace

TextBlock TextLayout::Lay(TTF_Font* font, const std::vector<TextRun>& runs, float boxWidth, float boxHeight, bool wrap,
                          int horizontal, int vertical, float lineSpacing) {
    TextBlock block;
    if (!font) return block;
    const float lineHeight = static_cast<float>(TTF_FontLineSkip(font)) * lineSpacing;
    const float glyphHeight = static_cast<float>(TTF_FontHeight(font));
    // Starting with one line keeps lines.back() valid and lines.size() - 1 from wrapping; text
    // without tokens still counts as one line.
    std::vector<Line> lines(1);
    float x = 0.0f;

    for (const Token& t : Tokenize(runs)) {
        if (t.lineBreak) {
            lines.emplace_back();
            x = 0.0f;
            continue;
        }
        float wordW = Measure(font, t.word);
        float spaceW = Measure(font, t.space);
        // Trailing spaces do not count: at x 60, a word of 40 still fits a box of 100. A word too
        // wide for the box stays at the line's start and overruns, as breaking there would only
        // leave an empty line.
        if (wrap && x > 0.0f && x + wordW > boxWidth) {
            lines.emplace_back();
            x = 0.0f;
        }
        Line& line = lines.back();
        std::string chunk = t.word + t.space;
        if (!line.pieces.empty() && line.pieces.back().color == t.color) {
            line.pieces.back().text += chunk;
        } else {
            line.pieces.push_back({chunk, t.color, x, 0, 0, glyphHeight});
        }
        // Tokens of spaces alone leave the width unchanged, so centring and right alignment go by
        // the last visible word.
        if (!t.word.empty()) line.width = x + wordW;
        x += wordW + spaceW;
    }

    // Pieces are measured whole, so kerning inside them is the font's own.
    float totalH = lineHeight * static_cast<float>(lines.size() - 1) + glyphHeight;
    // For three lines with line height 20 and glyph height 16, totalH is 56; in a box of 100 the
    // top is 0, 22 or 44. Text taller than the box gives a negative top unless aligned to the top.
    float top = vertical > 0 ? 0.0f : vertical == 0 ? (boxHeight - totalH) * 0.5f : boxHeight - totalH;
    float y = top;
    for (Line& line : lines) {
        float left = horizontal < 0 ? 0.0f : horizontal == 0 ? (boxWidth - line.width) * 0.5f : boxWidth - line.width;
        for (TextPiece& p : line.pieces) {
            p.x += left;
            p.y = y;
            // Includes trailing spaces, unlike the line and block widths.
            p.width = Measure(font, p.text);
            block.pieces.push_back(std::move(p));
        }
        block.width = std::max(block.width, line.width);
        y += lineHeight;
    }
    block.lineCount = static_cast<int>(lines.size());
    block.height = totalH;
    return block;
}

} // namespace engine
