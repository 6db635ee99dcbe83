#pragma once
// What a sprite looks like on screen; the renderer draws these by sorting order, lower first.
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// A picture with its size in world units and its pivot (0..1 within the picture).
struct Sprite {
    std::string name;
    Vec2 size{1.0f, 1.0f};
    Vec2 pivot{0.5f, 0.5f};
    // Opaque handle owned by the renderer's texture cache.
    std::shared_ptr<void> texture;
};

class SpriteRenderer : public Component {
public:
    std::shared_ptr<Sprite> sprite;
    Color color = Color::White();
    bool flipX = false;
    bool flipY = false;
    int sortingOrder = 0;
};

} // namespace engine
