/*
 * Turns the GameManager's turn, mana and kill-streak events into changes of the widgets. Awake
 * subscribes and OnDestroy unsubscribes, with _listening tying the two together. Each widget
 * reference may be empty, in which case that part of the update is skipped. The skulls belong to
 * GameMenu, so the streak events are passed on to it.
 */
#include "game/ui/TurnHud.h"

#include <string>

#include "engine/GameObject.h"
#include "engine/Tweens.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/units/Player.h"

namespace game {

void TurnHud::Awake() {
    Instance = this;
    _playerTurn = GameManager::PlayerTurnEvent.Subscribe([this] { OnPlayerTurn(); });
    _abilities = GameManager::AbilitiesPanelEvent.Subscribe([this](bool on) { ToggleAbilitiesPanel(on); });
    _enemyTurn = GameManager::EnemyTurnEvent.Subscribe([this] { OnEnemyTurn(); });
    _regen = GameManager::ManaRegenEvent.Subscribe(
        [this](const GameManager::ManaRegenView& view) { OnManaRegen(view.TurnsLeft, view.Fill, view.Full); });
    // The streak handlers look GameMenu up when the event fires, so it need not exist yet when
    // this component wakes; without one the event has no effect.
    _streakGrew = GameManager::KillStreakGrewEvent.Subscribe([](int count) {
        if (GameMenu* menu = GameMenu::Instance.Get()) menu->AddKillStreakSkull(count);
    });
    _streakBroken = GameManager::KillStreakBrokenEvent.Subscribe([] {
        if (GameMenu* menu = GameMenu::Instance.Get()) menu->ResetKillStreakSkulls();
    });
    // Raised here and taken down again by OnEnemyTurn.
    _walledIn = GameManager::WalledInEvent.Subscribe([this] {
        if (engine::GameObject* notice = WalledInNotice.Get()) notice->SetActive(true);
    });
    _listening = true;
}

void TurnHud::OnDestroy() {
    if (Instance.Get() == this) Instance = nullptr;
    // The tokens mean something only after Awake has subscribed. Handlers that capture this must
    // be gone before the object is, because the static events live on.
    if (!_listening) return;
    GameManager::PlayerTurnEvent.Unsubscribe(_playerTurn);
    GameManager::AbilitiesPanelEvent.Unsubscribe(_abilities);
    GameManager::EnemyTurnEvent.Unsubscribe(_enemyTurn);
    GameManager::ManaRegenEvent.Unsubscribe(_regen);
    GameManager::KillStreakGrewEvent.Unsubscribe(_streakGrew);
    GameManager::KillStreakBrokenEvent.Unsubscribe(_streakBroken);
    GameManager::WalledInEvent.Unsubscribe(_walledIn);
    _listening = false;
}

// Presses are accepted or refused at once; only the look lags behind, so buttons that are still
// fading out already ignore input.
void TurnHud::ToggleAbilitiesPanel(bool on) {
    engine::CanvasGroup* panel = AbilitiesPanel.Get();
    if (!panel) return;
    panel->interactable = on;
    engine::Tweens::DOFade(*panel, on ? 1.0f : 0.2f, on ? 0.1f : 0.5f);
}

// Shows the feather in free-walk mode and otherwise leaves it as it is.
void TurnHud::OnPlayerTurn() {
    const Player* player = Player::Instance.Get();
    if (engine::GameObject* feather = Feather.Get(); feather && player && player->Mode == PlayerMode::FreeWalk)
        feather->SetActive(true);
}

// Closes the skill screen even if the player left it open when the turn ended.
void TurnHud::OnEnemyTurn() {
    if (engine::GameObject* notice = WalledInNotice.Get()) notice->SetActive(false);
    if (engine::GameObject* menu = SkillMenu.Get()) menu->SetActive(false);
}

// With 2 turns left and a fill of 0.5 the text reads "2", the gauge is half filled and the flasks
// are opaque. When full, the text reads "FULL", the gauge is hidden, the flasks dim to 0.2, and
// both turnsLeft and fill are ignored.
void TurnHud::OnManaRegen(int turnsLeft, float fill, bool full) {
    engine::Image* gauge = ManaRegenImage.Get();
    if (engine::Text* count = ManaRegenText.Get()) count->text = full ? "FULL" : std::to_string(turnsLeft);
    if (gauge) {
        gauge->gameObject()->SetActive(!full);
        if (!full) gauge->fillAmount = fill;
    }
    if (engine::CanvasGroup* group = FlaskGroupCanvas.Get()) group->alpha = full ? 0.2f : 1.0f;
}

} // namespace game
