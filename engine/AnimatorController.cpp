/*
 * Builds the clip, trigger and bool tables that animators read, and samples animation curves. The
 * Add methods append to a vector and record the position under the name in a map; nothing is ever
 * removed, so an index stays valid as more is added. Names that refer to clips are stored
 * unchecked, which lets clips and parameters be added in any order, and Validate checks them once
 * the set is complete.
 */
#include "engine/AnimatorController.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

namespace {
// Returns -1 for an unknown name. The map's transparent comparator lets it search by string_view
// without building a string.
int Lookup(const std::map<std::string, int, std::less<>>& index, std::string_view name) {
    auto it = index.find(name);
    return it == index.end() ? -1 : it->second;
}

void RequireName(const std::string& name, const char* what) {
    if (name.empty())
        throw std::invalid_argument(std::string("animator controller: a ") + what + " has no name");
}
} // namespace

// Needs keys in time order, which AddClip ensures.
float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0.0f;
    // Written as a negation so that a NaN time also ends here and never reaches the search.
    if (!(time > keys.front().time)) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // Keys are few (a handful per curve): a straight search beats a binary one here.
    size_t next = 1;
    while (keys[next].time < time) ++next;
    // Here a.time < time <= b.time, since times outside the keys have already returned. With two
    // keys at 0.5, time 0.5 reaches the first one's value and any later time starts from the
    // second, so the value jumps.
    const CurveKey& a = keys[next - 1];
    const CurveKey& b = keys[next];
    const float span = b.time - a.time;
    if (span <= 0.0f) return b.value;
    float t = (time - a.time) / span;
    switch (interpolation) {
    case CurveInterpolation::Constant: return a.value;
    // Keys (0, 0) and (1, 10) at time 0.25 give t = 0.0625 * 2.5 = 0.156, so about 1.56 where
    // Linear gives 2.5.
    case CurveInterpolation::Smooth: t = t * t * (3.0f - 2.0f * t); break;
    case CurveInterpolation::Linear: break;
    }
    return a.value + (b.value - a.value) * t;
}

// The checks and sorts work on the by-value copy, so a rejected clip leaves the controller as it
// was.
AnimatorController& AnimatorController::AddClip(AnimationClip clip) {
    RequireName(clip.name, "clip");
    if (_clipIndex.contains(clip.name))
        throw std::invalid_argument("animator controller: clip \"" + clip.name + "\" is added twice");
    // A duration of 0 is accepted; NaN and infinity are not.
    if (!std::isfinite(clip.duration) || clip.duration < 0.0f)
        throw std::invalid_argument("animator controller: clip \"" + clip.name +
                                    "\" has a negative duration");
    for (const AnimationEvent& e : clip.events) {
        if (e.methodName.empty())
            throw std::invalid_argument("animator controller: an event of clip \"" + clip.name +
                                        "\" has no method");
        // Both ends count as inside: an event at 0.5 in a clip of 0.5 seconds is valid.
        if (!std::isfinite(e.time) || e.time < 0.0f || e.time > clip.duration)
            throw std::invalid_argument("animator controller: event \"" + e.methodName + "\" of clip \"" +
                                        clip.name + "\" lies outside the clip");
    }
    for (size_t i = 0; i < clip.curves.size(); ++i) {
        AnimationCurve& curve = clip.curves[i];
        const std::string what = "a curve of clip \"" + clip.name + "\" on \"" + curve.path + "\"";
        if (curve.keys.empty()) throw std::invalid_argument("animator controller: " + what + " has no keys");
        for (const CurveKey& k : curve.keys) {
            if (!std::isfinite(k.value)) throw std::invalid_argument("animator controller: " + what + " has a non-finite value");
            if (!std::isfinite(k.time) || k.time < 0.0f || k.time > clip.duration)
                throw std::invalid_argument("animator controller: " + what + " has a key outside the clip");
        }
        // Comparing with the earlier curves only still covers each pair once.
        for (size_t j = 0; j < i; ++j)
            if (clip.curves[j].path == curve.path && clip.curves[j].property == curve.property)
                throw std::invalid_argument("animator controller: " + what + " drives a property twice");
        // Evaluate takes the first and last keys as the time limits and searches forward, so order
        // matters. The stable sort keeps keys at the same time as given, which decides the
        // direction of a jump.
        std::stable_sort(curve.keys.begin(), curve.keys.end(),
                         [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
    }
    std::stable_sort(clip.events.begin(), clip.events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    // Must come before the push: the size is still the new clip's index, and the name has not been
    // moved away.
    _clipIndex.emplace(clip.name, static_cast<int>(_clips.size()));
    _clips.push_back(std::move(clip));
    return *this;
}

// Triggers and bools share one set of names, so a trigger cannot reuse a bool's name either.
AnimatorController& AnimatorController::AddTrigger(std::string name, std::string clip) {
    RequireName(name, "trigger");
    if (_triggerIndex.contains(name) || _boolIndex.contains(name))
        throw std::invalid_argument("animator controller: parameter \"" + name + "\" is added twice");
    _triggerIndex.emplace(name, static_cast<int>(_triggers.size()));
    _triggers.push_back({std::move(name), std::move(clip)});
    return *this;
}

AnimatorController& AnimatorController::AddBool(AnimatorBool parameter) {
    RequireName(parameter.name, "bool");
    if (_triggerIndex.contains(parameter.name) || _boolIndex.contains(parameter.name))
        throw std::invalid_argument("animator controller: parameter \"" + parameter.name +
                                    "\" is added twice");
    _boolIndex.emplace(parameter.name, static_cast<int>(_bools.size()));
    _bools.push_back(std::move(parameter));
    return *this;
}

AnimatorController& AnimatorController::SetDefaultClip(std::string name) {
    _defaultClip = std::move(name);
    return *this;
}

// Call it after the last Add. An empty default, next or bool clip is a valid choice and is
// skipped, but a trigger must name a clip: AddClip refuses empty names, so an empty one fails the
// lookup.
void AnimatorController::Validate() const {
    auto require = [this](const std::string& clip, const std::string& by) {
        if (ClipIndex(clip) < 0)
            throw std::invalid_argument("animator controller: " + by + " names the unknown clip \"" + clip +
                                        "\"");
    };
    if (_clips.empty()) throw std::invalid_argument("animator controller: no clips");
    if (!_defaultClip.empty()) require(_defaultClip, "the default clip");
    for (const AnimationClip& c : _clips)
        if (!c.next.empty()) require(c.next, "clip \"" + c.name + "\"");
    for (const AnimatorTrigger& t : _triggers)
        require(t.clip, "trigger \"" + t.name + "\"");
    for (const AnimatorBool& b : _bools) {
        if (!b.clipWhenTrue.empty()) require(b.clipWhenTrue, "bool \"" + b.name + "\"");
        if (!b.clipWhenFalse.empty()) require(b.clipWhenFalse, "bool \"" + b.name + "\"");
    }
}

int AnimatorController::ClipIndex(std::string_view name) const {
    return Lookup(_clipIndex, name);
}
int AnimatorController::TriggerIndex(std::string_view name) const {
    return Lookup(_triggerIndex, name);
}
int AnimatorController::BoolIndex(std::string_view name) const {
    return Lookup(_boolIndex, name);
}

// Gives -1 without clips, and also for a default name that matches no clip, which Validate would
// reject.
int AnimatorController::DefaultClipIndex() const {
    if (_clips.empty()) return -1;
    return _defaultClip.empty() ? 0 : ClipIndex(_defaultClip);
}

} // namespace engine
