#pragma once
// The engine: owns the world of objects and the per-frame systems, and runs one frame at a time.
// The order of a frame is fixed; docs/engine.md lists it with the other guarantees.
#include <memory>
#include <string>

#include "engine/Input.h"

namespace engine {

class World;
class RoutineScheduler;
class PhysicsWorld;
class PointerDispatch;
class AnimatorSystem;
class TweenManager;

struct EngineConfig {
    // The step headless frames take, in seconds.
    float fixedDeltaTime = 1.0f / 60.0f;
    // A longer real frame (a stall, a breakpoint) counts as this long.
    float maxDeltaTime = 0.1f;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static bool Exists();

    // One frame of the fixed headless step.
    void Frame() { Frame(_config.fixedDeltaTime); }
    // One frame that lasted the given real time.
    void Frame(float realDeltaSeconds);
    bool InFrame() const { return _inFrame; }

    const EngineConfig& config() const { return _config; }
    World& world() { return *_world; }
    RoutineScheduler& routines() { return *_routines; }
    PhysicsWorld& physics() { return *_physics; }
    AnimatorSystem& animators() { return *_animators; }
    TweenManager& tweens() { return *_tweens; }

    // Input comes from the scripted source unless a back end installs its own.
    HeadlessInput& headlessInput() { return _headlessInput; }
    void SetInputSource(InputSource* source) { _inputSource = source ? source : &_headlessInput; }

private:
    EngineConfig _config;
    std::unique_ptr<World> _world;
    std::unique_ptr<RoutineScheduler> _routines;
    std::unique_ptr<PhysicsWorld> _physics;
    std::unique_ptr<PointerDispatch> _pointerDispatch;
    std::unique_ptr<AnimatorSystem> _animators;
    std::unique_ptr<TweenManager> _tweens;
    HeadlessInput _headlessInput;
    InputSource* _inputSource = &_headlessInput;
    bool _inFrame = false;
};

} // namespace engine
