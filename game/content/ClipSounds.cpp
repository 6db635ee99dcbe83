/*
 * Start hands every listed pair to the animator on the same object, so the list must be filled
 * before then.
 */
#include "game/content/ClipSounds.h"

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "game/misc/Sounds.h"

namespace game {

void ClipSounds::Start() {
    auto* animator = gameObject()->GetComponent<engine::Animator>();
    if (!animator) return;
    for (const auto& [event, clip] : Sounds)
        animator->RegisterEvent(event, [clip] { game::Sounds::Play(clip); }, this);
}

} // namespace game
