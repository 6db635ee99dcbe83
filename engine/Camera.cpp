/*
 * Tracks the enabled cameras in a shared list and converts between screen pixels and world units
 * around the camera's position. Both conversions use one scale for x and y, taken from the screen
 * height.
 */
#include "engine/Camera.h"

#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"

namespace engine {

namespace {
// Enabled cameras, oldest first; the main camera is the oldest one tagged MainCamera, else the oldest.
std::vector<Camera*>& Cameras() {
    static std::vector<Camera*> cams;
    return cams;
}
} // namespace

Camera* Camera::main() {
    for (Camera* c : Cameras())
        if (c->gameObject()->CompareTag("MainCamera")) return c;
    // Without a tagged camera the oldest enabled one serves; null when none is enabled.
    return Cameras().empty() ? nullptr : Cameras().front();
}

void Camera::OnEnable() { Cameras().push_back(this); }
void Camera::OnDisable() { std::erase(Cameras(), this); }

float Camera::aspect() const {
    return Screen::height > 0 ? static_cast<float>(Screen::width) / static_cast<float>(Screen::height) : 1.0f;
}

Vec2 Camera::ScreenToWorldPoint(Vec2 screen) const {
    // With size 5 and a height of 1000 pixels, one pixel is 2 * 5 / 1000 = 0.01 units. A height of
    // 0 maps every point to the camera's position.
    float unitsPerPixel = Screen::height > 0 ? 2.0f * orthographicSize / static_cast<float>(Screen::height) : 0.0f;
    Vec2 centre{Screen::width * 0.5f, Screen::height * 0.5f};
    return transform().position() + (screen - centre) * unitsPerPixel;
}

Vec2 Camera::WorldToScreenPoint(Vec2 world) const {
    float pixelsPerUnit = orthographicSize > 0 ? static_cast<float>(Screen::height) / (2.0f * orthographicSize) : 0.0f;
    Vec2 centre{Screen::width * 0.5f, Screen::height * 0.5f};
    return centre + (world - transform().position()) * pixelsPerUnit;
}

} // namespace engine
