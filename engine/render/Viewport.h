#pragma once
// The part of the window the game draws in. The game is made for portrait phones: a window
// whose shape is outside the allowed aspect range gets bars (left and right when too wide,
// above and below when too narrow), so the board is never cut or stretched.
namespace engine {

struct Viewport {
    // Portrait phones from 9:21 up to 3:4 tablets fill the whole window.
    static constexpr float MIN_ASPECT = 9.0f / 21.0f;
    static constexpr float MAX_ASPECT = 3.0f / 4.0f;

    // In drawable pixels, origin top left (as SDL counts).
    int x = 0, y = 0, width = 0, height = 0;
    int drawableWidth = 0, drawableHeight = 0;

    static Viewport Fit(int drawableWidth, int drawableHeight, float minAspect = MIN_ASPECT, float maxAspect = MAX_ASPECT);
    bool operator==(const Viewport&) const = default;
};

} // namespace engine
