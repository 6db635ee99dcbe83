/*
 * Computes client-area rectangles that leave room for the frame inside a display's usable area.
 * Fit does the shrinking and centring. First calls it with an oversized request, and Remembered
 * falls back to it only when Inside rejects every area.
 */
#include "engine/render/WindowPlacement.h"

#include <algorithm>
#include <cmath>

namespace engine {

WindowRect WindowPlacement::Fit(int wantW, int wantH, const WindowRect& usable, const WindowFrame& frame) {
    // Keeps the divisors below positive.
    wantW = std::max(wantW, 1);
    wantH = std::max(wantH, 1);
    // The minimum keeps the scale above zero even when the frame is larger than the area.
    const int roomW = std::max(usable.w - frame.left - frame.right, MIN_W);
    const int roomH = std::max(usable.h - frame.top - frame.bottom, MIN_H);
    const double scale = std::min({1.0, static_cast<double>(roomW) / wantW, static_cast<double>(roomH) / wantH});
    WindowRect r;
    // Rounded down: a pixel more would cross the area's edge.
    r.w = std::max(1, static_cast<int>(std::floor(wantW * scale)));
    r.h = std::max(1, static_cast<int>(std::floor(wantH * scale)));
    // Offset by the frame because r excludes it: room 1920, width 568 and left border 4 give x =
    // usable.x + 680.
    r.x = usable.x + frame.left + (roomW - r.w) / 2;
    r.y = usable.y + frame.top + (roomH - r.h) / 2;
    return r;
}

WindowRect WindowPlacement::First(const WindowRect& usable, const WindowFrame& frame) {
    // As tall as the area allows: the wanted size is larger than any display.
    return Fit(ASPECT_W * 100000, ASPECT_H * 100000, usable, frame);
}

bool WindowPlacement::Inside(const WindowRect& w, const WindowRect& a, const WindowFrame& f) {
    // Touching an edge still counts as inside.
    return w.x - f.left >= a.x && w.y - f.top >= a.y && w.x + w.w + f.right <= a.x + a.w && w.y + w.h + f.bottom <= a.y + a.h;
}

WindowRect WindowPlacement::Remembered(const WindowRect& remembered, const std::vector<WindowRect>& usable, const WindowFrame& frame) {
    for (const WindowRect& area : usable)
        if (Inside(remembered, area, frame)) return remembered;
    // front() needs at least one area.
    if (usable.empty()) return remembered;
    return Fit(remembered.w, remembered.h, usable.front(), frame);
}

} // namespace engine
