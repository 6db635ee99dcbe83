#pragma once
// The two music loops: a calm theme for the menus and a tenser one for play.
#include "engine/audio/SynthRecipe.h"

namespace game {

class MusicRecipes {
public:
    static engine::SynthSong MenuTheme();
    static engine::SynthSong GameTheme();
};

} // namespace game
