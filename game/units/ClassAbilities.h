#pragma once
// What the hero's class adds to a run: the bonus at its start, the passive trait that acts by
// itself, and for four classes an active ability that is ready again after enough kills.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Prefab.h"
#include "engine/Routine.h"
#include "game/models/Enums.h"

namespace engine {
class GameObject;
}

namespace game {

class Hex;
class Player;
class PlayerSave;

class ClassAbilities : public engine::Component {
public:
    // Seconds the fallen Valkyn lies before he rises.
    static constexpr float RESURRECT_DELAY = 2.0f;
    static constexpr float SHIELD_FLIGHT = 0.2f;
    static constexpr float SHIELD_PAUSE = 0.21f;
    static constexpr float TELEPORT_PAUSE = 0.25f;
    static constexpr float SCATTER_RISE = 20.0f;
    static constexpr float SCATTER_FLIGHT = 0.4f;
    static constexpr float SCATTER_STEP = 0.11f;
    static constexpr float SCATTER_PAUSE = 0.25f;
    static constexpr float DRAGON_OFFSET = 15.0f;
    static constexpr float DRAGON_FLIGHT = 0.7f;
    static constexpr float FINISH_PAUSE = 0.25f;
    // How long a cloned effect stays before it goes.
    static constexpr float EFFECT_LIFETIME = 1.0f;

    int KillsSinceAbility = 0;
    bool AppliedClassAbilities = false;
    bool UsedRessurrection = false;
    int LevelsSinceHealerHeal = 0;

    // Effect templates; an empty one places nothing.
    engine::Prefab DeathknightStunEffect, WitchHitEffect, DragonMasterHitEffect, IcemageHitEffect, ForestWarriorHitEffect,
        ScavengerTeleportEffect, SpartanShield, SpartanShieldImpact, WitchScatter, DragonExplosion, DragonProjectile;
    // The hero's shield picture, hidden while the Spartan's shield flies.
    engine::Ref<engine::GameObject> ShieldHolder;

    // The class of this run (the settings' choice).
    static GearSet Class();
    static int CooldownOf(GearSet set);
    static int GetAbilityCooldown() { return CooldownOf(Class()); }
    // "Stun all enemies", "Scatter all units" or nothing.
    static std::string GetAbilityDesc();
    // The name of the class's button icon; empty for the Valkyn, who has no button.
    static std::string GetAbilityBtnSprite();
    static bool NeedsConfirmation();
    // Only four classes have an ability to trigger; the others' button only tells of the trait.
    static bool HasActiveAbility(GearSet set) { return CooldownOf(set) > 0; }
    bool AbilityReady() const { return HasActiveAbility(Class()) && KillsSinceAbility >= GetAbilityCooldown(); }
    // The ability is under way (between its state and the return to the hero's turn).
    bool Executing() const { return _executing; }

    // The run-start bonus of the class, on the live hero.
    void ApplyStartBonus();
    std::vector<Hex*> GatherAbilityHexes() const;
    void ExecuteClassAbility();
    // The class's own hit effect on a dying monster's cell; false when the class has none.
    bool PlayEffect(Hex* hex);
    void ForestWarriorPushback(Hex* enemyHex);
    void VikingCleave();
    void DeathKnightStrike();
    // A level starts fresh: the Healer's heal comes at level 5, then every fifth level.
    void HealerHealAtLevelStart(int level);
    engine::Routine HandleValkynResurrect();
    // The fallen hero is to rise, or is rising: his defeat is not the run's end.
    bool RiseAhead() const;
    void ResurrectFinished();
    // The rise restores the hearts (an event of the clip).
    void RestoreHearts();

    // The saved state of the class, to and from the run save.
    void WriteTo(PlayerSave& save) const;
    void ReadFrom(const PlayerSave& save);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    engine::Routine SpartanShieldThrow();
    engine::Routine ScavengerTeleport();
    engine::Routine WitchScatterAll();
    engine::Routine DragonExecute();
    engine::Routine FinishAbility();
    // The monsters the hero struck this turn: his step attack's, then his lunges'.
    std::vector<Hex*> StruckMonsterHexes() const;
    void PlaceEffect(const engine::Prefab& effect, engine::Vec2 at);
    Player* GetPlayer();

    // Cells live as long as the scene.
    Hex* _selectedAbilityHex = nullptr;
    engine::Ref<Player> _player;
    bool _executing = false;
    bool _rising = false;
};

} // namespace game
