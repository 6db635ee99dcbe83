#pragma once
// The main menu's title view: one of the title figures, the welcome message of a first launch,
// the community's kill counters (the war effort) when the backend is in use, and the buttons to
// play, see the leaderboards, write to us, read the privacy policy and quit.
#include <optional>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/audio/AudioClip.h"
#include "game/misc/Session.h"
#include "game/models/PlayerSave.h"

namespace engine {
class CanvasGroup;
class GameObject;
class Text;
} // namespace engine

namespace game {

struct Statistics;
class Achievements;

class MainMenu : public engine::Component {
public:
    static constexpr float WAR_EFFORT_FADE = 0.3f;

    static inline SessionState<engine::Ref<MainMenu>> Instance{"MainMenu::Instance"};
    // A quest's run record waiting for hero selection to start it.
    static inline SessionState<std::optional<PlayerSave>> PreparedSave{"MainMenu::PreparedSave"};

    // The title figures; one of them, never the last, shows.
    std::vector<engine::Ref<engine::GameObject>> TitleUnits;
    engine::Ref<engine::GameObject> SelectedUnit;
    engine::Ref<engine::CanvasGroup> WelcomeMessage;
    engine::Ref<engine::CanvasGroup> OfflineMessage;
    // Opened by the Leaders button; the leaderboards view opens from it.
    engine::Ref<Achievements> AchievementsWindow;
    engine::Ref<engine::CanvasGroup> WarEffortStats;
    engine::Ref<engine::Text> GlobalKillsText;
    engine::Ref<engine::Text> YourKillsText;
    // Heard as the war effort comes in.
    engine::AudioClipPtr WarEffortSound;

    // The play button: hero selection, where the class chosen starts an endless run.
    void Play();
    void ShowLeaderboards();
    void Contact();
    void Policy();
    void QuitApplication();
    // Asks the backend for the war effort again (after a login with another account).
    void RefreshWarEffort();
    // The quest-count achievements and the every-class one, as the menu opens.
    void CheckAchievements();
    // Which title figure shows.
    int SelectedIndex() const { return _selected; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void ShowStatistics(const Statistics& stats);

    int _selected = -1;
};

} // namespace game
