#pragma once
// The hero's hearts, the one-turn shield and the vengeance heals.
#include "engine/Object.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "game/misc/Session.h"

namespace engine {
class GameObject;
}

namespace game {

class Hex;
class Player;

class Health : public engine::Component {
public:
    int TotalHealth = 2;
    int CurrentHealth = 2;
    bool Shielding = false;
    engine::Ref<engine::GameObject> ShieldObject;
    bool BeenHit = false;
    bool BeenHitThisGame = false;
    bool VengeanceMode = false;
    // Raised for every blow TakeDamage receives, after its effect; true when the shield took it.
    // For the look only (the hero's flash): handlers must not change the hero or the board.
    engine::Event<bool> BlowTaken;
    // The hero's hearts changed (or were first set): the interface redraws them.
    static inline SessionState<engine::Event<>> HeartsChangedEvent{"Health::HeartsChangedEvent"};

    void ToggleShield(bool on, int totalDamageToBlock);
    // Remembers the attacker's cell and turns the hero to face it.
    void WarnPlayer(Hex* hex);
    // One blow; every blow that is not shielded costs exactly one heart.
    void TakeDamage(Hex* enemyHexForPushback, bool countAsHit);
    void Heal(int amount);
    // A monster died: answer a heart lost since the last turn's end with a heal, twice a level.
    void CheckCleanse();

    int DamageToBlock() const { return _damageToBlock; }
    int DamageTakenByShield() const { return _damageTakenByShield; }
    int VengeanceLimit() const { return _vengeanceLimit; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Player* GetPlayer();

    int _damageToBlock = 1;
    int _damageTakenByShield = 0;
    // Cells live as long as the scene.
    Hex* _currentWarnedHex = nullptr;
    int _vengeanceLimit = 2;
    bool _diedThisTurn = false;
    engine::EventToken _playerTurnToken = 0;
    engine::EventToken _afterTurnToken = 0;
    engine::EventToken _changeStateToken = 0;
};

} // namespace game
