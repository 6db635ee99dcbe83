#pragma once
// Plays an effect through the long-lived audio manager; nothing when there is no manager or clip.
#include "engine/audio/AudioClip.h"

namespace game::Sounds {

void Play(const engine::AudioClipPtr& clip);

} // namespace game::Sounds
