#pragma once
// The data of an animator, built in code and shared by every animator that uses it: clips
// (a duration, a loop flag and named events at fixed times) and the parameters that pick them.
//
//     auto c = std::make_shared<AnimatorController>();
//     c->AddClip({.name = "Idle", .duration = 1.0f, .loop = true})
//         .AddClip({.name = "Attack", .duration = 0.5f, .events = {{0.2f, "Hit"}, {0.5f, "FinishAttack"}}})
//         .AddTrigger("Attack", "Attack");
//
// A clip may also move pictures: curves sample a child object's local offset, scale, rotation
// or colour alpha at the clip time (see Animator.h).
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Members carry default initialisers so that designated initialisers may leave any out.

// Calls the handlers registered for methodName when the clip's time crosses time.
struct AnimationEvent {
    float time = 0.0f;
    std::string methodName{};
};

// What a curve drives on its object: the local position, scale and rotation (degrees) of its
// transform, or the colour alpha of its own SpriteRenderer.
enum class AnimatedProperty { OffsetX, OffsetY, ScaleX, ScaleY, Rotation, Alpha };

// Between two keys: a straight line, an ease in and out (flat at both keys), or the first key's
// value held until the next key.
enum class CurveInterpolation { Linear, Smooth, Constant };

struct CurveKey {
    float time = 0.0f;
    float value = 0.0f;
};

// A value sampled at the clip time, never summed over steps, so the pose is the same at any
// frame rate. Before the first key and after the last the end keys' values hold.
struct AnimationCurve {
    // The object moved, a path of child names below the animator's object ("Figure",
    // "Figure/Spear"); empty: the animator's own object.
    std::string path{};
    AnimatedProperty property = AnimatedProperty::OffsetX;
    std::vector<CurveKey> keys{};
    CurveInterpolation interpolation = CurveInterpolation::Smooth;

    float Evaluate(float time) const;
    // The value at time 0, which the object takes back when the clip is left.
    float RestValue() const { return keys.empty() ? 0.0f : Evaluate(0.0f); }
};

struct AnimationClip {
    std::string name{};
    float duration = 0.0f;
    bool loop = false;
    std::vector<AnimationEvent> events{};
    // Played when a non-looping clip ends; empty: the resting clip (see Animator.h).
    std::string next{};
    // A non-looping clip that stays on its last frame when it ends (an opened panel).
    bool holdAtEnd = false;
    std::vector<AnimationCurve> curves{};
};

// Plays its clip from whatever clip is playing.
struct AnimatorTrigger {
    std::string name{};
    std::string clip{};
};

// Plays clipWhenTrue when it turns true and clipWhenFalse when it turns false (an empty name
// plays nothing). The clip becomes the animator's resting clip, the one it goes back to after a
// one-shot. With interrupts false, a one-shot that is playing runs to its end first.
struct AnimatorBool {
    std::string name{};
    std::string clipWhenTrue{};
    std::string clipWhenFalse{};
    bool defaultValue = false;
    bool interrupts = true;
};

class AnimatorController {
public:
    // Clip event lists and curve keys are put in time order (events at the same time keep their
    // order). Bad data (empty or repeated names, negative durations, events or keys outside the
    // clip, curves without keys or with non-finite values, two curves on one property of one
    // object) throws std::invalid_argument.
    AnimatorController& AddClip(AnimationClip clip);
    AnimatorController& AddTrigger(std::string name, std::string clip);
    AnimatorController& AddBool(AnimatorBool parameter);
    // The clip an animator starts in; the first clip added unless set.
    AnimatorController& SetDefaultClip(std::string name);

    // Throws std::invalid_argument when a trigger, bool, next or default clip names no clip.
    void Validate() const;

    const std::vector<AnimationClip>& clips() const { return _clips; }
    const std::vector<AnimatorTrigger>& triggers() const { return _triggers; }
    const std::vector<AnimatorBool>& bools() const { return _bools; }
    // Index into clips(), or -1.
    int ClipIndex(std::string_view name) const;
    int TriggerIndex(std::string_view name) const;
    int BoolIndex(std::string_view name) const;
    int DefaultClipIndex() const;

private:
    std::vector<AnimationClip> _clips;
    std::vector<AnimatorTrigger> _triggers;
    std::vector<AnimatorBool> _bools;
    std::map<std::string, int, std::less<>> _clipIndex;
    std::map<std::string, int, std::less<>> _triggerIndex;
    std::map<std::string, int, std::less<>> _boolIndex;
    std::string _defaultClip;
};

} // namespace engine
