#pragma once
// Plays the clips of an AnimatorController and calls the component methods its events name.
//
// - SetTrigger(name) plays the trigger's clip at the animator's next step (this frame when set
//   before the animators run); ResetTrigger cancels it; if several are set before a step, the
//   last one set plays. SetBool and Play switch clip at once; the new clip's first step is the
//   animator's next step.
// - A non-looping clip that ends plays its `next`, else the resting clip: the clip chosen by the
//   latest bool change, else the default clip. A clip with holdAtEnd stays on its last frame.
// - An event fires in the step in which the clip time crosses it (time > previous and
//   <= current); an event at 0 fires on the clip's first step; looping clips fire theirs every
//   loop; events crossed in one step fire in time order; switching clip drops the old clip's
//   remaining events. A handler may switch clip, disable the animator or destroy its object:
//   the step stops there.
// - Unknown triggers, bools and clips, and events nobody handles, are logged once per animator
//   and name, and ignored.
// - After its events, each step poses the objects the current clip's curves drive, sampled at
//   the clip time (a holding clip at its end). An object that a left clip drove and the new
//   one does not takes back that curve's value at time 0 (its rest pose). A curve whose path
//   names no object is logged once and skipped.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/AnimatorController.h"
#include "engine/Component.h"
#include "engine/Object.h"

namespace engine {

class Animator : public Component {
public:
    Animator();
    ~Animator() override;

    // Checks the controller (std::invalid_argument on bad data) and starts its default clip
    // with every bool at its default.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const std::shared_ptr<const AnimatorController>& controller() const { return _controller; }

    // Playback rate; 0 holds the clip where it is. Negative rates count as 0.
    float speed = 1.0f;
    // Runs on unscaled time (interface animations that play while the game is paused).
    bool unscaledTime = false;

    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void Play(std::string_view clipName);

    // Empty before a controller is set.
    const std::string& CurrentClipName() const;
    // Seconds into the current clip (within the current loop).
    float ClipTime() const { return static_cast<float>(_time); }
    // ClipTime over the clip's duration, 0..1 (1 for a clip of length 0).
    float NormalizedTime() const;

    // The handler runs for every event named methodName while owner exists (without an owner,
    // for as long as this animator). Handlers of one name run in the order registered.
    void RegisterEvent(std::string methodName, std::function<void()> handler, Component* owner);
    void UnregisterEvents(Component* owner);

    // Advances the current clip by deltaSeconds * speed; the AnimatorSystem calls it.
    void Step(float deltaSeconds);

private:
    struct Handler {
        std::string method;
        std::function<void()> callback;
        Ref<Component> owner;
        bool owned = false;
    };

    void SwitchTo(int clip);
    void EndClip();
    void Advance(float deltaSeconds);
    // Sets the curves' objects for the current clip at the current time.
    void ApplyPose();
    // Puts the objects the posed clip drove back to rest, except those the current clip drives.
    void RestPosedClip(const AnimatorController& controller, const AnimationClip* current);
    // The object a curve drives (found by its path, remembered), or nullptr, logged once.
    GameObject* CurveTarget(const AnimationCurve& curve);
    static void SetCurveValue(GameObject& target, AnimatedProperty property, float value);
    // Fires the events in (from, to] (or [0, to] with fromStart); false once the step must stop.
    bool FireEvents(double from, double to, bool fromStart, uint64_t generation);
    // False once the step must stop.
    bool Invoke(const std::string& method, uint64_t generation);
    bool StillPlaying(const Ref<Animator>& self, uint64_t generation) const;
    void WarnOnce(const char* kind, std::string_view name, const std::string& message) const;

    std::shared_ptr<const AnimatorController> _controller;
    std::vector<char> _bools;
    std::optional<int> _pendingTrigger;
    int _clip = -1;
    int _resting = -1;
    double _time = 0.0;
    bool _stepped = false; // the current clip had its first step
    bool _holding = false;
    uint64_t _generation = 0; // bumped on every clip switch
    std::vector<Handler> _handlers;
    int _posedClip = -1; // the clip whose curves were applied last
    std::map<std::string, Ref<GameObject>, std::less<>> _curveTargets;
    std::vector<Ref<GameObject>> _poseTargets; // the posed clip's curves' objects, in curve order
    mutable std::unordered_set<std::string> _warned;
};

} // namespace engine
