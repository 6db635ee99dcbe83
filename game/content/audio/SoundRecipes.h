#pragma once
// The recipes of the game's sound effects, one per name in SoundNames.h.
#include <vector>

#include "engine/audio/SynthRecipe.h"

namespace game {

class SoundRecipes {
public:
    static std::vector<engine::SynthRecipe> Effects();
};

} // namespace game
