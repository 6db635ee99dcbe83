#pragma once
// Tweens of interface rectangles: size (panels that grow, gauges) and anchored position
// (slides, and the shake of interface elements). They belong to the rectangle and die with it.
#include "engine/Math.h"
#include "engine/Tween.h"

namespace engine {

class RectTransform;

namespace Tweens {

Tween DOSizeDelta(RectTransform& rect, Vec2 to, float duration);
Tween DOAnchorPos(RectTransform& rect, Vec2 to, float duration);

} // namespace Tweens
} // namespace engine
