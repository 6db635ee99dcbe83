/*
 * Gives each graphic a RectTransform when it awakes and works out its colour, multiplied channel
 * by channel with its driver's tint.
 */
#include "engine/ui/Graphic.h"

#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace engine {

void Graphic::Awake() {
    if (!gameObject()->GetComponent<RectTransform>()) gameObject()->AddComponent<RectTransform>();
}

Selectable* Graphic::driver() const { return _driver.Get(); }

RectTransform* Graphic::rectTransform() const { return gameObject()->GetComponent<RectTransform>(); }

Color Graphic::LookColor() const {
    Selectable* s = _driver.Get();
    // Other transitions leave the colour alone; a sprite swap shows through Image::ActiveSprite
    // instead.
    if (!s || s->transition != Transition::ColorTint) return color;
    Color t = s->CurrentTint();
    return {color.r * t.r, color.g * t.g, color.b * t.b, color.a * t.a};
}

} // namespace engine
