#pragma once
// The root of an interface: drawn over the world, sized to the screen and scaled from a
// reference resolution (a portrait phone, 1080 x 1920) so layouts keep their proportions on any
// window. Canvases are drawn, and hit first, by sortingOrder (higher on top).
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Canvas : public Component {
public:
    Vec2 referenceResolution{1080.0f, 1920.0f};
    // 0 follows the screen's width, 1 its height, values between blend the two. Width is the
    // default because the camera also keeps a fixed width, so the interface and the world scale
    // together.
    float matchWidthOrHeight = 0.0f;
    // Instead of the match: the whole reference fits on the screen whatever its shape, so a screen
    // wider than the reference gets room at the sides and one narrower gets room above and below
    // (a menu laid out for the reference then never runs into itself on a squat window).
    bool expand = false;
    int sortingOrder = 0;

    // Screen pixels per canvas unit.
    float ScaleFactor() const;
    // The canvas's size in canvas units (the screen divided by the scale factor).
    Vec2 Size() const;
    // A canvas inside another canvas is part of it rather than a root of its own.
    bool IsRoot() const;

    // Enabled root canvases in drawing order: lower sortingOrder first, then the one enabled first.
    static std::vector<Canvas*> RootCanvases();
    static float ScaleFactorFor(Vec2 screen, Vec2 reference, float match);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace engine
