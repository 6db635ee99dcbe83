/*
 * Resolves anchors, pivot and sizes into rectangles and maps. Nothing is cached: each query climbs
 * through parentRect() to the canvas root, whose rectangle comes from the screen, so results
 * follow changes at once but cost more with depth. ChildRect gives the size and ChildPivotPosition
 * the place in the parent; LocalToCanvas chains these with rotation and scale, and the screen
 * queries build on it.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

// Moves the lower-left corner and keeps the upper-right one still. With pivot 0.5, size 100 and
// position 0, going from -50 to -30 gives size 80 and position 10, so the right edge stays at 50.
void RectTransform::SetOffsetMin(Vec2 value) {
    Vec2 offset = value - offsetMin();
    sizeDelta -= offset;
    anchoredPosition += Vec2::Scale(offset, Vec2{1, 1} - pivot);
}

void RectTransform::SetOffsetMax(Vec2 value) {
    Vec2 offset = value - offsetMax();
    sizeDelta += offset;
    anchoredPosition += Vec2::Scale(offset, pivot);
}

void RectTransform::Stretch(Vec2 insetMin, Vec2 insetMax) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    SetOffsetMin(insetMin);
    // Negated because offsetMax points outwards from the upper-right anchor: a margin of 10 is an
    // offset of -10.
    SetOffsetMax(-insetMax);
}

void RectTransform::Place(Vec2 anchor, Vec2 position, Vec2 size) {
    anchorMin = anchorMax = pivot = anchor;
    anchoredPosition = position;
    sizeDelta = size;
}

// Anchors 0 to 1 in a 400 wide parent with sizeDelta -20 give a width of 380; with pivot 0.5 the
// rectangle starts at -190.
Rect RectTransform::ChildRect(const RectTransform& child, Vec2 parentSize) {
    Vec2 s = Vec2::Scale(parentSize, child.anchorMax - child.anchorMin) + child.sizeDelta;
    return {-child.pivot.x * s.x, -child.pivot.y * s.y, s.x, s.y};
}

// The reference point lies between the anchors at the pivot's fraction. The parent's x and y are
// added because its space starts at its own pivot, not at its corner.
Vec2 RectTransform::ChildPivotPosition(const RectTransform& child, const Rect& parent) {
    Vec2 ref{parent.x + parent.width * Mathf::LerpUnclamped(child.anchorMin.x, child.anchorMax.x, child.pivot.x),
             parent.y + parent.height * Mathf::LerpUnclamped(child.anchorMin.y, child.anchorMax.y, child.pivot.y)};
    return ref + child.anchoredPosition;
}

bool RectTransform::IsCanvasRoot() const {
    Canvas* c = gameObject()->GetComponent<Canvas>();
    return c && c->IsRoot();
}

// Keeps climbing after a match, so the outermost canvas wins over nested ones.
Canvas* RectTransform::canvas() const {
    Canvas* found = nullptr;
    for (Transform* t = &transform(); t; t = t->parent())
        if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) found = c;
    return found;
}

RectTransform* RectTransform::parentRect() const {
    if (IsCanvasRoot()) return nullptr;
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (auto* r = t->gameObject()->GetComponent<RectTransform>()) return r;
    return nullptr;
}

// A canvas root ignores its own anchors and sizeDelta. An element with no parent rectangle counts
// the parent as zero-sized, which leaves just sizeDelta.
Rect RectTransform::rect() const {
    if (IsCanvasRoot()) {
        Vec2 s = gameObject()->GetComponent<Canvas>()->Size();
        return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
    }
    RectTransform* p = parentRect();
    return ChildRect(*this, p ? p->size() : Vec2{});
}

Vec2 RectTransform::size() const {
    Rect r = rect();
    return {r.width, r.height};
}

// The reverse of ChildRect: a width of 300 under anchors 0 to 1 in a 400 wide parent stores -100.
// It has no effect on a canvas root's rectangle.
void RectTransform::SetSize(Vec2 s) {
    RectTransform* p = parentRect();
    Vec2 parentSize = p ? p->size() : Vec2{};
    sizeDelta = s - Vec2::Scale(parentSize, anchorMax - anchorMin);
}

// Read right to left: scale and rotate about the pivot, move the pivot to its place in the parent,
// then apply the parent's map. The root's shift puts the canvas's lower-left corner at 0, 0.
Affine2 RectTransform::LocalToCanvas() const {
    if (IsCanvasRoot()) return Affine2::Translate(Vec2::Scale(size(), pivot));
    const Transform& t = transform();
    Affine2 local = Affine2::Rotate(t.localRotation()) * Affine2::Scale(t.localScale());
    RectTransform* p = parentRect();
    if (!p) return Affine2::Translate(anchoredPosition) * local;
    return p->LocalToCanvas() * Affine2::Translate(ChildPivotPosition(*this, p->rect())) * local;
}

Affine2 RectTransform::LocalToScreen() const {
    Canvas* c = canvas();
    float sf = c ? c->ScaleFactor() : 1.0f;
    return Affine2::Scale({sf, sf}) * LocalToCanvas();
}

void RectTransform::GetScreenCorners(Vec2 out[4]) const {
    Affine2 m = LocalToScreen();
    Rect r = rect();
    out[0] = m.Apply({r.x, r.y});
    out[1] = m.Apply({r.x, r.y + r.height});
    out[2] = m.Apply({r.x + r.width, r.y + r.height});
    out[3] = m.Apply({r.x + r.width, r.y});
}

Rect RectTransform::ScreenRect() const {
    Vec2 c[4];
    GetScreenCorners(c);
    // Rotation or negative scale can make any corner the extreme one, so all four are compared.
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const Vec2& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Vec2 RectTransform::ScreenPosition() const { return LocalToScreen().Apply({0, 0}); }

Vec2 RectTransform::ScreenCenter() const {
    Rect r = rect();
    return LocalToScreen().Apply({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
}

Vec2 RectTransform::ScreenToLocalPoint(Vec2 screen) const { return LocalToScreen().Inverse().Apply(screen); }

bool RectTransform::ContainsScreenPoint(Vec2 screen) const { return rect().Contains(ScreenToLocalPoint(screen)); }

Vec2 RectTransform::WorldPosition(const Camera* camera) const {
    if (!camera) camera = Camera::main();
    Vec2 screen = ScreenPosition();
    return camera ? camera->ScreenToWorldPoint(screen) : screen;
}

// Both points are in the parent's space, so their difference adds straight to anchoredPosition.
// With no parent rectangle the current value comes back unchanged; with no camera the world point
// is used as a screen point.
Vec2 RectTransform::AnchoredPositionForWorldPoint(Vec2 world, const Camera* camera) const {
    if (!camera) camera = Camera::main();
    Vec2 screen = camera ? camera->WorldToScreenPoint(world) : world;
    RectTransform* p = parentRect();
    if (!p) return anchoredPosition;
    // The pivot goes where the parent's space puts that screen point.
    Vec2 inParent = p->ScreenToLocalPoint(screen);
    Vec2 pivotNow = ChildPivotPosition(*this, p->rect());
    return anchoredPosition + (inParent - pivotNow);
}

} // namespace engine
