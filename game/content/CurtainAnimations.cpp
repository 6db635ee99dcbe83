#include "game/content/CurtainAnimations.h"

namespace game {

std::shared_ptr<const engine::AnimatorController> CurtainAnimations::Curtain() {
    static const auto controller = [] {
        auto c = std::make_shared<engine::AnimatorController>();
        c->AddClip({.name = "Open", .duration = 1.0f, .loop = true})
            .AddClip({.name = "ShowLoader", .duration = SHOW_DURATION, .events = {{0.0f, "ShowFigure"}}, .next = "Closed"})
            .AddClip({.name = "Closed", .duration = 1.0f, .loop = true})
            .AddClip({.name = "LevelReady",
                      .duration = READY_DURATION,
                      .events = {{READY_DISABLE_CANVASES, "DisableCanvases"}, {READY_LOAD, "Load"}},
                      .holdAtEnd = true})
            .AddTrigger("ShowLoader", "ShowLoader")
            .AddTrigger("LevelReady", "LevelReady")
            .SetDefaultClip("Open");
        c->Validate();
        return c;
    }();
    return controller;
}

std::shared_ptr<const engine::AnimatorController> CurtainAnimations::Walk() {
    static const auto controller = [] {
        auto c = std::make_shared<engine::AnimatorController>();
        c->AddClip({.name = "Walk",
                    .duration = WALK_DURATION,
                    .loop = true,
                    .events = {{0.0f, "PlaySound"}, {WALK_DURATION / 2.0f, "PlaySound"}}});
        c->Validate();
        return c;
    }();
    return controller;
}

} // namespace game
