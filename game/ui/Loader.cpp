#include "game/ui/Loader.h"

#include "game/ui/AudioManager.h"

namespace game {

void Loader::PlaySound() {
    const engine::AudioClipPtr& clip = _index == 0 ? Left : Right;
    _index = _index == 0 ? 1 : 0;
    // Its own source bypasses the manager, but not the player's choice to turn sound off.
    if (!AudioManager::CurrentSettings().Audio) return;
    if (auto* source = Source.Get(); source && clip) source->PlayOneShot(clip);
}

} // namespace game
