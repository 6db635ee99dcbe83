/*
 * Derives one state from the pointer flags, the interactable flag and the canvas groups, and picks
 * the tint and sprite from it at each call, so no stored look can go stale. Control and graphic
 * point at each other: the target here, the driver in the graphic, and both ends are kept in step.
 */
#include "engine/ui/Selectable.h"

#include "engine/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace engine {

void Selectable::Awake() {
    if (_target.IsNull())
        if (Graphic* g = gameObject()->GetComponent<Graphic>()) SetTargetGraphic(g);
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
    // Another control may have taken the graphic over since, so only a link that still points here
    // is cleared.
    if (Graphic* old = _target.Get(); old && old->_driver.Get() == this) old->_driver = nullptr;
    _target = graphic;
    if (graphic) graphic->_driver = this;
}

void Selectable::OnDisable() {
    // Otherwise a control disabled in mid-press could come back looking pressed.
    _held = false;
    _inside = false;
}

void Selectable::OnDestroy() {
    if (Graphic* g = _target.Get(); g && g->_driver.Get() == this) g->_driver = nullptr;
}

bool Selectable::IsInteractable() const { return interactable && CanvasGroup::AllowsInteraction(*gameObject()); }

Selectable::State Selectable::CurrentState() const {
    // Tested first, so a held control whose group closes shows as disabled.
    if (!IsInteractable()) return State::Disabled;
    return IsPressed() ? State::Pressed : State::Normal;
}

Color Selectable::CurrentTint() const {
    switch (CurrentState()) {
    case State::Pressed: return colors.pressedColor;
    case State::Disabled: return colors.disabledColor;
    default: return colors.normalColor;
    }
}

std::shared_ptr<Sprite> Selectable::CurrentSprite(const std::shared_ptr<Sprite>& normal) const {
    switch (CurrentState()) {
    case State::Pressed: return pressedSprite ? pressedSprite : normal;
    case State::Disabled: return disabledSprite ? disabledSprite : normal;
    default: return normal;
    }
}

} // namespace engine
