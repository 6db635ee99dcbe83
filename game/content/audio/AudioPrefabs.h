#pragma once
// The audio objects as the scenes place them, with their clips from the sound bank.
#include "engine/Prefab.h"

namespace game {

class SoundBank;

class AudioPrefabs {
public:
    // The bank must outlive the prefabs.
    // The audio manager's root object: the effects source, the music source (looping, silent
    // until the first track fades in) and the manager with the pop-up sounds and both tracks.
    static engine::Prefab AudioManager(const SoundBank& bank);
    // The curtain's hero figure: its own source and the two footsteps.
    static engine::Prefab LoaderFigure(const SoundBank& bank);
};

} // namespace game
