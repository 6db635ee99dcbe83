#pragma once
// The leap: for one mana the hero jumps over the ring around him to a cell two or more rings
// away. On landing it behaves like a hop (the strikes after the move, the lunge on the way);
// skills lengthen it, stun around the landing cell, crush a monster on it, or make it free.
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"

namespace game {

class BaseEnemy;
class Hex;
class Player;

class Leap : public engine::Component {
public:
    // Seconds of the jump and its height.
    static constexpr float JUMP_DURATION = 0.3f;
    static constexpr float JUMP_HEIGHT = 1.5f;

    // A leap was made in this hero turn.
    bool Leaping = false;
    // The last leap was a swift leap: the monsters skip their next turn.
    bool SwiftLeapActivated = false;
    // This hero turn is the one a swift leap bought: no leap in it. Kept in the run's side
    // record, so a relaunch in the middle of it changes nothing.
    bool SwiftLeapExtraTurn = false;

    std::vector<Hex*> GatherLeapableHexes() const;
    // The cells the leap mode lights: the leapable cells the hero may land on.
    std::vector<Hex*> LeapTargets() const;
    int CalculateLeapPower() const;
    void PerformLeap(Hex* targetHex);
    void Thunderclap();
    BaseEnemy* CrushingLeapEnemy(Hex* targetHex) const;
    void CrushingLeap(Hex* targetHex, BaseEnemy* enemy);

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Commit(Hex* target);
    engine::Routine Land(Hex* target);

    // The hero's own object carries this component.
    Player* _player = nullptr;
    engine::EventToken _playerTurnToken = 0;
};

} // namespace game
