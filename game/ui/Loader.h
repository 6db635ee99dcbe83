#pragma once
// The walking hero figure on the scene-change curtain. Its footsteps play on its own source,
// not through the audio manager, whose effects are switched off while a scene loads.
#include "engine/Component.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"

namespace game {

class Loader : public engine::Component {
public:
    engine::AudioClipPtr Left;
    engine::AudioClipPtr Right;
    engine::Ref<engine::AudioSource> Source;

    // Called by the walking animation: Left, then Right, alternately.
    void PlaySound();

private:
    int _index = 0;
};

} // namespace game
