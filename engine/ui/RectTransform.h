#pragma once
// Where an interface element sits inside its parent's rectangle: anchors (fractions of the
// parent), pivot (fraction of itself), size and offsets, in canvas units. It is a component on
// the element's GameObject; the object's Transform still gives the element's local rotation and
// scale (about the pivot), so transform tweens such as scale pulses work on interface elements.
// Canvas units map to screen pixels through the canvas's scale factor; positions have their
// origin at the bottom left, like the screen.
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/Affine2.h"

namespace engine {

class Camera;
class Canvas;

class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    // The pivot's offset from the anchors' reference point.
    Vec2 anchoredPosition{};
    // The size beyond the span of the anchors (the whole size when both anchors coincide).
    Vec2 sizeDelta{100.0f, 100.0f};

    // Offsets of the lower-left and upper-right corners from their anchors.
    Vec2 offsetMin() const { return anchoredPosition - Vec2::Scale(sizeDelta, pivot); }
    Vec2 offsetMax() const { return anchoredPosition + Vec2::Scale(sizeDelta, Vec2{1, 1} - pivot); }
    void SetOffsetMin(Vec2 value);
    void SetOffsetMax(Vec2 value);
    // Fills the parent, inset by the given margins (left/bottom, right/top).
    void Stretch(Vec2 insetMin = {}, Vec2 insetMax = {});
    // Anchors and pivot at one point of the parent (0..1 each way), at an offset from it.
    void Place(Vec2 anchor, Vec2 position, Vec2 size);

    // The rectangle in the element's own space, whose origin is the pivot.
    Rect rect() const;
    Vec2 size() const;
    // Sets sizeDelta so the rectangle has this size under the current anchors.
    void SetSize(Vec2 size);

    // The element's root canvas, or nullptr when it is not inside one.
    Canvas* canvas() const;
    // The nearest ancestor with a rectangle, or nullptr at the canvas root.
    RectTransform* parentRect() const;
    bool IsCanvasRoot() const;

    // Local space to canvas units, and to screen pixels.
    Affine2 LocalToCanvas() const;
    Affine2 LocalToScreen() const;
    // The four corners in screen pixels: lower left, upper left, upper right, lower right.
    void GetScreenCorners(Vec2 out[4]) const;
    // The axis-aligned bounds of the corners, in screen pixels.
    Rect ScreenRect() const;
    // The pivot (and the rectangle's centre) in screen pixels.
    Vec2 ScreenPosition() const;
    Vec2 ScreenCenter() const;
    bool ContainsScreenPoint(Vec2 screen) const;
    // A screen point in the element's own space (origin at the pivot).
    Vec2 ScreenToLocalPoint(Vec2 screen) const;

    // The world point under the element's pivot as the camera sees it (nullptr: the main camera),
    // for effects that start where an interface element is.
    Vec2 WorldPosition(const Camera* camera = nullptr) const;
    // The anchored position that puts the pivot over a world point.
    Vec2 AnchoredPositionForWorldPoint(Vec2 world, const Camera* camera = nullptr) const;

    // The rectangle of a child with these settings inside a parent rectangle, and where its pivot
    // lands in the parent's space. Shared by the queries above and the canvas walk.
    static Rect ChildRect(const RectTransform& child, Vec2 parentSize);
    static Vec2 ChildPivotPosition(const RectTransform& child, const Rect& parentRect);
};

} // namespace engine
