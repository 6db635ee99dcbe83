#pragma once
// The one long-lived audio controller: every short effect goes through its effects source,
// the music through its music source. It survives scene loads, follows the player's sound and
// music settings, drops rapid repeats of an effect and cross-fades between the two tracks.
#include <functional>
#include <map>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "game/misc/Session.h"

namespace game {

enum class BgmType { Menu = 0, Game = 1 };

// The two settings the manager follows.
struct AudioSettings {
    bool Audio = true;
    bool Music = true;
};

class AudioManager : public engine::Component {
public:
    // The same effect again within this many seconds is dropped.
    static constexpr double REPEAT_WINDOW = 0.1;
    // Effects stay off this long after a scene load, while the new scene builds itself.
    static constexpr float SFX_DELAY_AFTER_LOAD = 0.4f;

    static inline SessionValue<AudioManager*> Instance{"AudioManager::Instance", nullptr};
    // Clip name -> time it last played (unscaled seconds since start).
    static inline SessionState<std::map<std::string, double, std::less<>>> LastPlayedAudio{"AudioManager::LastPlayedAudio"};

    engine::AudioClipPtr PopupDisabled;
    engine::AudioClipPtr PopupEnabled;
    engine::AudioClipPtr GameBg;
    engine::AudioClipPtr MainMenuBgm;
    engine::Ref<engine::AudioSource> SfxAudioSource;
    engine::Ref<engine::AudioSource> BgmSource;

    // A one-shot on the effects source, unless a clip of the same name played within the window.
    void PlaySound(const engine::AudioClipPtr& clip);
    void PlayPopupEnabledAudio();
    void PlayPopupDisabledAudio();
    void ToggleAudio(bool on);
    void ToggleMusic(bool on);
    // Selects the track; a change fades the old one out and the new one in.
    void PlayBgm(BgmType type);
    // Effects on exactly when the sound setting is on.
    void EnableSfx();

    // The sound and music flags of the current settings record; before any record is loaded,
    // both are on, as in a new record.
    static AudioSettings CurrentSettings();
    static BgmType CurrentBgmType() { return _currentBgmType; }
    // The track of a scene: the menu's for the main menu, the game's for any other.
    static BgmType BgmTypeFor(const std::string& sceneName);
    static bool MusicStarted() { return _playing; }
    float FadeTime() const { return _fadeTime; }
    float BgmVolume() const { return _bgmVolume; }


protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::AudioClipPtr TrackFor(BgmType type) const;
    void StartTrack(BgmType type);
    void OnSceneLoaded();
    engine::Routine FadeBgm(float target, float seconds);
    engine::Routine SwitchTrack(BgmType type);

    static inline SessionValue<BgmType> _currentBgmType{"AudioManager::_currentBgmType", BgmType::Menu};
    static inline SessionValue<bool> _playing{"AudioManager::_playing", false};

    float _fadeTime = 2.0f;
    float _bgmVolume = 0.35f;
    bool _duplicate = false;
    engine::EventToken _sceneLoadedToken = 0;
    engine::RoutineHandle _fade;
    engine::RoutineHandle _pendingEnableSfx;
};

} // namespace game
