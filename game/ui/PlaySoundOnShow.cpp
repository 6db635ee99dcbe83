/*
 * Enabling the component plays Clip through the audio manager, unless a set BoardInitialized
 * returns false.
 */
#include "game/ui/PlaySoundOnShow.h"

#include "game/ui/AudioManager.h"

namespace game {

void PlaySoundOnShow::OnEnable() {
    if (BoardInitialized && !BoardInitialized()) return;
    if (AudioManager::Instance) AudioManager::Instance->PlaySound(Clip);
}

} // namespace game
