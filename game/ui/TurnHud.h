#pragma once
// The parts of the game scene's interface that follow the turn: the ability buttons that open
// and close with the hero's turn, the free-walk feather, the skill screen that closes when the
// monsters move, the mana regeneration gauge and the kill-streak skulls. It listens to the turn
// controller's events; the controller holds none of these widgets.
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "game/misc/Session.h"

namespace engine {
class CanvasGroup;
class GameObject;
class Image;
class Text;
}

namespace game {

class TurnHud : public engine::Component {
public:
    static inline SessionState<engine::Ref<TurnHud>> Instance{"TurnHud::Instance"};

    engine::Ref<engine::CanvasGroup> AbilitiesPanel;
    // Shown while the hero walks freely.
    engine::Ref<engine::GameObject> Feather;
    // Says that the walled-in hero's turn passes; shown until the monsters move.
    engine::Ref<engine::GameObject> WalledInNotice;
    engine::Ref<engine::GameObject> SkillMenu;
    // The mana regeneration gauge: its fill, its count and the group of the flasks.
    engine::Ref<engine::Image> ManaRegenImage;
    engine::Ref<engine::Text> ManaRegenText;
    engine::Ref<engine::CanvasGroup> FlaskGroupCanvas;

    // The ability buttons accept presses exactly when on; their group fades to 1 over 0.1 s
    // when on, to 0.2 over 0.5 s when off.
    void ToggleAbilitiesPanel(bool on);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void OnPlayerTurn();
    void OnEnemyTurn();
    void OnManaRegen(int turnsLeft, float fill, bool full);

    engine::EventToken _playerTurn = 0, _abilities = 0, _enemyTurn = 0, _regen = 0, _streakGrew = 0, _streakBroken = 0, _walledIn = 0;
    bool _listening = false;
};

} // namespace game
