/*
 * Builds two prefabs whose lambdas add the audio components to an object's root and wire clips
 * from the sound bank into them. The bank is captured by reference and searched by name inside
 * each lambda, so a name without a clip throws from SoundBank::Get while the lambda runs, and no
 * null clip is wired.
 */
#include "game/content/audio/AudioPrefabs.h"

#include "engine/GameObject.h"
#include "engine/audio/AudioSource.h"
#include "game/content/audio/SoundBank.h"
#include "game/content/audio/SoundNames.h"
#include "game/ui/AudioManager.h"
#include "game/ui/Loader.h"

namespace game {

engine::Prefab AudioPrefabs::AudioManager(const SoundBank& bank) {
    return {"AudioManager", [&bank](engine::GameObject& root) {
                auto* sfx = root.AddComponent<engine::AudioSource>();
                auto* bgm = root.AddComponent<engine::AudioSource>();
                bgm->loop = true;
                // Switching music back on resumes the track.
                bgm->playOnAwake = true;
                bgm->SetVolume(0.0f);
                // The game:: prefix is needed: inside this member function a bare AudioManager
                // would find the static method of the same name.
                auto* manager = root.AddComponent<game::AudioManager>();
                manager->SfxAudioSource = sfx;
                manager->BgmSource = bgm;
                manager->PopupEnabled = bank.Get(sounds::POPUP_OPEN);
                manager->PopupDisabled = bank.Get(sounds::POPUP_CLOSE);
                manager->MainMenuBgm = bank.Get(sounds::MENU_THEME);
                manager->GameBg = bank.Get(sounds::GAME_THEME);
            }};
}

engine::Prefab AudioPrefabs::LoaderFigure(const SoundBank& bank) {
    return {"Loader", [&bank](engine::GameObject& root) {
                auto* source = root.AddComponent<engine::AudioSource>();
                auto* loader = root.AddComponent<Loader>();
                loader->Source = source;
                loader->Left = bank.Get(sounds::FOOTSTEP_LEFT);
                loader->Right = bank.Get(sounds::FOOTSTEP_RIGHT);
            }};
}

} // namespace game
