/*
 * Flash stores the body's colour and applies the full tint; Update then weakens it by elapsed time
 * until Restore puts the stored colour back, as disabling the component also does. A watched
 * enemy's Dead flag starts a single flash from Update.
 */
#include "game/content/FigureFlash.h"

#include "engine/Time.h"
#include "game/enemies/BaseEnemy.h"

namespace game {

void FigureFlash::Flash() {
    engine::SpriteRenderer* body = Body.Get();
    if (!body) return;
    // A flash that restarts mid-fade finds the body already tinted; storing that colour would
    // leave the tint behind after Restore.
    if (!_flashing) _rest = body->color;
    _flashing = true;
    _elapsed = 0.0f;
    Apply(1.0f);
}

void FigureFlash::Update() {
    if (BaseEnemy* enemy = Watched.Get(); enemy && enemy->Dead && !_sawFall) {
        _sawFall = true;
        Flash();
        return;
    }
    if (!_flashing) return;
    _elapsed += engine::Time::deltaTime;
    if (_elapsed >= SECONDS) {
        Restore();
        return;
    }
    // Full strength at once, fading out: the blow is the sharp edge.
    Apply(1.0f - _elapsed / SECONDS);
}

void FigureFlash::OnDisable() { Restore(); }

void FigureFlash::Apply(float weight) {
    engine::SpriteRenderer* body = Body.Get();
    if (!body) return;
    const engine::Color tinted = engine::Color::Lerp(_rest, Tint, weight);
    body->color = {tinted.r, tinted.g, tinted.b, body->color.a};
}

void FigureFlash::Restore() {
    if (!_flashing) return;
    _flashing = false;
    if (engine::SpriteRenderer* body = Body.Get()) body->color = {_rest.r, _rest.g, _rest.b, body->color.a};
}

} // namespace game
