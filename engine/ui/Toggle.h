#pragma once
// An on/off control (the settings switches): a click flips isOn; its graphic (a check mark, an
// "on" picture) is shown only while on.
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Graphic;

class Toggle : public Selectable {
public:
    Event<bool> onValueChanged;

    bool isOn() const { return _isOn; }
    // Raises onValueChanged when the value changes and notify is set.
    void SetIsOn(bool on, bool notify = true);
    Graphic* graphic() const { return _graphic.Get(); }
    void SetGraphic(Graphic* graphic);

protected:
    void PointerClicked() override { SetIsOn(!_isOn); }

private:
    void ShowGraphic();
    bool _isOn = true;
    Ref<Graphic> _graphic;
};

} // namespace engine
