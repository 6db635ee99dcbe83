#pragma once
// Renders sound recipes to mono PCM clips. Rendering is plain arithmetic on the recipe, with
// seeded noise, so the same recipe gives the same samples on every run.
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/SynthRecipe.h"

namespace engine {

class Synth {
public:
    static constexpr int SAMPLE_RATE = 44100;
    // No recipe may ask for more than this; a typo in a length should not eat the memory.
    static constexpr float MAX_SECONDS = 300.0f;

    // The clip is named after the recipe, scaled to the recipe's peak, ends in silence and has
    // no DC offset. Throws std::invalid_argument for a recipe that cannot be rendered
    // (no voices, a non-positive duration or frequency, a length over MAX_SECONDS, silence).
    static AudioClip Render(const SynthRecipe& recipe, int sampleRate = SAMPLE_RATE);

    // A seamless loop: played end to start, the samples run on as if the song continued.
    static AudioClip RenderSong(const SynthSong& song, int sampleRate = SAMPLE_RATE);

    // The clips Render and RenderSong make, with their samples rendered on first need (see
    // AudioClip). The recipe is checked at once and throws as the renders do.
    static AudioClip Defer(const SynthRecipe& recipe, int sampleRate = SAMPLE_RATE);
    static AudioClip DeferSong(const SynthSong& song, int sampleRate = SAMPLE_RATE);

    // One voice on its own, unscaled, `duration` long, starting at sample 0.
    static std::vector<float> RenderVoice(const SynthVoice& voice, int sampleRate = SAMPLE_RATE);

    static float MidiToFrequency(float pitch);
};

} // namespace engine
