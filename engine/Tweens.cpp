/*
 * Builds the entries that the TweenManager steps: a factory packs the way to read a value, the way
 * to write it and its end into an entry, and Start sets duration and target and hands ownership to
 * the manager. The manager asks Alive before it uses an entry, calls Begin once to capture the
 * start value, then Apply with eased progress. Progress 1 is special in each kind of entry: it
 * writes the stored end value, not a computed one. Shakes also draw from the manager's shared
 * random source in Begin, so the order in which they start decides which numbers they get.
 */
#include "engine/Tweens.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/TweenManager.h"
#include "engine/ui/CanvasGroup.h"

namespace engine::Tweens {

namespace {

// Progress 1 gives the end value itself: a + (b - a) * 1 can miss it by a rounding step.
float Lerp(float a, float b, float t) {
    return t >= 1.0f ? b : a + (b - a) * t;
}
Vec2 Lerp(Vec2 a, Vec2 b, float t) {
    return t >= 1.0f ? b : Vec2::Lerp(a, b, t);
}
Color Lerp(Color a, Color b, float t) {
    return t >= 1.0f ? b : Color::Lerp(a, b, t);
}

// A value of an object or component, read and written through plain functions.
template <class Owner, class V> class PropertyTween final : public TweenEntry {
public:
    using Getter = V (*)(Owner&);
    using Setter = void (*)(Owner&, V);
    // Nothing is read from the owner here: the start value is taken in Begin, so changes made to
    // it during the delay still count.
    PropertyTween(Owner& owner, Getter get, Setter set, V to)
        : _owner(&owner), _get(get), _set(set), _to(to) {}

    // Begin and Apply dereference the owner unchecked; they rely on the manager testing this
    // first.
    bool Alive() const override { return _owner.Get() != nullptr; }
    void Begin() override { _from = _get(*_owner.Get()); }
    void Apply(float p) override { _set(*_owner.Get(), Lerp(_from, _to, p)); }

private:
    Ref<Owner> _owner;
    Getter _get;
    Setter _set;
    V _from{};
    V _to;
};

// Has no Alive check of its own, so only a target can end it early; the getter and setter must
// stay callable until then.
template <class V> class FunctionTween final : public TweenEntry {
public:
    FunctionTween(std::function<V()> get, std::function<void(V)> set, V to)
        : _get(std::move(get)), _set(std::move(set)), _to(to) {}

    void Begin() override { _from = _get(); }
    void Apply(float p) override { _set(Lerp(_from, _to, p)); }

private:
    std::function<V()> _get;
    std::function<void(V)> _set;
    V _from{};
    V _to;
};

class JumpTween final : public TweenEntry {
public:
    // At least one jump, so 0 or a negative count still gives one arc.
    JumpTween(GameObject& owner, Vec2 to, float power, int jumps)
        : _owner(&owner), _to(to), _power(power), _jumps(std::max(1, jumps)) {}

    bool Alive() const override { return _owner.Get() != nullptr; }
    void Begin() override { _from = _owner->transform().position(); }
    void Apply(float p) override {
        Transform& t = _owner->transform();
        if (p >= 1.0f) {
            t.SetPosition(_to);
            return;
        }
        Vec2 pos = Vec2::Lerp(_from, _to, p);
        // With power 2 and 2 jumps, p = 0.25 gives |sin(PI / 2)| = 1 and lifts the point by 2,
        // while p = 0.5 gives sin(PI) = 0 and touches the straight line between the arcs. p is
        // already eased, so the ease also shapes the timing of the arcs.
        pos.y += _power * std::fabs(std::sin(p * static_cast<float>(_jumps) * PI));
        t.SetPosition(pos);
    }

private:
    Ref<GameObject> _owner;
    Vec2 _from;
    Vec2 _to;
    float _power;
    int _jumps;
};

// Moves a value through random offsets around its start. Begin draws all offsets once, so Apply is
// a pure function of progress and further loops replay the same path.
class ShakeTween final : public TweenEntry {
public:
    ShakeTween(std::function<Vec2()> get, std::function<void(Vec2)> set, Ref<Object> guard, float strength,
               int vibrato, float randomness, bool fadeOut)
        : _get(std::move(get)), _set(std::move(set)), _guard(guard), _strength(std::max(0.0f, strength)),
          _vibrato(std::max(1, vibrato)), _randomness(std::clamp(randomness, 0.0f, 180.0f)),
          _fadeOut(fadeOut) {}

    // A null guard means there is no owner to watch; a guard that was set and has since gone ends
    // the shake.
    bool Alive() const override { return _guard.IsNull() || _guard.Get(); }

    void Begin() override {
        _start = _get();
        // The waypoints are drawn now, when the shake starts, so they follow the seed's order.
        const int n = std::max(1, static_cast<int>(std::lround(_vibrato * duration)));
        // The count comes from duration, which Start has set by now: vibrato 10 over 0.5 s gives 5
        // waypoints.
        Random& random = TweenManager::Current().random();
        // All offsets begin at zero, and the loop below leaves the last one so.
        _points.assign(static_cast<size_t>(n), Vec2{});
        float angle = random.Range(0.0f, 360.0f);
        for (int k = 0; k < n - 1; ++k) {
            // Turning by about half a circle throws each offset to the other side. With randomness
            // 90 the turn lies between 90 and 270 degrees; with 0 it is exactly 180.
            if (k > 0) angle += 180.0f + random.Range(-_randomness, _randomness);
            // With strength 1 and n = 4 the fading lengths are 1, 0.75 and 0.5, followed by the
            // zero waypoint.
            const float length = _fadeOut ? _strength * (1.0f - static_cast<float>(k) / n) : _strength;
            _points[static_cast<size_t>(k)] = Vec2::Rotate({length, 0.0f}, angle);
        }
        // The last waypoint is the start itself.
    }

    void Apply(float p) override {
        if (p >= 1.0f) {
            _set(_start);
            return;
        }
        const int n = static_cast<int>(_points.size());
        // Progress is spread evenly over n segments. With n = 4, p = 0.6 gives segment 2.4, so k =
        // 2 and the offset is 0.4 of the way from _points[1] to _points[2].
        const float segment = p * static_cast<float>(n);
        const int k = std::clamp(static_cast<int>(segment), 0, n - 1);
        // The first segment leaves from a zero offset, so the shake starts without a jump.
        const Vec2 from = k == 0 ? Vec2{} : _points[static_cast<size_t>(k - 1)];
        _set(_start + Vec2::Lerp(from, _points[static_cast<size_t>(k)], segment - static_cast<float>(k)));
    }

private:
    std::function<Vec2()> _get;
    std::function<void(Vec2)> _set;
    Ref<Object> _guard;
    float _strength;
    int _vibrato;
    float _randomness;
    bool _fadeOut;
    Vec2 _start;
    std::vector<Vec2> _points;
};

// Completes the entry before the manager takes it over. A negative duration becomes 0, which the
// manager finishes on the first run after the delay. A null target leaves the tween without an
// owner.
Tween Start(std::unique_ptr<TweenEntry> e, float duration, Object* target) {
    e->duration = std::max(0.0f, duration);
    e->target = target;
    return TweenManager::Current().Add(std::move(e));
}

// Callers name V explicitly because it cannot be deduced from a lambda; the lambdas capture
// nothing, so they convert to the plain function pointers wanted here.
template <class V>
Tween TransformTween(Transform& t, V (*get)(GameObject&), void (*set)(GameObject&, V), V to, float duration) {
    // The object serves both as the owner that is written to and as the target that Kill looks
    // for.
    GameObject& go = *t.gameObject();
    return Start(std::make_unique<PropertyTween<GameObject, V>>(go, get, set, to), duration, &go);
}

} // namespace

Tween DOMove(Transform& transform, Vec2 to, float duration) {
    return TransformTween<Vec2>(
        transform, [](GameObject& g) { return g.transform().position(); },
        [](GameObject& g, Vec2 v) { g.transform().SetPosition(v); }, to, duration);
}

// Works relative to the parent, so a parent that moves meanwhile carries the object along; DOMove
// steers the world position instead.
Tween DOLocalMove(Transform& transform, Vec2 to, float duration) {
    return TransformTween<Vec2>(
        transform, [](GameObject& g) { return g.transform().localPosition(); },
        [](GameObject& g, Vec2 v) { g.transform().SetLocalPosition(v); }, to, duration);
}

Tween DOJump(Transform& transform, Vec2 to, float jumpPower, int numJumps, float duration) {
    GameObject& go = *transform.gameObject();
    return Start(std::make_unique<JumpTween>(go, to, jumpPower, numJumps), duration, &go);
}

Tween DOScale(Transform& transform, Vec2 to, float duration) {
    return TransformTween<Vec2>(
        transform, [](GameObject& g) { return g.transform().localScale(); },
        [](GameObject& g, Vec2 v) { g.transform().SetLocalScale(v); }, to, duration);
}

Tween DOScale(Transform& transform, float to, float duration) {
    return DOScale(transform, Vec2{to, to}, duration);
}

// The target is the renderer, not its object, so TweenManager::Kill with the object's transform
// does not find this tween. Only alpha is written, so the other channels can be changed while it
// runs.
Tween DOFade(SpriteRenderer& renderer, float alpha, float duration) {
    return Start(std::make_unique<PropertyTween<SpriteRenderer, float>>(
                     renderer, [](SpriteRenderer& r) { return r.color.a; },
                     [](SpriteRenderer& r, float a) { r.color.a = a; }, alpha),
                 duration, &renderer);
}

// Writes alpha too: beside a DOFade on the same renderer, the tween stepped later in the frame
// decides the alpha.
Tween DOColor(SpriteRenderer& renderer, Color to, float duration) {
    return Start(std::make_unique<PropertyTween<SpriteRenderer, Color>>(
                     renderer, [](SpriteRenderer& r) { return r.color; },
                     [](SpriteRenderer& r, Color c) { r.color = c; }, to),
                 duration, &renderer);
}

Tween DOFade(CanvasGroup& group, float alpha, float duration) {
    return Start(std::make_unique<PropertyTween<CanvasGroup, float>>(
                     group, [](CanvasGroup& g) { return g.alpha; },
                     [](CanvasGroup& g, float a) { g.alpha = a; }, alpha),
                 duration, &group);
}

Tween DOOrthoSize(Camera& camera, float size, float duration) {
    return Start(std::make_unique<PropertyTween<Camera, float>>(
                     camera, [](Camera& c) { return c.orthographicSize; },
                     [](Camera& c, float s) { c.orthographicSize = s; }, size),
                 duration, &camera);
}

Tween DOShakePosition(Transform& transform, float duration, float strength, int vibrato, float randomness,
                      bool fadeOut) {
    GameObject* go = transform.gameObject();
    // The lambdas hold a Ref instead of a pointer, so they can test whether the object still
    // exists. The same Ref is the guard that ends the shake.
    Ref<GameObject> ref(go);
    auto get = [ref] { return ref ? ref->transform().localPosition() : Vec2{}; };
    auto set = [ref](Vec2 v) {
        if (GameObject* g = ref.Get()) g->transform().SetLocalPosition(v);
    };
    return Start(std::make_unique<ShakeTween>(get, set, ref, strength, vibrato, randomness, fadeOut),
                 duration, go);
}

// Passes neither guard nor target, so the shake runs to its end unless it is killed or SetTarget
// gives it an owner.
Tween Shake(std::function<Vec2()> getter, std::function<void(Vec2)> setter, float duration, float strength,
            int vibrato, float randomness, bool fadeOut) {
    return Start(std::make_unique<ShakeTween>(std::move(getter), std::move(setter), nullptr, strength,
                                              vibrato, randomness, fadeOut),
                 duration, nullptr);
}

// The getter is first called when the tween begins, not here.
Tween To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
    return Start(std::make_unique<FunctionTween<float>>(std::move(getter), std::move(setter), end), duration,
                 nullptr);
}

Tween To(std::function<Vec2()> getter, std::function<void(Vec2)> setter, Vec2 end, float duration) {
    return Start(std::make_unique<FunctionTween<Vec2>>(std::move(getter), std::move(setter), end), duration,
                 nullptr);
}

} // namespace engine::Tweens
