/*
 * Assembles the scene-change curtain in code and hands back the LevelChanger that holds its
 * animator. The canvas carries one stretched root, and under it a cloth with the emblem and the
 * ground strip, and a separate walking figure; both start switched off. The figure's own animator
 * plays the walk clip and sounds the footsteps through its PlaySound event. The root's animator
 * plays the closing clip, whose ShowFigure event switches cloth and figure on and starts the fade
 * and the walk as tweens. So the clips time the events, while the movement across the screen comes
 * from the constants in the class.
 */
#include "game/scenes/Curtain.h"

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/Tweens.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTweens.h"
#include "game/content/CurtainAnimations.h"
#include "game/content/audio/SoundNames.h"
#include "game/scenes/MenuKit.h"
#include "game/scenes/OutcomePanels.h"
#include "game/scenes/SceneKit.h"
#include "game/ui/LevelChanger.h"
#include "game/ui/Loader.h"

namespace game {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

// The HUD's menus check their own order against the outcome panels' copy of this number, so the
// two must stay equal for that check to hold for the real curtain.
static_assert(Curtain::SORTING_ORDER == OutcomePanels::CURTAIN_SORTING_ORDER);

LevelChanger* Curtain::Build(const std::vector<GameObject*>& canvasesToDisable) {
    GameObject* canvasObj = GameObject::Create("LevelChangerCanvas");
    canvasObj->AddComponent<engine::Canvas>()->sortingOrder = SORTING_ORDER;
    canvasObj->AddComponent<engine::RectTransform>();
    // The curtain shows only while it closes; it lets every touch through until then.
    auto* curtain = kit::UiElement("Curtain", &canvasObj->transform(), menu::CENTRE, {0.0f, 0.0f}, {0.0f, 0.0f});
    curtain->Stretch();
    auto* group = curtain->gameObject()->AddComponent<engine::CanvasGroup>();
    group->blocksRaycasts = false;
    // The cloth darkens the whole screen as the curtain closes; the hero walks on it, over a strip
    // of the board's cells, under the game's emblem.
    auto* cloth = kit::UiElement("CurtainCloth", &curtain->transform(), menu::CENTRE, {0.0f, 0.0f}, {0.0f, 0.0f});
    cloth->Stretch();
    auto* clothImage = cloth->gameObject()->AddComponent<engine::Image>();
    clothImage->color = menu::BACKGROUND;
    clothImage->raycastTarget = false;
    auto* clothGroup = cloth->gameObject()->AddComponent<engine::CanvasGroup>();
    clothGroup->blocksRaycasts = false;
    engine::Transform* c = &cloth->transform();
    menu::Picture("CurtainEmblem", c, menu::CENTRE, {0.0f, 330.0f}, {260.0f, 260.0f}, menu::RIM, "title/emblem");
    menu::Picture("CurtainGround", c, menu::CENTRE, {0.0f, -250.0f}, {900.0f, 110.0f}, menu::SLATE, "curtain/ground");
    cloth->gameObject()->SetActive(false);

    // The figure hangs beside the cloth, not under it, so the cloth's fade does not touch it.
    // Centred at -170 and 195 tall, it reaches down to about -267, inside the ground strip, which
    // spans -195 to -305.
    auto* figure = kit::UiElement("LoaderFigure", &curtain->transform(), menu::CENTRE, {WALK_FROM, -170.0f}, {165.0f, 195.0f});
    // The clip rocks the body; the figure itself is moved across by a tween.
    engine::Image* body = menu::Picture("Body", &figure->transform(), menu::CENTRE, {0.0f, 0.0f}, {165.0f, 195.0f},
                                        Color::Rgb8(230, 200, 90), "units/hero");
    // A child of the body, so the rocking of the clip carries the spear along.
    menu::Picture("Spear", &body->transform(), menu::CENTRE, {0.0f, 0.0f}, {165.0f, 195.0f}, Color::Clear(), "units/hero-spear");
    auto* source = figure->gameObject()->AddComponent<engine::AudioSource>();
    auto* loader = figure->gameObject()->AddComponent<Loader>();
    loader->Left = kit::Sound(sounds::FOOTSTEP_LEFT);
    loader->Right = kit::Sound(sounds::FOOTSTEP_RIGHT);
    loader->Source = source;
    auto* walk = figure->gameObject()->AddComponent<engine::Animator>();
    walk->SetController(CurtainAnimations::Walk());
    // The captured raw pointer relies on the loader sharing a game object with this animator.
    walk->RegisterEvent("PlaySound", [loader] { loader->PlaySound(); }, loader);
    // The figure walks, and its steps sound, only while the curtain is up.
    figure->gameObject()->SetActive(false);

    auto* animator = curtain->gameObject()->AddComponent<engine::Animator>();
    animator->SetController(CurtainAnimations::Curtain());
    auto* changer = canvasObj->AddComponent<LevelChanger>();
    // The handler runs long after this function returns, so it holds Refs and tests each one on
    // its own: a destroyed cloth does not stop the figure from walking.
    engine::Ref<engine::GameObject> figureRef = figure->gameObject();
    engine::Ref<engine::RectTransform> figureRect = figure;
    engine::Ref<engine::CanvasGroup> clothRef = clothGroup;
    animator->RegisterEvent("ShowFigure", [figureRef, figureRect, clothRef] {
        if (engine::CanvasGroup* g = clothRef.Get()) {
            g->gameObject()->SetActive(true);
            // The fade starts from the current alpha, so it is zeroed first; otherwise the cloth
            // would appear at once.
            g->alpha = 0.0f;
            engine::Tweens::DOFade(*g, 1.0f, CurtainAnimations::SHOW_DURATION);
        }
        if (engine::GameObject* f = figureRef.Get()) f->SetActive(true);
        if (engine::RectTransform* rect = figureRect.Get()) {
            // Put back at the left edge before each walk. The height is read from the rect, so it
            // is set in one place. The way is 480 units in 2.6 seconds, about 185 units a second.
            rect->anchoredPosition = {WALK_FROM, rect->anchoredPosition.y};
            engine::Tweens::DOAnchorPos(*rect, {WALK_TO, rect->anchoredPosition.y}, WALK_SECONDS);
        }
    }, changer);
    changer->Animator = animator;
    // Null entries are skipped, so a caller may pass a canvas its scene did not make.
    for (GameObject* canvas : canvasesToDisable)
        if (canvas) changer->CanvasesToDisable.push_back(canvas);
    return changer;
}

} // namespace game
