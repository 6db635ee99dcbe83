#pragma once
// The scene-change curtain of a scene: closes over the screen, switches the music and loads the
// next scene while the curtain hides the change. A full-screen guard blocks touches for the
// first moments of the scene that fades in.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "game/misc/Session.h"

namespace engine {
class Animator;
class GameObject;
}

namespace game {

class LevelChanger : public engine::Component {
public:
    // The music changes and the curtain stays closed this long before the scene is loaded.
    static constexpr float LOAD_DELAY = 1.5f;
    // The touch guard of a fresh scene goes after this long.
    static constexpr float GUARD_SECONDS = 2.0f;

    static inline SessionState<engine::Ref<LevelChanger>> Instance{"LevelChanger::Instance"};

    // The curtain; its "LevelReady" clip calls DisableCanvases and Load.
    engine::Ref<engine::Animator> Animator;
    std::vector<engine::Ref<engine::GameObject>> CanvasesToDisable;
    engine::Ref<engine::GameObject> Image;

    // Closes the curtain and, when loadScene, loads sceneName behind it.
    void FadeToLevel(const std::string& sceneName, bool loadScene);
    // Animation events of the curtain.
    void Load();
    void LoadGuard();
    void DisableCanvases();

    const std::string& SceneToLoad() const { return _sceneToLoad; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine FadeToLevelRoutine(std::string sceneName, bool loadScene);

    std::string _sceneToLoad;
    engine::EventToken _sceneChangeToken = 0;
};

} // namespace game
