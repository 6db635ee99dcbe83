/*
 * Builds menu elements from the shared HUD helpers and wires their clicks. Texts and images come
 * from Label and Picture; both button builders make a face with Picture, pass it through Clickable
 * for the handler and click sound, then parent the label or icon to that face. CardPanel assembles
 * a dimmed full-screen root with a framed card and hands back the parts a caller needs to add
 * content and to fade it through ShowPanel.
 */
#include "game/scenes/MenuKit.h"

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/content/audio/SoundNames.h"
#include "game/scenes/SceneKit.h"
#include "game/ui/ClickAudio.h"
#include "game/ui/ToggleBoolAnimator.h"

namespace game::menu {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

engine::Text* Label(const std::string& name, engine::Transform* parent, Vec2 anchor, Vec2 position, Vec2 size,
                    const std::string& text, float fontSize, Color color, engine::TextAnchor alignment) {
    engine::Text* label = kit::HudText(name, parent, anchor, position, size, fontSize, alignment);
    label->text = text;
    label->color = color;
    return label;
}

engine::Image* Picture(const std::string& name, engine::Transform* parent, Vec2 anchor, Vec2 position, Vec2 size, Color color,
                       const std::string& art) {
    // An empty art name is passed on as nullptr rather than as an empty string.
    return kit::HudImage(name, parent, anchor, position, size, color, art.empty() ? nullptr : art.c_str());
}

namespace {

// Sets raycastTarget itself, so a face works as a button whatever its creator chose. The button
// and its click sound sit on the face's own object.
engine::Button* Clickable(engine::Image* face, std::function<void()> onClick) {
    face->raycastTarget = true;
    auto* button = face->gameObject()->AddComponent<engine::Button>();
    button->onClick.Subscribe(std::move(onClick));
    auto* click = face->gameObject()->AddComponent<ClickAudio>();
    click->Clip = kit::Sound(sounds::BUTTON_CLICK);
    return button;
}

} // namespace

engine::Button* GoldButton(const std::string& name, engine::Transform* parent, Vec2 anchor, Vec2 position, const std::string& text,
                           std::function<void()> onClick, Vec2 size) {
    engine::Image* face = Picture(name, parent, anchor, position, size, Color::Rgb8(200, 160, 60));
    // White replaces the gold tint only when art is found, so the picture keeps its own colours
    // and the plain rectangle stays gold.
    if (auto picture = kit::ArtPicture("ui/button")) {
        face->sprite = picture;
        face->color = Color::White();
    }
    engine::Button* button = Clickable(face, std::move(onClick));
    // Text scales with the button: at the default 520 by 130 the label box is 480 by 110 and the
    // font 46.8.
    engine::Text* label = Label(name + "Text", &face->transform(), CENTRE, {0.0f, 4.0f}, size - Vec2{40.0f, 20.0f}, text,
                                size.y * 0.36f, INK);
    label->font = engine::Text::TITLE_FONT;
    return button;
}

engine::Button* IconButton(const std::string& name, engine::Transform* parent, Vec2 anchor, Vec2 position, const std::string& icon,
                           const std::string& caption, std::function<void()> onClick) {
    const Vec2 size{ICON_BUTTON, ICON_BUTTON};
    engine::Image* face = Picture(name, parent, anchor, position, size, SLATE, "ui/ability-frame");
    engine::Button* button = Clickable(face, std::move(onClick));
    Picture(name + "Icon", &face->transform(), CENTRE, {0.0f, 0.0f}, size * 0.72f, GOLD, icon);
    // The caption's centre is 64 + 30 = 94 below the button's centre; its 50-unit box therefore
    // starts 5 units under the frame's lower edge.
    Label(name + "Caption", &face->transform(), CENTRE, {0.0f, -ICON_BUTTON * 0.5f - 30.0f}, {220.0f, 50.0f}, caption, 32.0f,
          CAPTION);
    return button;
}

Panel CardPanel(const std::string& name, engine::Transform* parent, Vec2 cardSize, const std::string& title) {
    Panel panel;
    panel.root = GameObject::Create(name, parent);
    panel.root->AddComponent<engine::RectTransform>()->Stretch();
    // The dim takes every tap, so nothing under the panel is pressed through it.
    panel.root->AddComponent<engine::Image>()->color = DIM;
    panel.group = panel.root->AddComponent<engine::CanvasGroup>();
    engine::Image* edge = Picture(name + "Card", &panel.root->transform(), CENTRE, {0.0f, 0.0f}, cardSize, INK);
    engine::Transform* card = &edge->transform();
    // The face is 12 units smaller than the ink card in each direction, which leaves a 6-unit ink
    // edge all round.
    Picture(name + "CardFace", card, CENTRE, {0.0f, 0.0f}, cardSize - Vec2{12.0f, 12.0f}, SLATE);
    // Half extents of the rim, 30 units in from the card's edge. A 900 by 700 card gives (420,
    // 320), so the bars are 840 and 640 long and the title sits at y = 240.
    const Vec2 rim = cardSize * 0.5f - Vec2{30.0f, 30.0f};
    Picture(name + "RimTop", card, CENTRE, {0.0f, rim.y}, {rim.x * 2.0f, 4.0f}, RIM);
    Picture(name + "RimBottom", card, CENTRE, {0.0f, -rim.y}, {rim.x * 2.0f, 4.0f}, RIM);
    Picture(name + "RimLeft", card, CENTRE, {-rim.x, 0.0f}, {4.0f, rim.y * 2.0f}, RIM);
    Picture(name + "RimRight", card, CENTRE, {rim.x, 0.0f}, {4.0f, rim.y * 2.0f}, RIM);
    for (const Vec2 corner : {Vec2{-1.0f, 1.0f}, Vec2{1.0f, 1.0f}, Vec2{-1.0f, -1.0f}, Vec2{1.0f, -1.0f}})
        Picture(name + "Stud", card, CENTRE, {corner.x * rim.x, corner.y * rim.y}, {28.0f, 28.0f}, GOLD, "ui/stud");
    engine::Text* heading = Label(name + "Title", card, CENTRE, {0.0f, rim.y - 80.0f}, {cardSize.x - 120.0f, 110.0f}, title, 80.0f, GOLD);
    heading->font = engine::Text::TITLE_FONT;
    // Content parented to the card is placed from the card's centre when it uses the CENTRE
    // anchor.
    panel.card = card;
    panel.root->SetActive(false);
    return panel;
}

void ShowPanel(engine::CanvasGroup* panel, bool show) { ToggleBoolAnimator::FadePanel(panel, show, ToggleBoolAnimator::PANEL_FADE); }

} // namespace game::menu
