#pragma once
// The archer: threatens the six straight lines from its cell, looks for a cell from which it can
// shoot the hero, steps there by vanishing and reappearing, and fires when the line is clear.
#include "engine/Object.h"
#include "game/enemies/BaseEnemy.h"

namespace engine {
class GameObject;
}

namespace game {

class Skeleton : public BaseEnemy {
public:
    engine::Ref<engine::GameObject> ProjectileSpawner;

    void GatherAttackHexes() override;
    void CalculatePaths() override;
    void Attack() override;
    void FindPath() override;
    // Animation events.
    void Shoot();
    void SkeletonMoveToHex();
    void SkeletonFinishedMove();

protected:
    void Awake() override;
    void Start() override;
    void DoMakeMove() override;

private:
    void MissileArrived(engine::GameObject* missile);
};

} // namespace game
