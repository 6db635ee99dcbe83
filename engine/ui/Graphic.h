#pragma once
// Something an interface element draws (an image or a text). Graphics are what the pointer
// hits: with raycastTarget they catch presses and count for the "is the pointer over the
// interface" test.
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class RectTransform;
class Selectable;

class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
    // The colour with the look of the button or toggle that drives this graphic (pressed,
    // disabled), before the canvas groups' alpha.
    Color LookColor() const;
    Selectable* driver() const;

protected:
    void Awake() override;

private:
    friend class Selectable;
    Ref<Selectable> _driver;
};

} // namespace engine
