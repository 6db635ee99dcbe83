#pragma once
// The pieces the splash and the main menu are built from, in the look of the game's panels: a
// wide gold button with an ink label, a round icon button, a dimming panel with a card, texts in
// the interface and title faces. Without art every piece keeps a plain rectangle of its colour.
#include <functional>
#include <string>

#include "engine/Math.h"
#include "engine/ui/Text.h"

namespace engine {
class Button;
class CanvasGroup;
class GameObject;
class Image;
class Transform;
} // namespace engine

namespace game::menu {

const engine::Color BACKGROUND = engine::Color::Rgb8(20, 22, 29);
const engine::Color DIM = engine::Color::Rgb8(20, 22, 29, 225);
const engine::Color SLATE = engine::Color::Rgb8(42, 38, 51);
const engine::Color INK = engine::Color::Rgb8(29, 26, 36);
const engine::Color GOLD = engine::Color::Rgb8(242, 193, 78);
const engine::Color RIM = engine::Color::Rgb8(184, 134, 43);
const engine::Color LIGHT = engine::Color::Rgb8(244, 241, 234);
const engine::Color CAPTION = engine::Color::Rgb8(200, 194, 210);
const engine::Color ERROR_TEXT = engine::Color::Rgb8(255, 120, 120);
const engine::Vec2 CENTRE{0.5f, 0.5f};
const engine::Vec2 WIDE_BUTTON{520.0f, 130.0f};
constexpr float ICON_BUTTON = 128.0f;

engine::Text* Label(const std::string& name, engine::Transform* parent, engine::Vec2 anchor, engine::Vec2 position,
                    engine::Vec2 size, const std::string& text, float fontSize, engine::Color color,
                    engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter);
engine::Image* Picture(const std::string& name, engine::Transform* parent, engine::Vec2 anchor, engine::Vec2 position,
                       engine::Vec2 size, engine::Color color, const std::string& art = {});
// The panels' gold button with its label in the title face.
engine::Button* GoldButton(const std::string& name, engine::Transform* parent, engine::Vec2 anchor, engine::Vec2 position,
                           const std::string& text, std::function<void()> onClick, engine::Vec2 size = WIDE_BUTTON);
// A round button with an icon on the steel frame of the ability buttons, and its caption below.
engine::Button* IconButton(const std::string& name, engine::Transform* parent, engine::Vec2 anchor, engine::Vec2 position,
                           const std::string& icon, const std::string& caption, std::function<void()> onClick);

struct Panel {
    engine::GameObject* root = nullptr;
    engine::CanvasGroup* group = nullptr;
    engine::Transform* card = nullptr;
};
// A full-screen panel that dims what is under it and takes its taps, with a card of the given
// size and a gold title at its top; hidden until shown.
Panel CardPanel(const std::string& name, engine::Transform* parent, engine::Vec2 cardSize, const std::string& title);
// Shows or hides a panel with its group's fade (0.3 s, as every panel of the game).
void ShowPanel(engine::CanvasGroup* panel, bool show);

} // namespace game::menu
