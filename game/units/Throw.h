#pragma once
// The spear: the hero starts every level with it in hand.
#include "engine/Component.h"

namespace game {

class Throw : public engine::Component {
public:
    bool HoldingSpear = true;

protected:
    void Start() override;
};

} // namespace game
