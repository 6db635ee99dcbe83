#include "game/units/Throw.h"

#include "engine/Animator.h"
#include "engine/GameObject.h"

namespace game {

void Throw::Start() {
    if (auto* animator = gameObject()->GetComponent<engine::Animator>()) animator->SetBool("HoldingSpear", HoldingSpear);
}

} // namespace game
