#pragma once
// The game scene's end-of-level interface: the victory, defeat, quest and end-of-run panels with
// their texts, gold displays and buttons, the fireworks, and the scene-change curtain.
#include <functional>
#include <memory>
#include <string>

namespace engine {
struct Sprite;
}

namespace game {

class GameManager;
class GameMenu;

class OutcomePanels {
public:
    static constexpr int PANEL_SORTING_ORDER = 10;
    static constexpr int CURTAIN_SORTING_ORDER = 100;
    // The rate prompt shows over a won level's panel.
    static constexpr int PROMPT_SORTING_ORDER = 20;

    // The art's picture by name, or nullptr (headless builds): the panels then draw plain shapes.
    using PictureSource = std::function<std::shared_ptr<engine::Sprite>(const std::string&)>;

    // Builds the panels (hidden) and the curtain into the current world and hands them to the
    // scene's controller and overlay.
    static void Build(GameManager* gm, GameMenu* menu, const PictureSource& pictures = {});
};

} // namespace game
