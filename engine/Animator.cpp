/*
 * Plays one clip of an AnimatorController at a time and writes its curves into transforms and
 * sprite alpha. Step first runs Advance, which takes a pending trigger, moves the clip time, fires
 * the events passed and ends the clip, and then ApplyPose, which writes the pose for the resulting
 * time. Triggers wait for the next step, while SetBool and Play switch clips at once. Event
 * handlers may call back into the animator or destroy it, so _generation changes with every switch
 * and a running step compares it after each handler to learn whether to stop.
 */
#include "engine/Animator.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/AnimatorSystem.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"

namespace engine {

namespace {
// Clip times are sums of float steps; this absorbs their rounding.
constexpr double TIME_EPSILON = 1e-6;
// A huge step over a short looping clip fires its events at most this many loops over.
constexpr int MAX_LOOPS_PER_STEP = 64;
} // namespace

Animator::Animator() {
    AnimatorSystem::Current().Add(this);
}

Animator::~Animator() {
    if (AnimatorSystem::Exists()) AnimatorSystem::Current().Remove(this);
}

// Validation comes before any change, so if it throws, the old controller stays in use. The posed
// clip is then put back to rest while the old controller is still held, because _posedClip is an
// index into that controller's clips. Registered handlers are kept across the change.
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    if (controller) controller->Validate();
    if (_controller) RestPosedClip(*_controller, nullptr);
    _posedClip = -1;
    _controller = std::move(controller);
    _pendingTrigger.reset();
    _bools.clear();
    _clip = -1;
    _resting = -1;
    _time = 0.0;
    _holding = false;
    // Counted here as well as in SwitchTo, so a step in progress also stops when the controller is
    // set to null.
    ++_generation;
    if (!_controller) return;
    // _bools runs parallel to the controller's bools. Default values are only stored: playback
    // starts in the default clip even when a bool starts out true.
    for (const AnimatorBool& b : _controller->bools())
        _bools.push_back(b.defaultValue ? 1 : 0);
    _resting = _controller->DefaultClipIndex();
    SwitchTo(_resting);
}

void Animator::WarnOnce(const char* kind, std::string_view name, const std::string& message) const {
    std::string key = std::string(kind) + '\n' + std::string(name);
    if (!_warned.insert(std::move(key)).second) return;
    Log::Warning("Animator on " + gameObject()->name + ": " + message);
}

// There is one slot for a pending trigger: a second trigger set before the next step replaces the
// first.
void Animator::SetTrigger(std::string_view name) {
    if (!_controller)
        return WarnOnce("controller", "", "no controller for trigger \"" + std::string(name) + "\"");
    const int t = _controller->TriggerIndex(name);
    if (t < 0) return WarnOnce("trigger", name, "unknown trigger \"" + std::string(name) + "\"");
    _pendingTrigger = t;
}

void Animator::ResetTrigger(std::string_view name) {
    if (!_controller) return;
    const int t = _controller->TriggerIndex(name);
    if (t < 0) return WarnOnce("trigger", name, "unknown trigger \"" + std::string(name) + "\"");
    if (_pendingTrigger == t) _pendingTrigger.reset();
}

void Animator::SetBool(std::string_view name, bool value) {
    if (!_controller)
        return WarnOnce("controller", "", "no controller for bool \"" + std::string(name) + "\"");
    const int b = _controller->BoolIndex(name);
    if (b < 0) return WarnOnce("bool", name, "unknown bool \"" + std::string(name) + "\"");
    char& current = _bools[static_cast<size_t>(b)];
    // Setting the same value again must not restart the clip, so callers can set a bool every
    // frame.
    if ((current != 0) == value) return;
    current = value ? 1 : 0;
    const AnimatorBool& parameter = _controller->bools()[static_cast<size_t>(b)];
    const std::string& clipName = value ? parameter.clipWhenTrue : parameter.clipWhenFalse;
    if (clipName.empty()) return;
    const int clip = _controller->ClipIndex(clipName);
    _resting = clip;
    // A one-shot that is holding its last frame counts as finished, so a bool may replace it.
    const bool oneShotPlaying =
        _clip >= 0 && !_controller->clips()[static_cast<size_t>(_clip)].loop && !_holding;
    // Without a switch here the clip waits in _resting. For example, a bool set during a one-shot
    // attack takes effect when the attack ends without a next clip.
    if (parameter.interrupts || !oneShotPlaying) SwitchTo(clip);
}

bool Animator::GetBool(std::string_view name) const {
    if (!_controller) return false;
    const int b = _controller->BoolIndex(name);
    if (b < 0) {
        WarnOnce("bool", name, "unknown bool \"" + std::string(name) + "\"");
        return false;
    }
    return _bools[static_cast<size_t>(b)] != 0;
}

// _resting is left alone, so a one-shot played this way falls back to the resting clip. Playing
// the current clip again restarts it from 0.
void Animator::Play(std::string_view clipName) {
    if (!_controller)
        return WarnOnce("controller", "", "no controller for clip \"" + std::string(clipName) + "\"");
    const int clip = _controller->ClipIndex(clipName);
    if (clip < 0) return WarnOnce("clip", clipName, "unknown clip \"" + std::string(clipName) + "\"");
    SwitchTo(clip);
}

const std::string& Animator::CurrentClipName() const {
    static const std::string none;
    return _clip < 0 ? none : _controller->clips()[static_cast<size_t>(_clip)].name;
}

float Animator::NormalizedTime() const {
    if (_clip < 0) return 0.0f;
    const float duration = _controller->clips()[static_cast<size_t>(_clip)].duration;
    if (duration <= 0.0f) return 1.0f;
    return std::clamp(static_cast<float>(_time / duration), 0.0f, 1.0f);
}

void Animator::RegisterEvent(std::string methodName, std::function<void()> handler, Component* owner) {
    if (!handler) return;
    // The last field records whether an owner was given at all, which tells a handler whose owner
    // has died from one that never had an owner.
    _handlers.push_back({std::move(methodName), std::move(handler), Ref<Component>(owner), owner != nullptr});
}

void Animator::UnregisterEvents(Component* owner) {
    const Ref<Component> ref(owner);
    std::erase_if(_handlers, [&](const Handler& h) { return h.owned && h.owner == ref; });
}

// Clearing _stepped lets events at time 0 fire on the clip's first step. _posedClip is not
// touched, so the next ApplyPose notices the change and rests the old clip's curves.
void Animator::SwitchTo(int clip) {
    _clip = clip;
    _time = 0.0;
    _stepped = false;
    _holding = false;
    ++_generation;
}

void Animator::EndClip() {
    const AnimationClip& clip = _controller->clips()[static_cast<size_t>(_clip)];
    if (clip.holdAtEnd && !clip.loop) {
        // _clip and _time stay as they are, so the end pose is still written on later steps.
        _holding = true;
        return;
    }
    if (clip.loop) { // only a looping clip of length 0 ends; it plays again
        SwitchTo(_clip);
        return;
    }
    if (!clip.next.empty()) {
        SwitchTo(_controller->ClipIndex(clip.next));
        return;
    }
    if (_resting == _clip) {
        // A resting one-shot that ends does not replay itself: back to the default clip.
        _resting = _controller->DefaultClipIndex();
    }
    SwitchTo(_resting);
}

// The reference is checked before any member is read, since a handler may have destroyed this
// animator.
bool Animator::StillPlaying(const Ref<Animator>& self, uint64_t generation) const {
    if (!self.Get()) return false;
    return _generation == generation && isActiveAndEnabled() && !gameObject()->IsDestroyPending();
}

// Returns false when the running step must stop. An event without a handler only warns and returns
// true, so playback goes on.
bool Animator::Invoke(const std::string& method, uint64_t generation) {
    const Ref<Animator> self(this);
    std::erase_if(_handlers, [](const Handler& h) { return h.owned && !h.owner.Get(); });
    // A copy: handlers may register or drop handlers while they run.
    std::vector<Handler> calls;
    for (const Handler& h : _handlers)
        if (h.method == method) calls.push_back(h);
    if (calls.empty()) {
        WarnOnce("event", method, "no handler for animation event \"" + method + "\"");
        return true;
    }
    for (const Handler& h : calls) {
        if (h.owned) {
            // Checked again for each call, because an earlier handler in this loop may have
            // destroyed the owner.
            Component* owner = h.owner.Get();
            if (!owner || owner->gameObject()->IsDestroyPending()) continue;
        }
        try {
            h.callback();
        } catch (const std::exception& e) {
            Log::Error("Exception in animation event " + method + ": " + e.what());
        } catch (...) {
            Log::Error("Exception in animation event " + method);
        }
        if (!StillPlaying(self, generation)) return false;
    }
    return true;
}

// Fires events later than `from` and up to `to`, plus those at `from` when fromStart is set. An
// event at 0.2 fires in the step 0.1 to 0.2 and is skipped in the step 0.2 to 0.3. The early break
// relies on events being sorted by time.
bool Animator::FireEvents(double from, double to, bool fromStart, uint64_t generation) {
    // The controller is held by the caller's copy for the whole step, so the clip stays valid
    // even when a handler gives this animator another controller.
    const AnimationClip& clip = _controller->clips()[static_cast<size_t>(_clip)];
    const std::vector<AnimationEvent>& events = clip.events;
    for (const AnimationEvent& e : events) {
        if (e.time > to + TIME_EPSILON) break;
        if (!fromStart && e.time <= from + TIME_EPSILON) continue;
        if (!Invoke(e.methodName, generation)) return false;
    }
    return true;
}

void Animator::Step(float deltaSeconds) {
    const Ref<Animator> self(this);
    Advance(deltaSeconds);
    if (!self.Get() || !_controller || gameObject()->IsDestroyPending()) return;
    ApplyPose();
}

// Found objects are cached by path, and a dead one is searched for again. Failures are not cached,
// so an object added later is still found.
GameObject* Animator::CurveTarget(const AnimationCurve& curve) {
    if (curve.path.empty()) return gameObject();
    auto it = _curveTargets.find(curve.path);
    if (it != _curveTargets.end())
        if (GameObject* target = it->second.Get()) return target;
    Transform* found = transform().Find(curve.path);
    if (!found) {
        WarnOnce("curve", curve.path, "no object \"" + curve.path + "\" for a clip's curve");
        return nullptr;
    }
    _curveTargets.insert_or_assign(curve.path, Ref<GameObject>(found->gameObject()));
    return found->gameObject();
}

void Animator::SetCurveValue(GameObject& target, AnimatedProperty property, float value) {
    // Writing a value the object already has would still mark its transform as moved, which
    // costs every idle unit a collider sync per frame.
    Transform& t = target.transform();
    const Vec2 position = t.localPosition();
    const Vec2 scale = t.localScale();
    switch (property) {
    case AnimatedProperty::OffsetX:
        if (position.x != value) t.SetLocalPosition({value, position.y});
        break;
    case AnimatedProperty::OffsetY:
        if (position.y != value) t.SetLocalPosition({position.x, value});
        break;
    case AnimatedProperty::ScaleX:
        if (scale.x != value) t.SetLocalScale({value, scale.y});
        break;
    case AnimatedProperty::ScaleY:
        if (scale.y != value) t.SetLocalScale({scale.x, value});
        break;
    case AnimatedProperty::Rotation:
        if (t.localRotation() != value) t.SetLocalRotation(value);
        break;
    case AnimatedProperty::Alpha:
        if (auto* r = target.GetComponent<SpriteRenderer>()) r->color.a = value;
        break;
    }
}

// Resets only the curves that the new clip does not drive. If the old clip drove rotation and
// alpha of one object and the new one drives its rotation, only alpha returns to its rest value. A
// null `current` resets them all.
void Animator::RestPosedClip(const AnimatorController& controller, const AnimationClip* current) {
    if (_posedClip < 0 || _posedClip >= static_cast<int>(controller.clips().size())) return;
    for (const AnimationCurve& left : controller.clips()[static_cast<size_t>(_posedClip)].curves) {
        const bool stillDriven = current && std::any_of(current->curves.begin(), current->curves.end(), [&](const AnimationCurve& c) {
            return c.path == left.path && c.property == left.property;
        });
        if (stillDriven) continue;
        if (GameObject* target = CurveTarget(left)) SetCurveValue(*target, left.property, left.RestValue());
    }
}

void Animator::ApplyPose() {
    const AnimationClip* clip = _clip >= 0 ? &_controller->clips()[static_cast<size_t>(_clip)] : nullptr;
    if (_posedClip != _clip) {
        RestPosedClip(*_controller, clip);
        _posedClip = _clip;
        // The curves' objects are found by name once per clip, not every frame.
        _poseTargets.clear();
        if (clip)
            for (const AnimationCurve& curve : clip->curves) {
                GameObject* target = CurveTarget(curve);
                // A missing target still gets an empty entry, keeping _poseTargets aligned with
                // the clip's curves; the loop below retries it on each step.
                _poseTargets.emplace_back(target ? Ref<GameObject>(target) : Ref<GameObject>());
            }
    }
    if (!clip) return;
    const float time = static_cast<float>(_time);
    for (size_t i = 0; i < clip->curves.size(); ++i) {
        const AnimationCurve& curve = clip->curves[i];
        GameObject* target = _poseTargets[i].Get();
        if (!target) {
            target = CurveTarget(curve);
            if (!target) continue;
            _poseTargets[i] = Ref<GameObject>(target);
        }
        SetCurveValue(*target, curve.property, curve.Evaluate(time));
    }
}

void Animator::Advance(float deltaSeconds) {
    if (!_controller) return;
    const std::shared_ptr<const AnimatorController> controller = _controller;
    if (_pendingTrigger) {
        const int t = *_pendingTrigger;
        _pendingTrigger.reset();
        SwitchTo(controller->ClipIndex(controller->triggers()[static_cast<size_t>(t)].clip));
    }
    if (_clip < 0 || _holding) return;

    const AnimationClip& clip = controller->clips()[static_cast<size_t>(_clip)];
    // Read after the trigger's own switch, so that only changes made by handlers count as an
    // interruption.
    const uint64_t generation = _generation;
    bool fromStart = !_stepped;
    _stepped = true;
    double previous = _time;
    // Negative speed counts as 0, so time never runs backwards. Even at speed 0 the first step
    // fires the events at time 0.
    double current = previous + static_cast<double>(deltaSeconds) * std::max(0.0f, speed);
    const double duration = clip.duration;

    // Each pass plays up to the clip's end and carries the rest over. With duration 0.5, time 0.4
    // and a step of 0.7, it covers 0.4 to 0.5, then 0 to 0.5, then 0 to 0.1, and _time ends at
    // 0.1.
    if (clip.loop && duration > 0.0) {
        for (int loop = 0; loop < MAX_LOOPS_PER_STEP; ++loop) {
            if (current + TIME_EPSILON < duration) {
                _time = current;
                FireEvents(previous, current, fromStart, generation);
                return;
            }
            _time = duration;
            if (!FireEvents(previous, duration, fromStart, generation)) return;
            // The epsilon can end a loop slightly before its duration, which would leave a tiny
            // negative remainder.
            current = std::max(0.0, current - duration);
            previous = 0.0;
            fromStart = true;
            _time = 0.0;
        }
        // Past the loop limit the remaining whole loops are dropped without firing their events;
        // only the position within the clip is kept.
        _time = std::fmod(current, duration);
        return;
    }

    // One-shots and looping clips of length 0 come here. Time beyond the end is not carried into
    // the following clip, which starts at 0.
    if (current + TIME_EPSILON < duration) {
        _time = current;
        FireEvents(previous, current, fromStart, generation);
        return;
    }
    _time = duration;
    // When a handler has already switched clips, EndClip must not run, or it would end the new
    // clip.
    if (!FireEvents(previous, duration, fromStart, generation)) return;
    EndClip();
}

} // namespace engine
