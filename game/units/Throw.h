#pragma once
// The hero's spear: thrown at a cell within range it kills the monster there and stays lying
// on that cell; the hero gets it back by starting a turn on it, by Recall, or by following it.
// Skills widen the throw, stun around the impact or shove the neighbours away.
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Prefab.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"

namespace engine {
class SpriteRenderer;
}

namespace game {

class Hex;
class Player;
class Spear;

class Throw : public engine::Component {
public:
    bool HoldingSpear = true;
    // An ice-mage throw was made this turn: the weapon comes back before the monsters move.
    bool NeedToReturnWeapon = false;
    engine::Ref<engine::SpriteRenderer> SpearRenderer;
    // Seconds a monster takes to be shoved by the disruptive throw.
    float DisruptiveThrowDuration = 0.3f;
    engine::AudioClipPtr ThrowClip;
    engine::AudioClipPtr DisruptiveThrowAudio;
    engine::AudioClipPtr RecallClip;
    // Cloned where a shoved unit lands.
    engine::Prefab DisruptiveThrowEffect;

    std::vector<Hex*> GatherThrowableHexes() const;
    int CalculateThrowPower() const;
    // Animation event of the throw clips (the release).
    void ThrowSpear();
    void PickupSpear();
    void ReturnSpear(Spear* spear);
    // The follow button: the hero fades out, reappears on the spear and runs the after-hop step.
    void FollowIn();
    // The recall button: commits the turn at once (a tap during the clip must not start a second
    // action) and plays the recall clip, whose events call Recall and then FinishRecall.
    void StartRecall();
    // Animation events of the recall and ice-mage return clips.
    void Recall();
    void FinishRecall();
    void IcemageReturnEffect();
    void FinishedIcemageReturn();
    void FinishFollow();
    // The spear button may be pressed now (the turn start's rule).
    bool SpearUsable() const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::Routine Landing();
    void CrushingThrow();
    void DisruptiveThrow();

    // The hero's own object carries this component; cells live as long as the scene.
    Player* _player = nullptr;
    Hex* _selectedHex = nullptr;
    engine::EventToken _playerTurnToken = 0;
};

} // namespace game
