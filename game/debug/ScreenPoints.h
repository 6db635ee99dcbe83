#pragma once
// Where the headless tools, the bots and the window tours find a cell or a button of the running
// game scene, and where on the screen to press it: one lookup for every driver of the game.
#include <optional>
#include <string>

#include "engine/Math.h"

namespace game {

class Hex;

// The playable cell with this id in the current scene, or nullptr.
Hex* CellById(int id);
// The screen point (pixels) where the main camera shows the cell's centre; none without that
// cell or a camera.
std::optional<engine::Vec2> CellScreenPoint(int id);
// The screen point of the centre of the interface element with this name; none when no active
// element has it.
std::optional<engine::Vec2> ElementScreenPoint(const std::string& name);

} // namespace game
