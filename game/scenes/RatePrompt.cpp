/*
 * Builds the rating prompt as a canvas of its own and puts the RateMessage component on it to run
 * it. Build works from the outside in: canvas and component first, then the card, then the stars,
 * texts and buttons inside it, and each piece the component has to drive later is stored in one of
 * its fields. Control returns through the click handlers, which look the component up at the
 * moment of the click and call one of its methods.
 */
#include "game/scenes/RatePrompt.h"

#include <memory>
#include <string>

#include "engine/Animator.h"
#include "engine/AnimatorController.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/content/audio/SoundNames.h"
#include "game/scenes/MenuKit.h"
#include "game/scenes/OutcomePanels.h"
#include "game/scenes/SceneKit.h"
#include "game/ui/RateMessage.h"
#include "game/ui/RunPanel.h"

namespace game {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

const Vec2 CARD{920.0f, 1120.0f};
constexpr float STAR = 150.0f;
// Ten units more than STAR, which leaves a gap of 10 between neighbouring stars.
constexpr float STAR_STEP = 160.0f;
constexpr float BECKON = 1.2f;

// The row of stars swells a little and settles, over and over, until a star is chosen.
std::shared_ptr<const engine::AnimatorController> Beckon() {
    // Built on the first call and shared by every later prompt, so it must hold nothing that
    // belongs to a single prompt.
    static const auto controller = [] {
        using engine::AnimatedProperty;
        auto c = std::make_shared<engine::AnimatorController>();
        // The first and last keys are both 1.0, so the loop restarts without a jump; the peak of
        // 1.06 falls halfway, at 0.6. Both axes use these keys, which keeps the stars in
        // proportion.
        const std::vector<engine::CurveKey> swell{{0.0f, 1.0f}, {BECKON * 0.5f, 1.06f}, {BECKON, 1.0f}};
        c->AddClip({.name = "Beckon",
                    .duration = BECKON,
                    .loop = true,
                    .curves = {{.property = AnimatedProperty::ScaleX, .keys = swell}, {.property = AnimatedProperty::ScaleY, .keys = swell}}})
            .SetDefaultClip("Beckon");
        c->Validate();
        return c;
    }();
    return controller;
}

} // namespace

// The component returned belongs to its canvas object, so the caller must not delete it.
RateMessage* RatePrompt::Build() {
    GameObject* canvasObj = GameObject::Create("RateCanvas");
    canvasObj->AddComponent<engine::Canvas>()->sortingOrder = OutcomePanels::PROMPT_SORTING_ORDER;
    canvasObj->AddComponent<engine::RectTransform>();
    auto* rate = canvasObj->AddComponent<RateMessage>();
    // The handlers outlive this function, so they copy this reference instead of capturing a
    // local. A click that finds the component gone does nothing.
    engine::Ref<RateMessage> target = rate;
    auto call = [target](void (RateMessage::*action)()) {
        return [target, action] {
            if (RateMessage* r = target.Get()) (r->*action)();
        };
    };

    menu::Panel panel = menu::CardPanel("RateMenu", &canvasObj->transform(), CARD, "Enjoying Valkyn?");
    engine::Transform* card = panel.card;
    menu::Label("RateQuestion", card, menu::CENTRE, {0.0f, 300.0f}, {800.0f, 70.0f}, "How would you rate the game?", 44.0f, menu::LIGHT);

    auto* row = kit::UiElement("Stars", card, menu::CENTRE, {0.0f, 110.0f}, {STAR_STEP * 5.0f, STAR});
    for (int i = 0; i < 5; ++i) {
        const int amount = i + 1;
        // Subtracting 2 centres the third star: the offsets run from -320 to 320. The outer stars
        // then reach 395 from the middle, inside the row's half width of 400.
        const Vec2 at{STAR_STEP * static_cast<float>(i - 2), 0.0f};
        engine::Image* slot = menu::Picture("Star" + std::to_string(amount), &row->transform(), menu::CENTRE, at, {STAR, STAR},
                                            Color::Rgb8(58, 51, 64), "ui/star-empty");
        // The empty slot takes the click, whether or not the lit star above it is showing.
        slot->raycastTarget = true;
        slot->gameObject()->AddComponent<engine::Button>()->onClick.Subscribe([target, amount] {
            if (RateMessage* r = target.Get()) r->AddStars(amount);
        });
        engine::Image* lit = menu::Picture("Star" + std::to_string(amount) + "Lit", &slot->transform(), menu::CENTRE, {0.0f, 0.0f},
                                           {STAR, STAR}, menu::GOLD, "ui/star");
        // The lit star covers its slot exactly, so it starts transparent and lets clicks through
        // to the slot's button.
        auto* litGroup = lit->gameObject()->AddComponent<engine::CanvasGroup>();
        litGroup->alpha = 0.0f;
        litGroup->blocksRaycasts = false;
        // Indexes run from 0 to 4 while AddStars receives 1 to 5, so the star for rating 3 is at
        // index 2.
        rate->Stars[static_cast<size_t>(i)] = litGroup;
    }
    // The animator sits on the row, so one scale moves all five stars together.
    auto* beckon = row->gameObject()->AddComponent<engine::Animator>();
    beckon->SetController(Beckon());
    rate->StarAnimator = beckon;
    rate->StarSound = kit::Sound(sounds::RATE_STAR);

    engine::Image* arrow = menu::Picture("Arrow", card, menu::CENTRE, {0.0f, 230.0f}, {90.0f, 90.0f}, menu::GOLD, "ui/hint-arrow");
    rate->Arrow = arrow->gameObject();

    engine::Text* bad = menu::Label("BadText", card, menu::CENTRE, {0.0f, -60.0f}, {780.0f, 170.0f},
                                    "Sorry to hear that. Tell us what went wrong and we will set it right.", 42.0f, menu::LIGHT);
    bad->wrap = true;
    engine::Text* good = menu::Label("GoodText", card, menu::CENTRE, {0.0f, -60.0f}, {780.0f, 170.0f},
                                     "Thank you! A rating on the store helps other heroes find the game.", 42.0f, menu::LIGHT);
    good->wrap = true;
    // The two texts share one place on the card, and so do the two buttons below them; showing
    // both of a pair at once would draw one over the other.
    rate->BadText = bad->gameObject();
    rate->GoodText = good->gameObject();
    rate->FeedbackBtn = menu::GoldButton("FeedbackBtn", card, menu::CENTRE, {0.0f, -250.0f}, "Write to us", call(&RateMessage::Feedback))
                            ->gameObject();
    rate->RateBtn = menu::GoldButton("RateBtn", card, menu::CENTRE, {0.0f, -250.0f}, "Rate the game", call(&RateMessage::Rate))
                        ->gameObject();
    menu::GoldButton("LaterBtn", card, menu::CENTRE, {0.0f, -400.0f}, "Later", call(&RateMessage::Later), {360.0f, 110.0f});
    // Measured from the card's centre: 920 / 2 - 80 = 380 across and 1120 / 2 - 80 = 480 up, in
    // the top right corner.
    engine::Image* close = menu::Picture("RateCloseBtn", card, menu::CENTRE, {CARD.x * 0.5f - 80.0f, CARD.y * 0.5f - 80.0f},
                                         {90.0f, 90.0f}, Color::Rgb8(150, 48, 48), "ui/close");
    close->raycastTarget = true;
    close->gameObject()->AddComponent<engine::Button>()->onClick.Subscribe(call(&RateMessage::Close));
    // Has to come after the four fields are filled, because the loop reads the objects from them.
    for (const auto& hidden : {rate->BadText, rate->GoodText, rate->FeedbackBtn, rate->RateBtn})
        if (GameObject* h = hidden.Get()) h->SetActive(false);
    rate->RateMenu = panel.group;
    // A player who would rather play on puts the question off.
    RunPanel::Mark(panel.root, {"LaterBtn", "RateCloseBtn"});
    return rate;
}

} // namespace game
