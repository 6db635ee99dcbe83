#pragma once
// A pooled effect that goes back to the pool (deactivates itself) when its play is over.
#include "engine/Component.h"
#include "engine/Routine.h"

namespace game {

class EffectLifetime : public engine::Component {
public:
    explicit EffectLifetime(float seconds = 1.0f) : Seconds(seconds) {}
    float Seconds;

protected:
    void OnEnable() override;

private:
    engine::Routine Expire();
};

} // namespace game
