#pragma once
// The Demon: threatens the six straight lines from its cell but not the cells next to it, fires
// an arrow along a clear line, moves by vanishing and reappearing and dies in flames. Its death
// always counts for the kill streak.
#include "engine/Object.h"
#include <vector>

#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"
#include "game/enemies/BaseEnemy.h"

namespace engine {
class GameObject;
}

namespace game {

class Demon : public BaseEnemy {
public:
    static constexpr const char* DEMON_TURN_FAILED = "Something failed while executing demon turn. Error: ";

    // Shows the nocked arrow and marks where arrows leave.
    engine::Ref<engine::GameObject> ArrowSpawn;
    engine::AudioClipPtr ShootAudio;
    engine::AudioClipPtr DieIn;
    // Hidden while the Demon is vanished.
    std::vector<engine::Ref<engine::GameObject>> ObjectsToHide;

    void GatherAttackHexes() override;
    void CalculatePaths() override;
    void Attack() override;
    void GetHit(bool instaDeath, bool addToKillStreak, bool isBomb) override;
    void FindPath() override;

    void DemonMoveToHex(Hex* targetHex);
    // Animation events.
    void Vanish();
    void Shoot();
    void DieVanish();

protected:
    void Awake() override;
    void Start() override;
    void DoMakeMove() override;

private:
    engine::Routine VanishRoutine();
    void ArrowArrived(engine::GameObject* arrow);
};

} // namespace game
