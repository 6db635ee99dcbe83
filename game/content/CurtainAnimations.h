#pragma once
// The scene-change curtain's clips: when it hides the interface and loads the next scene, and
// the footsteps of the hero figure walking on it.
#include <memory>

#include "engine/AnimatorController.h"

namespace game {

struct CurtainAnimations {
    // The curtain closes over the scene ("ShowLoader", which brings on the walking figure) and
    // then waits, closed.
    static constexpr float SHOW_DURATION = 0.5f;
    // "LevelReady": the interface goes at once, the scene is loaded once the figure has left.
    static constexpr float READY_DURATION = 0.5f;
    static constexpr float READY_DISABLE_CANVASES = 0.0f;
    static constexpr float READY_LOAD = 0.5f;
    // One walking cycle, a footstep on each foot; the clip rocks the figure's "Body".
    static constexpr float WALK_DURATION = 0.6f;

    static std::shared_ptr<const engine::AnimatorController> Curtain();
    static std::shared_ptr<const engine::AnimatorController> Walk();
};

} // namespace game
