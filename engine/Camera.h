#pragma once
// An orthographic camera; the main camera maps screen pixels to the world and back.
#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Camera : public Component {
public:
    // Half the visible height in world units.
    float orthographicSize = 5.0f;
    Color backgroundColor = Color::Black();

    static Camera* main();

    Vec2 ScreenToWorldPoint(Vec2 screen) const;
    Vec2 WorldToScreenPoint(Vec2 world) const;
    float aspect() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace engine
