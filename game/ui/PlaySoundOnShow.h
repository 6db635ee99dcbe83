#pragma once
// Plays its clip each time its object is shown, once the board exists: effects taken from the
// pool while the level is being built stay silent.
#include <functional>

#include "engine/Component.h"
#include "engine/audio/AudioClip.h"
#include "game/misc/Session.h"

namespace game {

class PlaySoundOnShow : public engine::Component {
public:
    engine::AudioClipPtr Clip;

    // Whether the board is built (the map manager's Initialized flag); unset counts as built.
    static inline SessionState<std::function<bool()>> BoardInitialized{"PlaySoundOnShow::BoardInitialized"};

protected:
    void OnEnable() override;
};

} // namespace game
