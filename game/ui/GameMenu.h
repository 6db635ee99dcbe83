#pragma once
// The game scene's overlay: the hero's hearts and mana flasks, the kill-streak skulls and the
// level caption.
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Prefab.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"
#include "game/misc/Session.h"

namespace engine {
class GameObject;
class Text;
class Transform;
}

namespace game {

class Player;

class GameMenu : public engine::Component {
public:
    static inline SessionState<engine::Ref<GameMenu>> Instance{"GameMenu::Instance"};

    engine::Ref<engine::GameObject> HeartContainer;
    engine::Prefab FullHeart;
    engine::Prefab EmptyHeart;
    engine::Ref<engine::GameObject> ManaContainer;
    engine::Prefab FullMana;
    engine::Prefab EmptyMana;
    // One child picture per step of the streak.
    engine::Ref<engine::GameObject> KillStreakParent;
    engine::AudioClipPtr KillStreakClip;
    // Shown while the hero carries the tome.
    engine::Ref<engine::GameObject> TomeIndicator;
    // The victory panel's three stars (child 0 turns, 1 kills, 2 no heart lost) and counts.
    engine::Ref<engine::GameObject> Stars;
    engine::Ref<engine::GameObject> TurnBonusStar;
    engine::Ref<engine::GameObject> KillBonusStar;
    engine::Ref<engine::GameObject> HitBonusStar;
    engine::Ref<engine::Text> TurnsRequiredText;
    engine::Ref<engine::Text> TurnsScoredText;
    // The level caption: the stage of a quest, the lesson's word, or the level number.
    engine::Ref<engine::Text> IslandLevelText;

    void UpdateHearts();
    void UpdateMana();
    void AddKillStreakSkull(int childIndex);
    void ResetKillStreakSkulls();
    void HandleVictoryStats(bool killBonus, bool hitBonus, bool turnBonus);
    void HandleLevelText();
    // The caption of a level: "{stage}/{stages}" in a quest, the lesson's word in a tutorial,
    // else the level number.
    static std::string LevelCaption(int level, bool quest, int stage, int stages);
    // The streak is complete: the skulls fade and go (the reward comes once a level).
    engine::Routine KillStreakAchievedAnimation();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    Player* GetPlayer();
    static void Refill(engine::GameObject* row, const engine::Prefab& full, const engine::Prefab& empty,
                       int current, int total, int most);

    engine::Ref<Player> _player;
    engine::EventToken _heartsToken = 0, _manaToken = 0, _streakToken = 0, _tomeToken = 0, _levelToken = 0;
};

} // namespace game
