/*
 * Enabled components list themselves in one shared registry, so a single call can refit each one's
 * camera before a frame is drawn.
 */
#include "engine/render/FixedWidthCamera.h"

#include <algorithm>
#include <vector>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Input.h"

namespace engine {

namespace {
std::vector<FixedWidthCamera*>& Registry() {
    static std::vector<FixedWidthCamera*> list;
    return list;
}
} // namespace

void FixedWidthCamera::Apply() {
    Camera* cam = gameObject()->GetComponent<Camera>();
    if (!cam || Screen::width <= 0 || Screen::height <= 0 || !(worldWidth > 0)) return;
    float aspect = static_cast<float>(Screen::width) / static_cast<float>(Screen::height);
    // orthographicSize is half the visible height: 9 units wide on a 1080 by 1920 screen means 16
    // high, so 8.
    cam->orthographicSize = std::max(worldWidth / aspect, minWorldHeight) * 0.5f;
}

void FixedWidthCamera::ApplyAll() {
    for (FixedWidthCamera* c : Registry()) c->Apply();
}

void FixedWidthCamera::OnEnable() {
    Registry().push_back(this);
    Apply();
}

void FixedWidthCamera::OnDisable() { std::erase(Registry(), this); }

} // namespace engine
