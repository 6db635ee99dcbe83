#include "game/ui/ToggleBoolAnimator.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/TweenManager.h"
#include "engine/Tweens.h"
#include "engine/ui/CanvasGroup.h"
#include "game/board/MapManager.h"
#include "game/misc/Sounds.h"
#include "game/ui/Dialog.h"
#include "game/ui/TransitionMenu.h"

namespace game {

void ToggleBoolAnimator::Awake() { Instance = this; }

// Clears the shared instance only if it is still this one, so a successor that has already
// registered is kept.
void ToggleBoolAnimator::OnDestroy() {
    if (Instance.Get() == this) Instance = nullptr;
}

void ToggleBoolAnimator::Update() {
    if (engine::Input::GetKeyDown(engine::Key::Escape)) Back();
    // A stray Q next to the W of WASD must not throw the run away: it only asks.
    if (engine::Input::GetKeyDown(engine::Key::Q)) AskRestart();
}

void ToggleBoolAnimator::AskRestart() {
    if (!RestartPanel || _restartMenuActive || _quitMenuActive) return;
    // A message or an outcome card is answered first; lessons restart through their own script.
    if (Dialog::Topmost()) return;
    if (const MapManager* map = MapManager::Instance.Get(); map && map->IsTutorial()) return;
    if (!_pauseMenuActive) TogglePauseMenuBool();
    ToggleRestartMenuBool();
}

void ToggleBoolAnimator::Back() {
    // A dialog over everything answers first.
    if (Dialog* top = Dialog::Topmost()) {
        top->Back();
        return;
    }
    // The main menu's hero selection goes back to the title view first.
    if (TransitionMenu* transition = TransitionMenu::Instance.Get(); transition && transition->SelectScreenActive) {
        transition->ToMain();
    } else if (_restartMenuActive) {
        ToggleRestartMenuBool();
    } else if (_quitMenuActive) {
        ToggleQuitMenuBool();
    } else if (SkillsPanel) {
        if (_skillMenuActive) ToggleSkillsMenuBool();
        else TogglePauseMenuBool();
    } else if (_pauseMenuActive) {
        // The main menu: its settings close, else the back key asks whether to quit.
        TogglePauseMenuBool();
    } else {
        ToggleQuitMenuBool();
    }
}

// Looks the name up without inserting it; a name that was never set reads as false.
bool ToggleBoolAnimator::GetBool(const std::string& name) const {
    const auto it = _bools.find(name);
    return it != _bools.end() && it->second;
}

void ToggleBoolAnimator::ToggleBool(const std::string& name) { SetBool(name, !GetBool(name)); }

void ToggleBoolAnimator::SetBool(const std::string& name, bool value) {
    const bool was = GetBool(name);
    _bools[name] = value;
    // Other names are only stored. Setting "Show" to the value it already has stops here too, so
    // the sound and the event come only with a real change.
    if (name != SHOW || was == value) return;
    FadePanel(PauseMenu.Get(), value, PANEL_FADE);
    PlayDropdownSound();
    PauseMenuShown.Invoke(value);
}

void ToggleBoolAnimator::TogglePauseMenuBool() {
    _pauseMenuActive = !_pauseMenuActive;
    SetBool(SHOW, _pauseMenuActive);
}

void ToggleBoolAnimator::ToggleSkillsMenuBool() {
    _skillMenuActive = !_skillMenuActive;
    FadePanel(SkillsPanel.Get(), _skillMenuActive, PANEL_FADE);
}

void ToggleBoolAnimator::ToggleQuitMenuBool() {
    _quitMenuActive = !_quitMenuActive;
    FadePanel(QuitPanel.Get(), _quitMenuActive, PANEL_FADE);
    if (_quitMenuActive) PlayDropdownImpact();
}

void ToggleBoolAnimator::ToggleRestartMenuBool() {
    _restartMenuActive = !_restartMenuActive;
    FadePanel(RestartPanel.Get(), _restartMenuActive, PANEL_FADE);
    if (_restartMenuActive) PlayDropdownImpact();
}

void ToggleBoolAnimator::PlayDropdownSound() { Sounds::Play(DropdownSound); }
void ToggleBoolAnimator::PlayDropdownImpact() { Sounds::Play(DropdownImpact); }

void ToggleBoolAnimator::FadePanel(engine::CanvasGroup* panel, bool show, float seconds, std::function<void()> done) {
    if (!panel) {
        if (done) done();
        return;
    }
    // A panel closed while it still opens (or the other way) turns round from where it is.
    if (engine::TweenManager::Exists()) engine::TweenManager::Current().Kill(panel);
    engine::GameObject* obj = panel->gameObject();
    panel->interactable = show;
    panel->blocksRaycasts = show;
    if (show) {
        if (!obj->activeSelf()) {
            panel->alpha = 0.0f;
            obj->SetActive(true);
        } else if (Dialog* dialog = obj->GetComponent<Dialog>()) {
            dialog->MarkShown(); // shown again while it was still fading out
        }
    }
    engine::Ref<engine::GameObject> ref = obj;
    engine::Tweens::DOFade(*panel, show ? 1.0f : 0.0f, seconds).SetUpdate(true).OnComplete([ref, show, done = std::move(done)] {
        if (!show)
            if (engine::GameObject* o = ref.Get()) o->SetActive(false);
        if (done) done();
    });
}

} // namespace game
