#pragma once
// Named scenes, each built by a builder function; one scene is loaded at a time.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/Event.h"

namespace engine {

class SceneManager {
public:
    using Builder = std::function<void()>;

    // Registers (or replaces) the builder of a scene.
    static void Register(const std::string& name, Builder builder);
    static bool Has(const std::string& name);
    // Loads at the end of the current frame (at once when no frame is running): every object
    // not kept across loads is destroyed, then the builder runs inside one construction batch.
    static void Load(const std::string& name);
    static const std::string& ActiveSceneName();
    // Raised after a scene is built and its objects are awake; the argument is the scene name.
    static inline Event<const std::string&> SceneLoaded;

    // Performs a pending load; the engine calls it at the end of every frame.
    static void ProcessPendingLoad();
    static bool HasPendingLoad();
    static void Reset();

private:
    static void LoadNow(const std::string& name);
};

} // namespace engine
