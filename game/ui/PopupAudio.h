#pragma once
// Plays a sound each time the pop-up window it sits on is shown: its own clip when it
// overrides the sound, else the manager's pop-up-opened sound.
#include "engine/Component.h"
#include "engine/audio/AudioClip.h"

namespace game {

class PopupAudio : public engine::Component {
public:
    bool OverrideSound = false;
    engine::AudioClipPtr OverrideClip;

protected:
    void OnEnable() override;
};

} // namespace game
