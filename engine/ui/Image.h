#pragma once
// A picture in the interface: a sprite (or a plain rectangle of its colour when it has none),
// optionally filled part way for gauges.
#include <memory>

#include "engine/SpriteRenderer.h"
#include "engine/ui/Graphic.h"

namespace engine {

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical };

class Image : public Graphic {
public:
    // Art is authored at this many pixels per world unit; an image's native size is the sprite's
    // size in those pixels.
    static constexpr float PIXELS_PER_UNIT = 100.0f;

    std::shared_ptr<Sprite> sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    // Horizontal: 0 fills from the left, 1 from the right. Vertical: 0 from the bottom, 1 from the top.
    int fillOrigin = 0;
    float fillAmount = 1.0f;
    // Fits the sprite inside the rectangle without stretching it.
    bool preserveAspect = false;

    // Sizes the element to its sprite's native size.
    void SetNativeSize();
    // The sprite to draw after the driving button's sprite swap.
    std::shared_ptr<Sprite> ActiveSprite() const;
    // The part of the rectangle (in its own space) that is drawn, and the matching part of the
    // sprite (0..1 each way, origin bottom left), after fill and aspect.
    void DrawnArea(const Rect& rect, Rect& area, Rect& uv) const;
};

} // namespace engine
