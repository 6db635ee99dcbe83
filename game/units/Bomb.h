#pragma once
// The Ork's bomb: lies on a cell for one hero turn, then explodes and hurts everything next to it.
#include "game/units/FieldItem.h"

namespace game {

class Bomb : public FieldItem {
public:
    // The hero's shield bash pushed this bomb: its kills then count for the streak.
    bool BashedByPlayer = false;

    void Detonate();

protected:
    void Awake() override;
    void OnEnable() override;
};

} // namespace game
