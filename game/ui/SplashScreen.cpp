#include "game/ui/SplashScreen.h"

#include <algorithm>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/ui/Text.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/progression/QuestHelper.h"
#include "game/ui/AudioManager.h"

namespace game {

#ifdef NDEBUG
bool SplashScreen::KeepLog = false;
#else
bool SplashScreen::KeepLog = true;
#endif

namespace {

// The dots after the loading text: none, one, two, three, none again. A text the dots did not
// write stays as it is.
std::string NextEllipsis(const std::string& dots) {
    if (dots.empty()) return ".";
    if (dots == ".") return "..";
    if (dots == "..") return "...";
    if (dots == "...") return "";
    return dots;
}

} // namespace

void SplashScreen::Awake() {
    Instance = this;
    if (!KeepLog) engine::Log::SetEnabled(false);
    SaveSystem::InitSaves();
    _sceneToLoad = SaveSystem::HasStartedRun() ? GAME_SCENE : MAIN_MENU;
    // The desktop has no platform game services to sign in to: their part of the wait is over.
    _gameCenterFinished = true;
    _statusToken = BackendHelper::StatusText.Subscribe([this](const std::string& text) { UpdateLoadingText(text); });
    _dataLoadedToken = BackendHelper::DataLoaded.Subscribe([this] { HandleDataLoaded(); });
    if (engine::Animator* animator = Animator.Get()) animator->RegisterEvent("LoadScene", [this] { LoadScene(); }, this);
    StartRoutine(Ellipsis());
}

void SplashScreen::Start() { StartRoutine(Leave()); }

void SplashScreen::OnDestroy() {
    if (Instance.Get() == this) Instance = nullptr;
    BackendHelper::StatusText.Unsubscribe(_statusToken);
    BackendHelper::DataLoaded.Unsubscribe(_dataLoadedToken);
}

void SplashScreen::UpdateLoadingText(const std::string& text) {
    if (engine::Text* debug = DebugText.Get()) debug->text = text;
    if (engine::GameObject* holder = LoadingTextObject.Get()) holder->SetActive(true);
}

engine::Routine SplashScreen::Ellipsis() {
    while (true) {
        co_await engine::Wait{ELLIPSIS_INTERVAL};
        if (engine::Text* dots = ElipseText.Get()) dots->text = NextEllipsis(dots->text);
    }
}

void SplashScreen::HandleDataLoaded() {
    if (_dataHandled) return;
    _dataHandled = true;
    UpdateLoadingText(GATHERING_QUESTS);
    _dataFinished = true;
    SaveSystem::InitSaves();
    GeneralSave& general = *SaveSystem::CurrentGeneralSave;
    QuestHelper::Init(general.QuestAmount);
    if (QuestHelper::Quests.empty()) return;
    const auto newest = std::max_element(QuestHelper::Quests.begin(), QuestHelper::Quests.end(),
                                         [](const Quest& a, const Quest& b) { return a.Id < b.Id; });
    // Yesterday's daily quest was missed: the streak is over, here and on the server.
    if (general.LastDailyId < newest->Id - 1) {
        general.DailyQuestStreak = 0;
        SaveSystem::SaveGeneral("streak", {}, true, 0);
    }
}

engine::Routine SplashScreen::Leave() {
    co_await engine::Wait{LOGO_SECONDS};
    if (AudioManager* audio = AudioManager::Instance) audio->PlayBgm(AudioManager::BgmTypeFor(_sceneToLoad));
    while (true) {
        if (_gameCenterFinished && _dataFinished) {
            UpdateLoadingText(LOADING_COMPLETE);
            if (engine::Animator* animator = Animator.Get()) {
                animator->SetTrigger("FadeOut");
            } else {
                // Without the logo's clips the splash leaves at once.
                LoadScene();
            }
            co_return;
        }
        if (engine::Time::realtimeSinceStartup >= OFFLINE_BUTTON_AFTER)
            if (engine::GameObject* button = OfflineBtn.Get(); button && !button->activeSelf()) button->SetActive(true);
        co_await engine::Wait{CHECK_INTERVAL};
    }
}

void SplashScreen::StartOffline() {
    BackendHelper::GoOffline();
    if (!_dataFinished) {
        if (BackendHelper* backend = BackendHelper::Instance.Get()) {
            backend->ExecuteLoadErrorHandler(USING_LOCAL_DATA, BackendHelper::DaysSinceFirstQuest());
        } else {
            // No client at all (a scene started on its own): the local record is the data.
            HandleDataLoaded();
        }
    }
    _gameCenterFinished = true;
    _dataFinished = true;
}

void SplashScreen::LoadScene() {
    const std::string scene = _sceneToLoad;
    engine::SceneManager::Load(scene);
}

} // namespace game
