#pragma once
// Judgment: for one mana a beam of light runs from the hero along one of the six straight
// lines and kills every monster on it, the nearest first. It takes the spear button's place for
// the rest of the run.
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"

namespace game {

class Hex;
class Player;

class Judgment : public engine::Component {
public:
    // The beam runs 5 world units, whatever cell of the line was tapped: with neighbour centres
    // 1.0 apart it crosses the five cells of the line beyond the hero's own.
    static constexpr int BEAM_CELLS = 5;
    engine::AudioClipPtr BeamClip;

    std::vector<Hex*> GatherJudgmentHexes() const;
    // Animation event of the judgment clip.
    void FireJudgment();
    // The cells the beam crosses, nearest first (the hero's own first); for the bots' planning.
    std::vector<Hex*> BeamHexes(Hex* tapped) const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    engine::Routine DamageRoutine(float duration);
    engine::Routine FinishRoutine();

    // The hero's own object carries this component; cells live as long as the scene.
    Player* _player = nullptr;
    std::vector<Hex*> _hexesHit;
};

} // namespace game
