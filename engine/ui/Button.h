#pragma once
// A button: a press released over it, while it is interactable, raises onClick.
#include "engine/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Button : public Selectable {
public:
    Event<> onClick;

protected:
    void PointerClicked() override { onClick.Invoke(); }
};

} // namespace engine
