/*
 * Builds the per-frame systems, steps them in a fixed order and tears them down again. The
 * constructor records the one live instance and clears the static time, input and interface state
 * before it creates the systems, the world last. Each frame sets the clocks, reads input, lets the
 * interface and then the colliders react, and runs the world's updates before routines, animators
 * and tweens.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <stdexcept>

#include "engine/AnimatorSystem.h"
#include "engine/PointerDispatch.h"
#include "engine/Routine.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/TweenManager.h"
#include "engine/World.h"
#include "engine/audio/AudioSource.h"
#include "engine/device/Device.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/EventSystem.h"
#include "engine/device/Preferences.h"

namespace engine {

namespace {
Engine* g_engine = nullptr;
}

Engine::Engine(EngineConfig config) : _config(config) {
    if (g_engine) throw std::logic_error("only one Engine may exist at a time");
    g_engine = this;
    Time::Reset();
    Input::Reset();
    EventSystem::Reset();
    _routines = std::make_unique<RoutineScheduler>();
    // Before the world, so colliders can join it from the first object on.
    _physics = std::make_unique<PhysicsWorld>();
    _pointerDispatch = std::make_unique<PointerDispatch>();
    _animators = std::make_unique<AnimatorSystem>();
    _tweens = std::make_unique<TweenManager>();
    _world = std::make_unique<World>();
}

Engine::~Engine() {
    // Objects go first so that their OnDestroy can still reach every system.
    _world->DestroyAll();
    _routines->StopAll();
    _tweens->KillAll();
    _world.reset();
    _pointerDispatch.reset();
    _physics.reset();
    _routines.reset();
    _tweens.reset();
    _animators.reset();
    SceneManager::Reset();
    Audio::Reset();
    Device::Reset();
    Preferences::Reset();
    g_engine = nullptr;
}

Engine& Engine::Current() {
    if (!g_engine) throw std::logic_error("no Engine exists");
    return *g_engine;
}

bool Engine::Exists() { return g_engine != nullptr; }

void Engine::Frame(float realDeltaSeconds) {
    // Negative time counts as zero. With the default limit of 0.1, a stall of 2.5 seconds moves
    // the clocks by 0.1.
    float dt = std::clamp(realDeltaSeconds, 0.0f, _config.maxDeltaTime);
    _inFrame = true;
    ++Time::frameCount;
    Time::unscaledDeltaTime = dt;
    // A time scale of 0 freezes deltaTime and time, while the unscaled clocks below and above go
    // on.
    Time::deltaTime = dt * Time::timeScale;
    Time::time += Time::deltaTime;
    Time::realtimeSinceStartup += dt;

    Input::BeginFrame(_inputSource);
    // The interface sees the pointer first; what it covers never reaches the colliders.
    EventSystem::Process();
    _pointerDispatch->Dispatch();
    _world->RunStarts();
    _world->RunUpdates();
    _routines->Step();
    _animators->Step();
    _tweens->Step();
    _world->FlushDestroyed();
    Audio::Backend().Update();

    // Cleared before the pending load, so InFrame() is already false while a scene is being
    // replaced.
    _inFrame = false;
    SceneManager::ProcessPendingLoad();
}

} // namespace engine
