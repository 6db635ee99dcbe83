#pragma once
// The hero on the board: the current action mode and its target cells, the hop, the cells from
// which each monster kind would strike him, and the kill-streak reward.
#include <functional>
#include <map>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/audio/AudioClip.h"
#include "game/models/Enums.h"
#include "game/units/BaseUnit.h"
#include "game/misc/Session.h"

namespace game {

class BaseEnemy;
class ClassAbilities;
class Health;
class Judgment;
class Leap;
class Lunge;
class Mana;
class NormalMode;
class ShieldBash;
class Throw;

class Player : public BaseUnit {
public:
    static inline SessionState<engine::Ref<Player>> Instance{"Player::Instance"};
    static inline SessionState<engine::Event<>> ToggleAbilityEvent{"Player::ToggleAbilityEvent"};
    // The kill streak's reward was given this level: the skulls fade and go.
    static inline SessionState<engine::Event<>> KillStreakAchievedEvent{"Player::KillStreakAchievedEvent"};
    // The hero holds the tome: he took it up, or a run that carries it goes on.
    static inline SessionState<engine::Event<>> HoldingTomeEvent{"Player::HoldingTomeEvent"};

    PlayerMode Mode = PlayerMode::Normal;
    std::vector<Hex*> ViableHexes;
    std::vector<SkillType> AccruedSkills;
    std::map<EnemyType, std::vector<Hex*>> EnemyAttackHexs;
    bool ExecutedKillStreakAbilityThisLevel = false;
    bool FreeTurnActivated = false;
    bool HoldingTome = false;
    engine::AudioClipPtr JumpSound;

    // Components of the hero's own object: they live and die with him.
    game::Health* Health = nullptr;
    game::Mana* Mana = nullptr;
    game::NormalMode* NormalMode = nullptr;
    game::Lunge* Lunge = nullptr;
    game::Throw* Throw = nullptr;
    game::Leap* Leap = nullptr;
    game::ShieldBash* ShieldBash = nullptr;
    game::Judgment* Judgment = nullptr;
    game::ClassAbilities* ClassAbilities = nullptr;

    bool HasSkill(SkillType skill) const;
    // The living monsters on the cells next to the hero.
    std::vector<BaseEnemy*> GetSurroundingEnemies() const;
    void GatherEnemyAttackHexes();
    void MoveToHex(Hex* targetHex, std::function<void()> callback, bool performLunge, float jumpPower, float duration);
    void HighlightViableHexes();
    // The lit cell tapped in this frame while the hero waits in the mode, or none; never his own
    // cell (it is never lit). With throughMonsters a tap on a monster counts for its cell.
    Hex* TappedTarget(PlayerMode mode, bool throughMonsters);
    // Something the hero can do now: a lit cell, or an ability that is ready and has a target.
    // Read at a hero turn once its start has run (buttons, pick-up, cooldown).
    bool HasAnyAction() const;
    void HandleKillStreakSkills();
    void VanishExplosion();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    int _playerMovement = 1;
};

} // namespace game
