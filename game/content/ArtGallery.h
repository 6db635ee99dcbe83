#pragma once
// Scenes for reviewing the art: "gallery" lays out the board as a player sees it (grass with its
// alternative grounds, lava, border, the exit, every highlight, the hero, the four monsters and
// the field objects) above a strip of every effect playing in a loop and the interface icons;
// "gallery-frames" shows every frame of every sheet side by side; "gallery-ui" shows every
// interface picture at the size the interface draws it, the ability icons on their buttons;
// "gallery-skills" shows every skill icon at a skill card's size and again at a list's.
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
    static constexpr const char* SKILLS_NAME = "gallery-skills";

    // Registers the four scenes; they read the manifest of the art folder when they are loaded.
    static void Register(engine::SpriteSource& art);
    static void Build(engine::SpriteSource& art);
    static void BuildFrames(engine::SpriteSource& art);
    static void BuildInterface(engine::SpriteSource& art);
    static void BuildSkills(engine::SpriteSource& art);
};

} // namespace game
