/*
 * Awake looks up the animator once, and each Update copies its bool to the spear renderer, calling
 * SetEnabled only on a change. While either reference is empty, nothing happens.
 */
#include "game/content/SpearInHand.h"

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"

namespace game {

void SpearInHand::Awake() { _animator = gameObject()->GetComponent<engine::Animator>(); }

void SpearInHand::Update() { Refresh(); }

void SpearInHand::Refresh() {
    engine::SpriteRenderer* spear = Spear.Get();
    engine::Animator* animator = _animator.Get();
    if (!spear || !animator) return;
    const bool holding = animator->GetBool(BOOL);
    if (spear->enabled() != holding) spear->SetEnabled(holding);
}

} // namespace game
