#pragma once
// The splash screen, the first thing the game shows: the logo plays while the saves load, the
// backend client signs in and fetches the meta-progress, and the quest catalogue is made; then
// it fades out into the main menu, or straight back into the game scene when a run was under
// way. When the backend never answers, a button to start offline shows after 15 seconds.
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "game/misc/Session.h"

namespace engine {
class Animator;
class GameObject;
class Text;
} // namespace engine

namespace game {

class SplashScreen : public engine::Component {
public:
    static constexpr const char* GAME_SCENE = "GameScene";
    static constexpr const char* MAIN_MENU = "MainMenu";
    // The dots after the loading text move on this often.
    static constexpr float ELLIPSIS_INTERVAL = 0.3f;
    // The logo plays this long before the splash may leave.
    static constexpr float LOGO_SECONDS = 7.0f;
    // How often the splash looks whether it may leave.
    static constexpr float CHECK_INTERVAL = 0.05f;
    // The start-offline button shows once the game has run this long (unscaled seconds).
    static constexpr double OFFLINE_BUTTON_AFTER = 15.0;
    static constexpr const char* LOADING_COMPLETE = "Loading complete";
    static constexpr const char* GATHERING_QUESTS = "Gathering quests";
    static constexpr const char* USING_LOCAL_DATA = "Using local save data";

    static inline SessionState<engine::Ref<SplashScreen>> Instance{"SplashScreen::Instance"};
    // Whether the log stays on: in development builds, and for tours; a player's game writes none.
    static bool KeepLog;

    // The logo's clips; the end of "FadeOut" calls LoadScene.
    engine::Ref<engine::Animator> Animator;
    engine::Ref<engine::GameObject> OfflineBtn;
    engine::Ref<engine::Text> DebugText;
    engine::Ref<engine::GameObject> LoadingTextObject;
    engine::Ref<engine::Text> ElipseText;

    // Shows a progress text (the backend client's, the data handler's).
    void UpdateLoadingText(const std::string& text);
    // The start-offline button: on with the local data.
    void StartOffline();
    // The end of the fade-out.
    void LoadScene();

    const std::string& SceneToLoad() const { return _sceneToLoad; }
    bool GameCenterFinished() const { return _gameCenterFinished; }
    bool DataFinished() const { return _dataFinished; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine Ellipsis();
    engine::Routine Leave();
    void HandleDataLoaded();

    // The meta-progress arrives once per process; a later DataLoaded (a login from the main
    // menu) is not the splash's business.
    static inline SessionValue<bool> _dataHandled{"SplashScreen::_dataHandled", false};

    bool _gameCenterFinished = false;
    bool _dataFinished = false;
    std::string _sceneToLoad;
    engine::EventToken _dataLoadedToken = 0;
    engine::EventToken _statusToken = 0;
};

} // namespace game
