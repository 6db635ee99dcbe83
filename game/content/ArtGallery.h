#pragma once
// Scenes for reviewing the art: "gallery" lays out the board as a player sees it (grass with its
// alternative grounds, lava, border, the exit, every highlight, the hero, the four monsters and
// the field objects) above a strip of every effect playing in a loop and the interface icons;
// "gallery-frames" shows every frame of every sheet side by side; "gallery-ui" shows every
// interface picture at the size the interface draws it, the ability icons on their buttons.
#include <string>

namespace engine {
class SpriteSource;
}

namespace game {

class ArtGallery {
public:
    static constexpr const char* NAME = "gallery";
    static constexpr const char* FRAMES_NAME = "gallery-frames";
    static constexpr const char* INTERFACE_NAME = "gallery-ui";

    // Registers the three scenes; they read the manifest of the art folder when they are loaded.
    static void Register(engine::SpriteSource& art);
    static void Build(engine::SpriteSource& art);
    static void BuildFrames(engine::SpriteSource& art);
    static void BuildInterface(engine::SpriteSource& art);
};

} // namespace game
