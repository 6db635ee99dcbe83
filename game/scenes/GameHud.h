#pragma once
// The interactive half of the game scene's overlay: the ability buttons of the bottom band,
// the skill book and its list, the skill screen of the power rune, the pause button and the
// pause menu with the settings toggles and the quit confirmation.
namespace engine {
class Transform;
}

namespace game {

class GameMenu;
class TurnHud;

namespace kit {
// The overlay in canvas units (the canvas is 1080 wide): the bottom band's slots, measured from
// the middle of the ability panel, and the pause button's place in the second top row.
namespace band {
constexpr float ABILITY = 140.0f;
constexpr float ICON = 104.0f;
constexpr float STEP = 170.0f;
constexpr float BOOK = 116.0f;
constexpr float SIDE_SLOT = 350.0f;
constexpr float PAUSE = 72.0f;
} // namespace band
} // namespace kit

// Builds the pieces into the overlay's canvas and hands them to the menu and the turn's
// interface; the menus that lie over everything get a canvas of their own.
void BuildGameHud(engine::Transform* canvas, GameMenu* menu, TurnHud* hud);

} // namespace game
