/*
 * Looks the manager up at each call, so a sound asked for without one is dropped, not queued.
 */
#include "game/misc/Sounds.h"

#include "game/ui/AudioManager.h"

namespace game::Sounds {

void Play(const engine::AudioClipPtr& clip) {
    if (!clip) return;
    if (game::AudioManager* manager = game::AudioManager::Instance) manager->PlaySound(clip);
}

} // namespace game::Sounds
