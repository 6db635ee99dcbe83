#include "app/WindowSound.h"

#include <vector>

#include "engine/GameObject.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/ClipRenderer.h"
#include "engine/audio/MixerAudio.h"
#include "game/content/audio/SoundBank.h"
#include "game/scenes/SplashScene.h"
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

void WindowSound::CreateServices(const std::string& firstScene) {
    // The splash makes them itself, and starts the music when its logo has played.
    if (firstScene == game::SplashScene::NAME || game::AudioManager::Instance) return;
    game::ProcessServices::Create();
    if (game::AudioManager* manager = game::AudioManager::Instance)
        manager->PlayBgm(game::AudioManager::BgmTypeFor(firstScene));
}

} // namespace valkyn
