#pragma once
// A scene that shows what the renderer and the interface toolkit do, without any game: sprites
// in sorting order, a fading and a spinning sprite, a flip book, titles, texts with colour tags,
// buttons (one disabled), a toggle, a gauge and nested canvas groups. The window opens on it
// until the game's own scenes exist; the rendering tests and benchmarks draw it.
#include <string>

#include "engine/Math.h"

namespace engine {

class SpriteSource;

struct DemoOptions {
    // Additional small sprites and interface elements, for measuring.
    int extraSprites = 0;
    int extraElements = 0;
};

class DemoScene {
public:
    static constexpr const char* NAME = "demo";
    static constexpr Color BACKGROUND = Color::Rgb8(20, 24, 38);
    static constexpr Color SORT_BACK_COLOR = Color::Rgb8(47, 111, 219);
    static constexpr Color SORT_FRONT_COLOR = Color::Rgb8(216, 67, 47);
    static constexpr Color GAUGE_FILL_COLOR = Color::Rgb8(240, 190, 40);
    static constexpr Color GAUGE_BACK_COLOR = Color::Rgb8(51, 51, 51);
    static constexpr Color NESTED_COLOR = Color::Rgb8(255, 0, 0);
    static constexpr Color GOLD_TAG = Color::Rgb8(0xFF, 0xD9, 0x16);
    // A world point covered by both sorting squares (the front one is made first), and one
    // covered by the half-transparent white square alone.
    static constexpr Vec2 SORT_OVERLAP_WORLD{-2.0f, 1.6f};
    static constexpr Vec2 GHOST_WORLD{2.6f, -1.0f};
    static constexpr float GHOST_ALPHA = 0.5f;
    static constexpr float PANEL_ALPHA = 0.5f;
    static constexpr float NESTED_ALPHA = 0.5f;
    static constexpr float GAUGE_FILL = 0.6f;
    static constexpr float WORLD_WIDTH = 9.0f;

    // Registers the scene under a name; its sprites come from the art source.
    static void Register(SpriteSource& art, DemoOptions options = {}, const std::string& name = NAME);
    static void Build(SpriteSource& art, const DemoOptions& options);
};

} // namespace engine
