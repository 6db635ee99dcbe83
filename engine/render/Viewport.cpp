/*
 * Shrinks one side of the drawable area to reach the allowed aspect range and centres the result.
 * With the default limits, 1000 x 1000 becomes 750 wide at x 125.
 */
#include "engine/render/Viewport.h"

#include <algorithm>
#include <cmath>

namespace engine {

Viewport Viewport::Fit(int dw, int dh, float minAspect, float maxAspect) {
    Viewport v;
    v.drawableWidth = std::max(dw, 0);
    v.drawableHeight = std::max(dh, 0);
    v.width = v.drawableWidth;
    v.height = v.drawableHeight;
    // Leaves before the division by height when there is no area.
    if (v.width <= 0 || v.height <= 0) return v;
    float aspect = static_cast<float>(v.width) / static_cast<float>(v.height);
    if (aspect > maxAspect) {
        v.width = std::max(1, static_cast<int>(std::lround(v.height * maxAspect)));
        v.x = (v.drawableWidth - v.width) / 2;
    } else if (aspect < minAspect) {
        v.height = std::max(1, static_cast<int>(std::lround(v.width / minAspect)));
        v.y = (v.drawableHeight - v.height) / 2;
    }
    return v;
}

} // namespace engine
