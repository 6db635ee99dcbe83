#pragma once
// The melee monster: walks towards the hero along a shortest route over grass and strikes when
// he stands next to it.
#include "engine/audio/AudioClip.h"
#include "game/enemies/BaseEnemy.h"

namespace game {

class Minotaur : public BaseEnemy {
public:
    engine::AudioClipPtr AttackClip;

    void GatherAttackHexes() override;
    void Attack() override;
    void FindPath() override;
    // The step cost and estimate of the route search.
    static float GetDistance(const Hex* hexA, const Hex* hexB);
    // A route over grass leads to the hero, whatever stands on the way.
    bool GrassPathToPlayer();
    // The blow, at the attack animation's impact.
    void Hit();

protected:
    void Awake() override;
    void Start() override;

private:
    // The A* search; with passOccupied, occupants do not block. True when the hero's cell is reached.
    bool Search(bool passOccupied, bool keepPath);
};

} // namespace game
