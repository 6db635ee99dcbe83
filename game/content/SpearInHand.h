#pragma once
// Shows the spear picture in the hero's hand exactly while the animator's "HoldingSpear" is
// true: the rules only flip the bool when the spear leaves or comes back.
#include "engine/Component.h"
#include "engine/Object.h"

namespace engine {
class Animator;
class SpriteRenderer;
}

namespace game {

class SpearInHand : public engine::Component {
public:
    static constexpr const char* BOOL = "HoldingSpear";

    engine::Ref<engine::SpriteRenderer> Spear;

    // Sets the picture from the bool now (the component does it every frame).
    void Refresh();

protected:
    void Awake() override;
    void Update() override;

private:
    engine::Ref<engine::Animator> _animator;
};

} // namespace game
