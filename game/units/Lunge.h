#pragma once
// Works out which monsters a hop or leap stabs on the way, with the spear in hand (or with
// Pummel): the cell beyond the landing cell, and more with PiercingLunge and SweepingLunge.
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"

namespace game {

class BaseEnemy;
class Hex;
class Player;

class Lunge : public engine::Component {
public:
    std::vector<engine::Ref<BaseEnemy>> LungeEnemies;
    std::vector<engine::Ref<BaseEnemy>> ClassAbilityLungeTargets;
    bool Lunging = false;

    // Called while the hero still stands on the cell he leaves.
    void CheckLungeTarget(Hex* targetJumpingTo);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    // The hero's own object carries this component.
    Player* _player = nullptr;
    engine::EventToken _playerTurnToken = 0;
};

} // namespace game
