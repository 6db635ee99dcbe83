#pragma once
// The base of interface controls the pointer presses: interactable or not (also through the
// canvas groups above it), with a look for normal, pressed and disabled that it gives to its
// target graphic, by colour tint or by sprite swap.
#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/Graphic.h"

namespace engine {


enum class Transition { None, ColorTint, SpriteSwap };

struct ColorBlock {
    Color normalColor = Color::White();
    Color pressedColor = Color::Rgb8(200, 200, 200);
    Color disabledColor = Color::Rgb8(200, 200, 200, 128);
};

class Selectable : public Component {
public:
    enum class State { Normal, Pressed, Disabled };

    bool interactable = true;
    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    // Used by SpriteSwap; a missing one keeps the normal sprite.
    std::shared_ptr<Sprite> pressedSprite;
    std::shared_ptr<Sprite> disabledSprite;

    // The graphic that shows the look; by default the first graphic on the same object.
    Graphic* targetGraphic() const { return _target.Get(); }
    void SetTargetGraphic(Graphic* graphic);

    // Its own flag, and every canvas group above allows interaction.
    bool IsInteractable() const;
    // Held down by the pointer, which is still over it.
    bool IsPressed() const { return _held && _inside; }
    State CurrentState() const;
    Color CurrentTint() const;
    std::shared_ptr<Sprite> CurrentSprite(const std::shared_ptr<Sprite>& normal) const;

protected:
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Sent by the event system, only while interactable.
    virtual void PointerPressed() {}
    virtual void PointerReleased() {}
    // Released over the element that was pressed.
    virtual void PointerClicked() {}

private:
    friend class EventSystem;
    Ref<Graphic> _target;
    bool _held = false;
    bool _inside = false;
};

} // namespace engine
