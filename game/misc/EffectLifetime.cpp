/*
 * Every enable starts a countdown of Seconds, after which the object deactivates itself.
 */
#include "game/misc/EffectLifetime.h"

#include "engine/GameObject.h"

namespace game {

void EffectLifetime::OnEnable() { StartRoutine(Expire()); }

engine::Routine EffectLifetime::Expire() {
    co_await engine::Wait{Seconds};
    gameObject()->SetActive(false);
}

} // namespace game
