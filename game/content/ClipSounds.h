#pragma once
// Plays a sound at an animation event of the unit's own clips (the moments no rule names, such
// as the shield taking a blow).
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/audio/AudioClip.h"

namespace game {

class ClipSounds : public engine::Component {
public:
    // Event name -> the clip played at it.
    std::vector<std::pair<std::string, engine::AudioClipPtr>> Sounds;

protected:
    void Start() override;
};

} // namespace game
