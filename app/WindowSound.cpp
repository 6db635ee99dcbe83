#include "app/WindowSound.h"

#include <vector>

#include "engine/GameObject.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/ClipRenderer.h"
#include "engine/audio/MixerAudio.h"
#include "game/content/audio/AudioPrefabs.h"
#include "game/content/audio/SoundBank.h"
#include "game/ui/AudioManager.h"

namespace valkyn {

WindowSound::WindowSound() {
    auto mixer = std::make_unique<engine::MixerAudio>();
    // Opened now rather than at the first sound, so that no frame of play waits for the device.
    mixer->Open();
    engine::Audio::SetBackend(std::move(mixer));
    // The music loops render when first played, off the main thread in the mixer.
    std::vector<engine::AudioClipPtr> effects;
    for (const engine::AudioClipPtr& clip : game::SoundBank::Instance().Clips())
        if (clip->length() <= engine::MixerAudio::LONG_CLIP_SECONDS) effects.push_back(clip);
    _effects = std::make_unique<engine::ClipRenderer>(std::move(effects));
}

WindowSound::~WindowSound() = default;

void WindowSound::CreateAudioManager(const std::string& firstScene) {
    if (game::AudioManager::Instance) return;
    engine::Instantiate(game::AudioPrefabs::AudioManager(game::SoundBank::Instance()));
    if (game::AudioManager* manager = game::AudioManager::Instance)
        manager->PlayBgm(game::AudioManager::BgmTypeFor(firstScene));
}

} // namespace valkyn
