#pragma once
// The default action: a tap on an adjacent cell hops the hero there; after the hop he strikes,
// one after another, every monster that was next to him both before and after. With Defend, a
// tap on his own cell raises a one-blow shield instead.
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"

namespace game {

class BaseEnemy;
class Hex;
class Player;

class NormalMode : public engine::Component {
public:
    std::vector<engine::Ref<BaseEnemy>> SurroundingEnemies;
    // Where the hero stood before the move, to tell the Minotaurs he leaped over.
    engine::Vec2 PositionBefore;
    std::vector<engine::Ref<BaseEnemy>> AttackableTargets;
    int AttackIndex = 0;
    engine::Ref<BaseEnemy> CurrentAttackTarget;

    void AfterMove();
    void AttackTarget();
    // Animation events of the attack and slash clips.
    void SpearStraightHit();
    void FinishedAttack();

    int StabKillsThisTurn() const { return _stabKillsThisTurn; }
    int LungeKillsThisTurn() const { return _lungeKillsThisTurn; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void HandleTap(Hex* hex);
    engine::Routine Defend();
    engine::Routine AfterMoveRoutine();

    int _stabKillsThisTurn = 0;
    int _lungeKillsThisTurn = 0;
    // The hero's own object carries this component.
    Player* _player = nullptr;
    engine::EventToken _afterTurnToken = 0;
    engine::EventToken _playerTurnToken = 0;
};

} // namespace game
