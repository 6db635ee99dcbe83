#pragma once
// Where the game's window goes on a desktop. The first window is as large as the usable area of
// the display allows (the part without panels and docks), in the game's portrait shape, its frame
// (title bar and borders) included: never larger, so no edge is off the screen. A window the
// player moved or resized comes back where it was, as long as it still fits on a display.
#include <vector>

namespace engine {

struct WindowRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const WindowRect&) const = default;
};

// What a window manager adds around the window: its title bar and borders.
struct WindowFrame {
    int top = 0, left = 0, bottom = 0, right = 0;
};

class WindowPlacement {
public:
    // The game's shape: width to height.
    static constexpr int ASPECT_W = 9, ASPECT_H = 16;
    // Smaller than this no window is made, whatever the display says.
    static constexpr int MIN_W = 90, MIN_H = 160;

    // The largest window of the wanted shape (w:h) that fits the area with its frame, no larger
    // than the wanted size, centred in the area.
    static WindowRect Fit(int wantW, int wantH, const WindowRect& usable, const WindowFrame& frame);
    // The first window ever: the largest of the game's shape.
    static WindowRect First(const WindowRect& usable, const WindowFrame& frame);
    // A remembered window: kept as it was when it lies, frame and all, inside one of the areas;
    // otherwise its size fitted into the first area and centred there.
    static WindowRect Remembered(const WindowRect& remembered, const std::vector<WindowRect>& usable, const WindowFrame& frame);
    // Whether the window with its frame lies wholly inside the area.
    static bool Inside(const WindowRect& window, const WindowRect& area, const WindowFrame& frame);
};

} // namespace engine
