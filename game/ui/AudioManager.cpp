#include "game/ui/AudioManager.h"

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "game/models/SaveSystem.h"

namespace game {

namespace {
constexpr const char* MAIN_MENU = "MainMenu";
}

BgmType AudioManager::BgmTypeFor(const std::string& sceneName) {
    return sceneName == MAIN_MENU ? BgmType::Menu : BgmType::Game;
}

AudioSettings AudioManager::CurrentSettings() {
    const auto& settings = game::SaveSystem::CurrentSettingsSave;
    return settings ? AudioSettings{settings->Audio, settings->Music} : AudioSettings{};
}

void AudioManager::Awake() {
    if (Instance && Instance != this) {
        // A scene that carries its own copy: the first manager stays.
        _duplicate = true;
        engine::Destroy(gameObject());
        return;
    }
    Instance = this;
    _sceneLoadedToken = engine::SceneManager::SceneLoaded.Subscribe([this](const std::string&) { OnSceneLoaded(); });
    engine::DontDestroyOnLoad(gameObject());
}

void AudioManager::OnDestroy() {
    if (_duplicate) return;
    if (_sceneLoadedToken) engine::SceneManager::SceneLoaded.Unsubscribe(_sceneLoadedToken);
    if (Instance == this) Instance = nullptr;
}

void AudioManager::OnSceneLoaded() {
    // Sounds that the new scene triggers while it builds itself are not heard.
    if (auto* sfx = SfxAudioSource.Get()) sfx->SetEnabled(false);
    // A newer load restarts the wait, so effects never come on early in a quick second load.
    if (_pendingEnableSfx) StopRoutine(_pendingEnableSfx);
    _pendingEnableSfx = engine::WaitAndExecute(this, SFX_DELAY_AFTER_LOAD, [this] {
        _pendingEnableSfx = {};
        EnableSfx();
    });
}

void AudioManager::PlaySound(const engine::AudioClipPtr& clip) {
    if (!clip) return;
    // Unscaled time, so that repeated presses in the pause menu (time scale 0) are still heard.
    const double now = engine::Time::realtimeSinceStartup;
    auto it = LastPlayedAudio.find(clip->name);
    if (it != LastPlayedAudio.end() && now <= it->second + REPEAT_WINDOW) return;
    if (auto* sfx = SfxAudioSource.Get()) sfx->PlayOneShot(clip);
    LastPlayedAudio[clip->name] = now;
}

void AudioManager::PlayPopupEnabledAudio() {
    if (auto* sfx = SfxAudioSource.Get(); sfx && PopupEnabled) sfx->PlayOneShot(PopupEnabled);
}

void AudioManager::PlayPopupDisabledAudio() {
    if (auto* sfx = SfxAudioSource.Get(); sfx && PopupDisabled) sfx->PlayOneShot(PopupDisabled);
}

void AudioManager::ToggleAudio(bool on) {
    if (auto* sfx = SfxAudioSource.Get()) sfx->SetEnabled(on);
}

void AudioManager::ToggleMusic(bool on) {
    if (auto* bgm = BgmSource.Get()) bgm->SetEnabled(on);
}

void AudioManager::EnableSfx() {
    if (auto* sfx = SfxAudioSource.Get()) sfx->SetEnabled(CurrentSettings().Audio);
}

engine::AudioClipPtr AudioManager::TrackFor(BgmType type) const { return type == BgmType::Game ? GameBg : MainMenuBgm; }

void AudioManager::StartTrack(BgmType type) {
    auto* bgm = BgmSource.Get();
    if (!bgm) return;
    bgm->clip = TrackFor(type);
    bgm->Play();
}

void AudioManager::PlayBgm(BgmType type) {
    auto* bgm = BgmSource.Get();
    if (!bgm) return;
    bgm->SetEnabled(CurrentSettings().Music);

    if (!_playing) {
        _currentBgmType = type;
        _playing = true;
        StartTrack(type);
        if (_fade) StopRoutine(_fade);
        _fade = StartRoutine(FadeBgm(_bgmVolume, _fadeTime));
        return;
    }
    // The same track keeps playing across scenes.
    if (type == _currentBgmType) return;

    _currentBgmType = type;
    // A switch cancels a fade still under way, so only the last request decides the track.
    if (_fade) StopRoutine(_fade);
    _fade = StartRoutine(SwitchTrack(type));
}

engine::Routine AudioManager::SwitchTrack(BgmType type) {
    co_await FadeBgm(0.0f, _fadeTime);
    StartTrack(type);
    co_await FadeBgm(_bgmVolume, _fadeTime);
}

// A linear volume fade in scaled time, one step per frame, as the engine's tweens run.
engine::Routine AudioManager::FadeBgm(float target, float seconds) {
    auto* bgm = BgmSource.Get();
    if (!bgm) co_return;
    const float from = bgm->volume();
    const double start = engine::Time::time;
    while (true) {
        const double elapsed = engine::Time::time - start;
        if (seconds <= 0.0f || elapsed >= seconds) break;
        if (auto* b = BgmSource.Get()) b->SetVolume(from + (target - from) * static_cast<float>(elapsed / seconds));
        co_await engine::NextFrame();
    }
    if (auto* b = BgmSource.Get()) b->SetVolume(target);
}

} // namespace game
