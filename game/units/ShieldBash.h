#pragma once
// The shield bash: the hero shoves the unit on an adjacent cell, and every unit lined up behind
// it, straight away from him. A monster pushed onto the border, or ending its push on lava,
// dies. No mana, but a cooldown of a few hero turns. The push is shared with the crushing leap.
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"

namespace game {

class Hex;
class Player;

class ShieldBash : public engine::Component {
public:
    bool OnCooldown = false;
    // Hero turn starts counted since the last bash.
    int TurnsSinceBash = 0;
    // Recomputed at every hero turn start.
    int CoolDown = 3;
    // Seconds one push step takes.
    float Duration = 0.3f;
    engine::AudioClipPtr KickAudioClip;

    // Sets the cooldown and makes the bash button usable exactly when the bash is.
    void ToggleBashCooldown(bool isBashOnCooldown, int turnsSinceBash);
    int CalculateCooldownTime() const;
    int GetBashPower() const;
    // Animation event of the bash clips (the moment of impact).
    void ExecuteBash();
    // Moves the unit on pushedHex power steps straight away from pusher, with every unit lined
    // up behind it.
    void PushUnitsInDirection(Hex* pusher, Hex* pushedHex, int power);
    // What the button shows while the bash rests, once a hero turn's start has run: the hero
    // turns it still rests, this one included (c, c - 1, ..., 1 after a bash); 0 when ready.
    int TurnsLeft() const { return OnCooldown ? CoolDown - TurnsSinceBash + 1 : 0; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void OnPlayerTurn();
    engine::Routine BashRoutine();

    // The hero's own object carries this component; cells live as long as the scene.
    Player* _player = nullptr;
    Hex* _kickedHex = nullptr;
    engine::EventToken _playerTurnToken = 0;
};

} // namespace game
