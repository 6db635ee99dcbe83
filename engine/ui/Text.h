#pragma once
// A text in the interface: font, size, colour, alignment, wrapping and inline colour tags.
// Layout in lines needs the font's measurements, so it happens where the text is drawn.
#include <string>
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/RichText.h"

namespace engine {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text : public Graphic {
public:
    // The readable face for the interface and the characterful one for titles.
    static constexpr const char* UI_FONT = "ui";
    static constexpr const char* TITLE_FONT = "title";

    std::string text;
    std::string font = UI_FONT;
    // Canvas units, like every other interface size.
    float fontSize = 40.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    // Breaks lines at spaces to fit the rectangle's width; otherwise lines run past it.
    bool wrap = true;
    bool richText = true;
    float lineSpacing = 1.0f;

    // The text in runs of one colour, with the colour tags applied (when richText is on).
    std::vector<TextRun> Runs() const;

    // -1, 0 or 1 for the alignment's horizontal and vertical placement (left/bottom = -1).
    static int HorizontalOf(TextAnchor a);
    static int VerticalOf(TextAnchor a);
};

} // namespace engine
