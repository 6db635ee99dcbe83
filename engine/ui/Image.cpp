/*
 * Works out which sprite an image shows and which part of it lands where. DrawnArea first fits the
 * area to the sprite's aspect, then cuts it for the fill, so a gauge fills the fitted picture and
 * not the empty margins.
 */
#include "engine/ui/Image.h"

#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace engine {

void Image::SetNativeSize() {
    std::shared_ptr<Sprite> s = ActiveSprite();
    if (!s) return;
    if (RectTransform* rt = rectTransform()) rt->SetSize(s->size * PIXELS_PER_UNIT);
}

std::shared_ptr<Sprite> Image::ActiveSprite() const {
    Selectable* d = driver();
    if (d && d->transition == Transition::SpriteSwap) return d->CurrentSprite(sprite);
    return sprite;
}

void Image::DrawnArea(const Rect& rect, Rect& area, Rect& uv) const {
    area = rect;
    uv = {0, 0, 1, 1};
    std::shared_ptr<Sprite> s = ActiveSprite();
    if (preserveAspect && s && s->size.x > 0 && s->size.y > 0 && rect.width > 0 && rect.height > 0) {
        float spriteAspect = s->size.x / s->size.y;
        float rectAspect = rect.width / rect.height;
        // The wider shape keeps the full width: a 200 x 100 sprite in a 100 x 100 rectangle gets
        // height 50, moved up by 25 to centre it.
        if (spriteAspect > rectAspect) {
            float h = rect.width / spriteAspect;
            area.y += (rect.height - h) * 0.5f;
            area.height = h;
        } else {
            float w = rect.height * spriteAspect;
            area.x += (rect.width - w) * 0.5f;
            area.width = w;
        }
    }
    if (type != ImageType::Filled) return;
    float f = Mathf::Clamp01(fillAmount);
    if (fillMethod == FillMethod::Horizontal) {
        float w = area.width * f;
        // Area and uv are cut alike so the picture is not squeezed: 0.25 from the right of a 100
        // wide area gives x + 75, width 25, uv.x 0.75.
        if (fillOrigin == 1) {
            area.x += area.width - w;
            uv.x = 1.0f - f;
        }
        area.width = w;
        uv.width = f;
    } else {
        float h = area.height * f;
        if (fillOrigin == 1) {
            area.y += area.height - h;
            uv.y = 1.0f - f;
        }
        area.height = h;
        uv.height = f;
    }
}

} // namespace engine
