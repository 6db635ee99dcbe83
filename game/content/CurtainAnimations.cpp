/*
 * Builds two animator controllers, each once on the first call, validated and then shared
 * read-only by later callers. The curtain rests in Open until the ShowLoader trigger, whose clip
 * runs on into Closed by itself. The LevelReady trigger starts the last clip, which names no next
 * clip and holds its end.
 */
#include "game/content/CurtainAnimations.h"

namespace game {

std::shared_ptr<const engine::AnimatorController> CurtainAnimations::Curtain() {
    static const auto controller = [] {
        auto c = std::make_shared<engine::AnimatorController>();
        // Closed loops, so the wait for LevelReady can last any length of time. Load sits at 0.5,
        // the very end of that 0.5 second clip: a shorter duration needs an earlier Load.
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
        using engine::AnimatedProperty;
        // With a cycle of 0.6, half is 0.3 and quarter 0.15. The first and last keys match (-5 and
        // 0.95), so the loop closes without a jump, and both sounds fall on the 0.95 dips.
        const float half = WALK_DURATION / 2.0f, quarter = WALK_DURATION / 4.0f;
        // The body rocks from foot to foot and dips as each foot lands.
        c->AddClip({.name = "Walk",
                    .duration = WALK_DURATION,
                    .loop = true,
                    .events = {{0.0f, "PlaySound"}, {half, "PlaySound"}},
                    .curves = {{.path = "Body",
                                .property = AnimatedProperty::Rotation,
                                .keys = {{0.0f, -5.0f}, {quarter, 0.0f}, {half, 5.0f}, {half + quarter, 0.0f}, {WALK_DURATION, -5.0f}}},
                               {.path = "Body",
                                .property = AnimatedProperty::ScaleY,
                                .keys = {{0.0f, 0.95f}, {quarter, 1.0f}, {half, 0.95f}, {half + quarter, 1.0f}, {WALK_DURATION, 0.95f}}}}});
        c->Validate();
        return c;
    }();
    return controller;
}

} // namespace game
