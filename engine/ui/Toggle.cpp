/*
 * Keeps the graphic's enabled flag equal to the value, updating it before listeners are told.
 */
#include "engine/ui/Toggle.h"

#include "engine/ui/Graphic.h"

namespace engine {

void Toggle::SetIsOn(bool on, bool notify) {
    if (on == _isOn) return;
    _isOn = on;
    ShowGraphic();
    if (notify) onValueChanged.Invoke(on);
}

void Toggle::SetGraphic(Graphic* graphic) {
    _graphic = graphic;
    // Shows the current value at once, without waiting for a flip.
    ShowGraphic();
}

void Toggle::ShowGraphic() {
    if (Graphic* g = _graphic.Get()) g->SetEnabled(_isOn);
}

} // namespace engine
