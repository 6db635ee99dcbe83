/*
 * Enabling the component sends one clip to the audio manager, or nothing while no manager exists.
 */
#include "game/ui/PopupAudio.h"

#include "game/ui/AudioManager.h"

namespace game {

void PopupAudio::OnEnable() {
    AudioManager* manager = AudioManager::Instance;
    if (!manager) return;
    manager->PlaySound(OverrideSound ? OverrideClip : manager->PopupEnabled);
}

} // namespace game
