/*
 * Splits the text into coloured runs and the anchor into signs.
 */
#include "engine/ui/Text.h"

namespace engine {

std::vector<TextRun> Text::Runs() const {
    Color base = LookColor();
    if (richText) return RichText::Parse(text, base);
    if (text.empty()) return {};
    return {TextRun{text, base}};
}

// LowerRight is 8: 8 % 3 - 1 = 1 and 1 - 8 / 3 = -1.
int Text::HorizontalOf(TextAnchor a) { return static_cast<int>(a) % 3 - 1; }
int Text::VerticalOf(TextAnchor a) { return 1 - static_cast<int>(a) / 3; }

} // namespace engine
