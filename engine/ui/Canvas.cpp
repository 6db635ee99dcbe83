#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
// Enabled canvases in the order they were enabled.
std::vector<Canvas*>& Registry() {
    static std::vector<Canvas*> list;
    return list;
}
} // namespace

float Canvas::ScaleFactorFor(Vec2 screen, Vec2 reference, float match) {
    if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1.0f;
    // Blending in log space keeps a window twice as wide and half as tall at scale 1 for 0.5.
    float lw = std::log2(screen.x / reference.x);
    float lh = std::log2(screen.y / reference.y);
    return std::exp2(Mathf::LerpUnclamped(lw, lh, Mathf::Clamp01(match)));
}

float Canvas::ScaleFactor() const {
    if (expand && Screen::width > 0 && Screen::height > 0 && referenceResolution.x > 0 && referenceResolution.y > 0)
        return std::min(static_cast<float>(Screen::width) / referenceResolution.x,
                        static_cast<float>(Screen::height) / referenceResolution.y);
    return ScaleFactorFor({static_cast<float>(Screen::width), static_cast<float>(Screen::height)}, referenceResolution,
                          matchWidthOrHeight);
}

Vec2 Canvas::Size() const {
    float sf = ScaleFactor();
    return {static_cast<float>(Screen::width) / sf, static_cast<float>(Screen::height) / sf};
}

bool Canvas::IsRoot() const {
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject()->GetComponent<Canvas>()) return false;
    return true;
}

std::vector<Canvas*> Canvas::RootCanvases() {
    std::vector<Canvas*> out;
    for (Canvas* c : Registry())
        if (c->IsRoot()) out.push_back(c);
    const auto lower = [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; };
    // Asked every frame; the list is usually in order already (and the sort would allocate).
    if (!std::is_sorted(out.begin(), out.end(), lower)) std::stable_sort(out.begin(), out.end(), lower);
    return out;
}

void Canvas::Awake() {
    if (!gameObject()->GetComponent<RectTransform>()) gameObject()->AddComponent<RectTransform>();
}

void Canvas::OnEnable() { Registry().push_back(this); }
void Canvas::OnDisable() { std::erase(Registry(), this); }

} // namespace engine
