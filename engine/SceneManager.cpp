/*
 * Keeps scene builders by name and swaps scenes by destroying the old objects and running the new
 * builder. A Load during a frame only stores the name, which ProcessPendingLoad picks up later; a
 * further Load before then replaces it. Listeners of SceneLoaded are called last.
 */
#include "engine/SceneManager.h"

#include <stdexcept>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PointerDispatch.h"
#include "engine/World.h"

namespace engine {

namespace {
std::map<std::string, SceneManager::Builder>& Builders() {
    static std::map<std::string, SceneManager::Builder> builders;
    return builders;
}
std::string g_active;
std::optional<std::string> g_pending;
} // namespace

void SceneManager::Register(const std::string& name, Builder builder) { Builders()[name] = std::move(builder); }

bool SceneManager::Has(const std::string& name) { return Builders().contains(name); }

void SceneManager::Load(const std::string& name) {
    if (!Has(name)) throw std::invalid_argument("no scene named '" + name + "'");
    if (Engine::Exists() && Engine::Current().InFrame()) {
        g_pending = name;
        return;
    }
    LoadNow(name);
}

const std::string& SceneManager::ActiveSceneName() { return g_active; }

bool SceneManager::HasPendingLoad() { return g_pending.has_value(); }

void SceneManager::ProcessPendingLoad() {
    if (!g_pending) return;
    // Moved out and cleared before loading, so a load requested while this one runs is kept for
    // the next call.
    std::string name = std::move(*g_pending);
    g_pending.reset();
    try {
        LoadNow(name);
    } catch (const std::exception& e) {
        Log::Error("Scene '" + name + "' failed to build: " + e.what());
    }
}

void SceneManager::LoadNow(const std::string& name) {
    World& world = World::Current();
    world.DestroySceneObjects();
    g_active = name;
    // Must come before the builder, which may turn it off for its scene.
    PointerDispatch::SceneTracksHover = true;
    {
        // The inner scope closes the batch before SceneLoaded is raised, so listeners find the
        // objects awake.
        BatchScope batch;
        Builders().at(name)();
    }
    Log::Info("Scene loaded: " + name);
    SceneLoaded.Invoke(name);
}

void SceneManager::Reset() {
    Builders().clear();
    g_active.clear();
    g_pending.reset();
}

} // namespace engine
