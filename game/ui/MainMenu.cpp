#include "game/ui/MainMenu.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Tweens.h"
#include "engine/device/Device.h"
#include "engine/render/Application.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "game/misc/Helpers.h"
#include "game/misc/Links.h"
#include "game/misc/Sounds.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/progression/AchievementHelper.h"
#include "game/ui/AchievementsWindow.h"
#include "game/ui/LevelChanger.h"
#include "game/ui/TransitionMenu.h"
#include "game/ui/ToggleBoolAnimator.h"

namespace game {

void MainMenu::Awake() {
    Instance = this;
    SaveSystem::InitSaves();

    // The last figure is hero selection's own and never stands on the title.
    const int count = static_cast<int>(TitleUnits.size());
    for (const auto& unit : TitleUnits)
        if (engine::GameObject* u = unit.Get()) u->SetActive(false);
    if (count >= 2) {
        _selected = Helpers::Random().Range(0, count - 1);
        SelectedUnit = TitleUnits[static_cast<size_t>(_selected)];
        if (engine::GameObject* u = SelectedUnit.Get()) u->SetActive(true);
    }

    SettingsSave& settings = *SaveSystem::CurrentSettingsSave;
    if (!settings.ShownWelcomeMessage) {
        settings.ShownWelcomeMessage = true;
        if (!SaveSystem::Save(settings)) engine::Log::Error("The settings could not be written to the settings file.");
        ToggleBoolAnimator::FadePanel(WelcomeMessage.Get(), true, ToggleBoolAnimator::PANEL_FADE);
    }

    RefreshWarEffort();
}

// Once the whole menu stands, so that the unlocked panes have their holder.
void MainMenu::Start() { CheckAchievements(); }

void MainMenu::CheckAchievements() {
    const GeneralSave& general = *SaveSystem::CurrentGeneralSave;
    // The record keeps each quest once.
    AchievementHelper::CheckQuestCountAchievements(general.CompletedQuests ? static_cast<int>(general.CompletedQuests->size()) : 0);
    // Hero selection opens from here.
    if (general.Characters) AchievementHelper::CheckGrandCrusade(*general.Characters);
}

void MainMenu::OnDestroy() {
    if (Instance.Get() == this) Instance = nullptr;
}

void MainMenu::RefreshWarEffort() {
    if (!BackendHelper::Online) return;
    engine::Ref<MainMenu> self = this;
    BackendHelper::GetStatistics([self](std::optional<Statistics> stats) {
        // An error leaves the counters hidden; a menu already gone has nothing to show them on.
        MainMenu* menu = self.Get();
        if (menu && stats) menu->ShowStatistics(*stats);
    });
}

void MainMenu::ShowStatistics(const Statistics& stats) {
    if (engine::Text* t = GlobalKillsText.Get()) t->text = std::to_string(stats.GlobalKills);
    if (engine::Text* t = YourKillsText.Get()) t->text = std::to_string(stats.PlayerKills);
    engine::CanvasGroup* group = WarEffortStats.Get();
    if (!group) return;
    if (!group->gameObject()->activeSelf()) {
        group->alpha = 0.0f;
        group->gameObject()->SetActive(true);
    }
    engine::Tweens::DOFade(*group, 1.0f, WAR_EFFORT_FADE);
    Sounds::Play(WarEffortSound);
}

void MainMenu::Play() {
    // Hero selection first; the class chosen there starts a fresh run.
    PreparedSave.reset();
    if (TransitionMenu* transition = TransitionMenu::Instance.Get()) transition->ToSelect(false);
}

void MainMenu::ShowLeaderboards() {
    // The game's own views: the backend account is the game-services player, and the window
    // shows this device's achievements even offline (its leaderboards say why they cannot).
    if (Achievements* window = AchievementsWindow.Get()) {
        window->Show();
        return;
    }
    ToggleBoolAnimator::FadePanel(OfflineMessage.Get(), true, ToggleBoolAnimator::PANEL_FADE);
}

void MainMenu::Contact() { engine::Device::OpenLink(Links::Current().Contact); }

void MainMenu::Policy() { engine::Device::OpenLink(Links::Current().Policy); }

void MainMenu::QuitApplication() { engine::Application::Quit(); }

} // namespace game
