#include "engine/Engine.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Routine.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/audio/AudioSource.h"
#include "engine/device/Device.h"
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
    _routines = std::make_unique<RoutineScheduler>();
    _world = std::make_unique<World>();
}

Engine::~Engine() {
    // Objects go first so that their OnDestroy can still reach every system.
    _world->DestroyAll();
    _routines->StopAll();
    _world.reset();
    _routines.reset();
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
    float dt = std::clamp(realDeltaSeconds, 0.0f, _config.maxDeltaTime);
    _inFrame = true;
    ++Time::frameCount;
    Time::unscaledDeltaTime = dt;
    Time::deltaTime = dt * Time::timeScale;
    Time::time += Time::deltaTime;
    Time::realtimeSinceStartup += dt;

    Input::BeginFrame(_inputSource);
    _world->RunStarts();
    _world->RunUpdates();
    _routines->Step();
    _world->FlushDestroyed();

    _inFrame = false;
    SceneManager::ProcessPendingLoad();
}

} // namespace engine
