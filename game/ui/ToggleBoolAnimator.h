#pragma once
// The small panel controller of the game scene's overlay (and later of the main menu): it
// knows which of the pause menu, the quit panel, the restart question and the skills panel is open,
// fades them in and out, and answers the device's back key by closing the panel on top first (a
// dialog over them, game::Dialog, before any of them). In the game scene the Q key asks the
// restart question over the pause menu; the run starts again only when the player says so.
#include <functional>
#include <map>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/audio/AudioClip.h"
#include "game/misc/Session.h"

namespace engine {
class CanvasGroup;
}

namespace game {

class ToggleBoolAnimator : public engine::Component {
public:
    static constexpr float PANEL_FADE = 0.3f;
    // The bool that opens the pause menu.
    static constexpr const char* SHOW = "Show";

    static inline SessionState<engine::Ref<ToggleBoolAnimator>> Instance{"ToggleBoolAnimator::Instance"};

    // Shown while the bool "Show" is set.
    engine::Ref<engine::CanvasGroup> PauseMenu;
    engine::Ref<engine::CanvasGroup> QuitPanel;
    // "Start over?": asked over the pause menu by its restart button and by the Q key.
    engine::Ref<engine::CanvasGroup> RestartPanel;
    // The obtained-skills panel; only the game scene has one.
    engine::Ref<engine::CanvasGroup> SkillsPanel;
    engine::AudioClipPtr DropdownSound;
    engine::AudioClipPtr DropdownImpact;
    // The pause menu opened (true) or closed, whichever way: the overlay stops time with it.
    engine::Event<bool> PauseMenuShown;

    // Flips the named bool; "Show" shows or hides the pause menu.
    void ToggleBool(const std::string& name);
    bool GetBool(const std::string& name) const;
    // Each flips its panel's flag, and the panel follows it.
    void ToggleSkillsMenuBool();
    void TogglePauseMenuBool();
    void ToggleQuitMenuBool();
    void ToggleRestartMenuBool();
    // Opens the pause menu, if it is not open, and the restart question over it (the Q key).
    void AskRestart();
    void PlayDropdownSound();
    void PlayDropdownImpact();
    // What the back key does.
    void Back();

    bool PauseMenuActive() const { return _pauseMenuActive; }
    bool SkillMenuActive() const { return _skillMenuActive; }
    bool QuitMenuActive() const { return _quitMenuActive; }
    bool RestartMenuActive() const { return _restartMenuActive; }

    // Activates the panel at its current alpha (0 when it was hidden) and fades it to 1, or
    // makes it inert and fades it to 0, then deactivates it. In unscaled time: the pause menu
    // fades while time stands still.
    static void FadePanel(engine::CanvasGroup* panel, bool show, float seconds, std::function<void()> done = {});

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void SetBool(const std::string& name, bool value);

    std::map<std::string, bool, std::less<>> _bools;
    bool _pauseMenuActive = false;
    bool _skillMenuActive = false;
    bool _quitMenuActive = false;
    bool _restartMenuActive = false;
};

} // namespace game
