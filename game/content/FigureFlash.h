#pragma once
// A short tint of a unit's body when it takes a blow: the body's colour jumps to the tint and
// eases back to its own colour over SECONDS of game time, then is set back exactly. Only red,
// green and blue are touched, so the clips' and the rules' fades of the alpha go on meanwhile.
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/SpriteRenderer.h"

namespace game {

class BaseEnemy;

class FigureFlash : public engine::Component {
public:
    static constexpr float SECONDS = 0.25f;
    static constexpr engine::Color HERO_HURT_TINT = engine::Color::Rgb8(255, 40, 40);
    static constexpr engine::Color MONSTER_STRUCK_TINT = engine::Color::Rgb8(255, 120, 110);

    engine::Ref<engine::SpriteRenderer> Body;
    engine::Color Tint = HERO_HURT_TINT;
    // A monster flashes once, when it falls (every blow that lands on a monster fells it).
    engine::Ref<BaseEnemy> Watched;

    // Starts the flash this frame; a flash during a flash starts it again from the body's own colour.
    void Flash();
    bool Flashing() const { return _flashing; }

protected:
    void Update() override;
    void OnDisable() override;

private:
    void Apply(float weight);
    void Restore();

    bool _flashing = false;
    bool _sawFall = false;
    float _elapsed = 0.0f;
    engine::Color _rest;
};

} // namespace game
