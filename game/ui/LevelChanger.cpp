#include "game/ui/LevelChanger.h"

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "game/turn/GameManager.h"
#include "game/ui/AudioManager.h"

namespace game {

void LevelChanger::Awake() {
    Instance = this;
    // The curtain takes up every scene change the rules ask for.
    _sceneChangeToken = GameManager::SceneChangeEvent.Subscribe([this](const std::string& name) { FadeToLevel(name, true); });
    if (Animator) {
        Animator->RegisterEvent("Load", [this] { Load(); }, this);
        Animator->RegisterEvent("LoadGuard", [this] { LoadGuard(); }, this);
        Animator->RegisterEvent("DisableCanvases", [this] { DisableCanvases(); }, this);
    }
}

void LevelChanger::OnDestroy() {
    if (Instance.Get() == this) Instance = nullptr;
    GameManager::SceneChangeEvent.Unsubscribe(_sceneChangeToken);
}

void LevelChanger::Start() {
    // A scene may have been left while paused.
    engine::Time::timeScale = 1.0f;
    engine::Ref<engine::GameObject> guard = Image;
    engine::WaitAndExecute(this, GUARD_SECONDS, [guard] {
        if (engine::GameObject* g = guard.Get()) g->SetActive(false);
    });
}

void LevelChanger::FadeToLevel(const std::string& sceneName, bool loadScene) {
    StartRoutine(FadeToLevelRoutine(sceneName, loadScene));
}

engine::Routine LevelChanger::FadeToLevelRoutine(std::string sceneName, bool loadScene) {
    _sceneToLoad = sceneName;
    engine::Time::timeScale = 1.0f;
    if (Animator) Animator->SetTrigger("ShowLoader");
    if (!loadScene) co_return;
    if (AudioManager* audio = AudioManager::Instance)
        audio->PlayBgm(AudioManager::BgmTypeFor(sceneName));
    co_await engine::Wait{LOAD_DELAY};
    if (Animator) {
        Animator->SetTrigger("LevelReady");
    } else {
        // Without a curtain the change happens at once.
        DisableCanvases();
        Load();
    }
}

void LevelChanger::Load() {
    if (!_sceneToLoad.empty()) LoadGuard();
}

void LevelChanger::LoadGuard() {
    // A copy: the load may destroy this component, and its name with it, before it is done.
    const std::string scene = _sceneToLoad;
    engine::SceneManager::Load(scene);
}

void LevelChanger::DisableCanvases() {
    for (const auto& ref : CanvasesToDisable)
        if (engine::GameObject* canvas = ref.Get()) canvas->SetActive(false);
}

} // namespace game
