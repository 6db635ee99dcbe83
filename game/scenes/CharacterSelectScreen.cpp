/*
 * Builds the hero selection screen, hidden at first, and fills in the fields of the
 * CharacterSelect component that runs it. The code here settles only layout, fixed captions and
 * button wiring: the labels for the hero's name, abilities and price start empty for the component
 * to write. Most buttons call back into that component through a checked handle, while Back goes
 * to the TransitionMenu instead. The order of creation matters, since later elements lie over
 * earlier ones.
 */
#include "game/scenes/CharacterSelectScreen.h"

#include <functional>
#include <string>

#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/scenes/MenuKit.h"
#include "game/scenes/SceneKit.h"
#include "game/ui/CharacterSelect.h"
#include "game/ui/TransitionMenu.h"

namespace game {

namespace {

using engine::Color;
using engine::Vec2;

// Turns a method of the screen into a click handler: On(target, &CharacterSelect::Next) yields a
// function that calls Next on the screen if it still exists, and otherwise does nothing. It fits
// only methods without arguments or result.
std::function<void()> On(engine::Ref<CharacterSelect> target, void (CharacterSelect::*action)()) {
    return [target, action] {
        if (CharacterSelect* s = target.Get()) (s->*action)();
    };
}

} // namespace

CharacterSelect* BuildCharacterSelect(engine::Transform* parent) {
    auto* rect = kit::UiElement("HeroSelection", parent, menu::CENTRE, {0.0f, 0.0f}, {0.0f, 0.0f});
    rect->Stretch();
    engine::GameObject* root = rect->gameObject();
    // The dim takes every tap while the screen is up; it starts hidden.
    auto* dim = root->AddComponent<engine::Image>();
    dim->color = menu::BACKGROUND;
    auto* group = root->AddComponent<engine::CanvasGroup>();
    // Present from the start (the menu reaches it), seen and pressed only once opened.
    group->alpha = 0.0f;
    // Transparency alone would leave the full-screen dim catching taps meant for the menu, so the
    // group is closed to them too. Opening the screen has to reverse all three settings.
    group->interactable = false;
    group->blocksRaycasts = false;
    auto* select = root->AddComponent<CharacterSelect>();
    // Taken before any button is made, because the handlers below copy it.
    engine::Ref<CharacterSelect> target = select;
    engine::Transform* t = &root->transform();
    select->CanvasGroup = group;

    engine::Text* heading = menu::Label("SelectTitle", t, menu::CENTRE, {0.0f, 780.0f}, {900.0f, 120.0f}, "Choose your hero", 80.0f, menu::GOLD);
    heading->font = engine::Text::TITLE_FONT;
    menu::Picture("GoldIcon", t, menu::CENTRE, {260.0f, 660.0f}, {64.0f, 64.0f}, menu::GOLD, "ui/gold");
    select->GoldValue = menu::Label("GoldValue", t, menu::CENTRE, {400.0f, 660.0f}, {220.0f, 70.0f}, "0 G", 50.0f, menu::GOLD,
                                    engine::TextAnchor::MiddleLeft);

    // The class on its glow; the title image is its name's plate.
    engine::Image* glow = menu::Picture("Glow", t, menu::CENTRE, {0.0f, 250.0f}, {620.0f, 620.0f}, Color::Rgb8(255, 255, 255, 110));
    // Glow, model, plate and name are made from back to front; creating the plate after the name
    // would hide the name.
    select->Glow = glow;
    select->CharacterModel = menu::Picture("CharacterModel", t, menu::CENTRE, {0.0f, 250.0f}, {260.0f, 420.0f}, menu::LIGHT, "units/hero");
    select->CharacterTitle = menu::Picture("CharacterTitle", t, menu::CENTRE, {0.0f, 560.0f}, {600.0f, 110.0f}, menu::SLATE);
    select->CharacterName = menu::Label("CharacterName", t, menu::CENTRE, {0.0f, 560.0f}, {600.0f, 100.0f}, "", 64.0f, menu::GOLD);
    select->CharacterName->font = engine::Text::TITLE_FONT;
    // The two arrows mirror each other at 420 from the middle. Their inner edges at 350 stay 40
    // units clear of the glow, which reaches 310.
    select->PreviousBtn = menu::GoldButton("PreviousBtn", t, menu::CENTRE, {-420.0f, 250.0f}, "<", On(target, &CharacterSelect::Previous),
                                           {140.0f, 140.0f});
    select->NextBtn = menu::GoldButton("NextBtn", t, menu::CENTRE, {420.0f, 250.0f}, ">", On(target, &CharacterSelect::Next), {140.0f, 140.0f});

    menu::Label("StartBonusCaption", t, menu::CENTRE, {0.0f, -110.0f}, {900.0f, 50.0f}, "Start bonus", 34.0f, menu::CAPTION);
    select->AbilityOne = menu::Label("AbilityOne", t, menu::CENTRE, {0.0f, -170.0f}, {900.0f, 70.0f}, "", 42.0f, menu::LIGHT);
    menu::Label("ClassAbilityCaption", t, menu::CENTRE, {0.0f, -250.0f}, {900.0f, 50.0f}, "Class ability", 34.0f, menu::CAPTION);
    engine::Text* ability = menu::Label("AbilityTwo", t, menu::CENTRE, {0.0f, -330.0f}, {900.0f, 120.0f}, "", 40.0f, menu::LIGHT);
    ability->wrap = true;
    select->AbilityTwo = ability;
    select->Price = menu::Label("Price", t, menu::CENTRE, {0.0f, -440.0f}, {400.0f, 70.0f}, "", 54.0f, menu::GOLD);
    select->PurchaseMessage = menu::Label("PurchaseMessage", t, menu::CENTRE, {0.0f, -500.0f}, {900.0f, 60.0f}, "", 38.0f, menu::ERROR_TEXT);

    select->SelectBtn = menu::GoldButton("SelectBtn", t, menu::CENTRE, {0.0f, -620.0f}, "Play", On(target, &CharacterSelect::SelectCharacter));
    // Stands on the very spot of the Play button and, being made later, above it. Only one of the
    // two should be active at a time, which is why the component gets both.
    select->PurchaseBtn = menu::GoldButton("PurchaseBtn", t, menu::CENTRE, {0.0f, -620.0f}, "Buy", On(target, &CharacterSelect::PurchaseCharacter));
    // The transition menu is looked up at the press, not at build time, so it need not exist yet
    // when this screen is built; without one the press does nothing.
    menu::GoldButton("SelectBackBtn", t, menu::CENTRE, {0.0f, -790.0f}, "Back", [] {
        if (TransitionMenu* transition = TransitionMenu::Instance.Get()) transition->ToMain();
    }, {360.0f, 110.0f});

    // Over everything while the backend is asked: it takes the taps, so nothing is pressed twice.
    auto* processing = kit::UiElement("ProcessingScreen", t, menu::CENTRE, {0.0f, 0.0f}, {0.0f, 0.0f});
    processing->Stretch();
    processing->gameObject()->AddComponent<engine::Image>()->color = menu::DIM;
    select->ProcessingScreen = processing->gameObject()->AddComponent<engine::CanvasGroup>();
    menu::Label("ProcessingText", &processing->transform(), menu::CENTRE, {-40.0f, 0.0f}, {500.0f, 100.0f}, "Processing", 60.0f, menu::GOLD);
    // Kept apart from the word and aligned left, so its text can grow to the right without
    // shifting "Processing".
    select->ElipseText = menu::Label("ElipseText", &processing->transform(), menu::CENTRE, {200.0f, 0.0f}, {120.0f, 100.0f}, "", 60.0f,
                                     menu::GOLD, engine::TextAnchor::MiddleLeft);
    // Inactive until a request is under way. It has to remain the last child of the screen: an
    // element added after it would lie on top and could still be pressed.
    processing->gameObject()->SetActive(false);

    return select;
}

} // namespace game
