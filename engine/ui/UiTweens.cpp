#include "engine/ui/UiTweens.h"

#include "engine/Tweens.h"
#include "engine/ui/RectTransform.h"

namespace engine::Tweens {

namespace {
// The target kills the tween with the rectangle, so the raw pointer in the lambdas never dangles.
template <Vec2 RectTransform::*Field>
Tween RectTween(RectTransform& rect, Vec2 to, float duration) {
    RectTransform* r = &rect;
    return To([r] { return r->*Field; }, [r](Vec2 v) { r->*Field = v; }, to, duration).SetTarget(&rect);
}
} // namespace

Tween DOSizeDelta(RectTransform& rect, Vec2 to, float duration) {
    return RectTween<&RectTransform::sizeDelta>(rect, to, duration);
}

Tween DOAnchorPos(RectTransform& rect, Vec2 to, float duration) {
    return RectTween<&RectTransform::anchoredPosition>(rect, to, duration);
}

} // namespace engine::Tweens
