#pragma once
// What every monster shares: the turn in two phases (plan, then act), the common step choice,
// stun and death. The kinds override the pattern, the strike and the route search.
#include "engine/Object.h"
#include <string>
#include <vector>

#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"
#include "game/models/Enums.h"
#include "game/units/BaseUnit.h"

namespace engine {
class GameObject;
}

namespace game {

class Player;

class BaseEnemy : public BaseUnit {
public:
    static constexpr const char* TAG = "Enemy";

    game::EnemyType EnemyType = game::EnemyType::Minotaur;
    std::vector<Hex*> HittableHexes;
    std::vector<Hex*> Path;
    bool InAttackPosition = false;
    bool Stunned = false;
    int TurnsSinceStunned = 0;
    bool Hostile = true;
    engine::Ref<game::Player> Player;
    engine::Ref<engine::GameObject> StunEffect;
    std::string DeathEffectTag;
    engine::AudioClipPtr LandSound;
    std::vector<engine::AudioClipPtr> MinoDeathClips;

    virtual void GatherAttackHexes() = 0;
    virtual void CalculatePaths();
    // Acts on the plan; ends, now or later, in exactly one EnemyFinishedMove.
    void MakeMove();
    virtual void Attack() = 0;
    virtual void GetHit(bool instaDeath, bool addToKillStreak, bool isBomb);
    virtual void FindPath() {}

    void SelectRandomWalkableHex();
    void RetracePath(Hex* startHex, Hex* endHex);
    Hex* GetBestMove(const std::vector<Hex*>& viableHexes, bool distance);
    void MoveToHex(Hex* targetHex, std::function<void()> callback);
    bool CalculateStun();
    void Stun(bool stunned);
    void RequiredDeathChanges(bool addToKillStreak, bool isBomb);
    // End of a strike; called by the attack animations.
    void FinishAttack();

protected:
    void Awake() override;
    void Start() override;

    // The kind's own acting step; failures are caught by MakeMove.
    virtual void DoMakeMove();
    // Reports the end of this turn's move once; later calls in the same turn do nothing.
    void ReportFinished();
    game::Player* GetPlayer();
    Hex* PlayerHex();
    // The plan of the monsters that shoot: from a hittable cell with a clear line, stay and shoot;
    // otherwise take the first step of the path to a firing cell.
    void PlanShotOrStep();
    // Whether a ray from this monster's cell to the hero's meets no living monster but this one.
    // The Skeleton's rule drops hits on its own cell and the Demon's drops itself and the dead:
    // only this monster stands on its cell, and a dead monster's collider is off, so the two are
    // one test. The ray meets figures where they stand now, not where they have planned to go.
    bool LineIsClear(Hex* playerHex) const;

private:
    engine::Routine SpawnDeathEffect();

    float _lastPlayedMinoDeath = -1000.0f;
    bool _reported = true;
};

} // namespace game
