#pragma once
// Lays a text's coloured runs out in lines with a font's measurements: breaks at spaces to fit
// a width (or only at line breaks), and aligns each line and the block in a rectangle.
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/RichText.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

struct TextPiece {
    std::string text;
    Color color;
    // Pixels from the left of the rectangle and down from its top.
    float x = 0, y = 0;
    float width = 0, height = 0;
};

struct TextBlock {
    std::vector<TextPiece> pieces;
    int lineCount = 0;
    float width = 0, height = 0;
};

class TextLayout {
public:
    // horizontal and vertical: -1 left/bottom, 0 centre, 1 right/top.
    static TextBlock Lay(TTF_Font* font, const std::vector<TextRun>& runs, float boxWidth, float boxHeight, bool wrap,
                         int horizontal, int vertical, float lineSpacing = 1.0f);
};

} // namespace engine
