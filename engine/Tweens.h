#pragma once
// The tween factories, as free functions in engine::Tweens:
//
//     Tweens::DOJump(transform(), hexPosition, 0.5f, 1, 0.3f).OnComplete([this] { Landed(); });
//
// Each starts a tween at once (it first runs next frame, see TweenManager.h) and returns its
// handle. Transform tweens belong to the transform's object, component tweens to the component:
// the tween is killed, without completing, when that owner is destroyed.
#include <functional>

#include "engine/Math.h"
#include "engine/Tween.h"

namespace engine {

class Camera;
class CanvasGroup;
class SpriteRenderer;
class Transform;

namespace Tweens {

// World position.
Tween DOMove(Transform& transform, Vec2 to, float duration);
Tween DOLocalMove(Transform& transform, Vec2 to, float duration);
// World position moving straight to the end while the height follows numJumps arcs of
// jumpPower (|sin|), landing exactly on the end.
Tween DOJump(Transform& transform, Vec2 to, float jumpPower, int numJumps, float duration);
// Local scale.
Tween DOScale(Transform& transform, Vec2 to, float duration);
Tween DOScale(Transform& transform, float to, float duration);

// Colour alpha only, or the whole colour.
Tween DOFade(SpriteRenderer& renderer, float alpha, float duration);
Tween DOColor(SpriteRenderer& renderer, Color to, float duration);
Tween DOFade(CanvasGroup& group, float alpha, float duration);
Tween DOOrthoSize(Camera& camera, float size, float duration);

// Shakes the local position: about vibrato * duration random offsets, each turned at most
// randomness degrees away from the opposite of the one before, of length strength (shrinking
// to 0 over the duration with fadeOut); ends exactly where it started. Random numbers come
// from TweenManager::random().
Tween DOShakePosition(Transform& transform, float duration, float strength, int vibrato = 10,
                      float randomness = 90.0f, bool fadeOut = true);
// The same over any 2D value (interface elements shake their anchored position with it).
Tween Shake(std::function<Vec2()> getter, std::function<void(Vec2)> setter, float duration, float strength,
            int vibrato = 10, float randomness = 90.0f, bool fadeOut = true);

// Any value reached through a getter and a setter. Without SetTarget they run until they end,
// so whatever the setter touches must outlive them (or give them a target).
Tween To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration);
Tween To(std::function<Vec2()> getter, std::function<void(Vec2)> setter, Vec2 end, float duration);

} // namespace Tweens
} // namespace engine
