/*
 * Subscribes to a button's click on waking, forwards each click to the audio manager and
 * unsubscribes on destruction.
 */
#include "game/ui/ClickAudio.h"

#include "engine/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "game/ui/AudioManager.h"

namespace game {

void ClickAudio::Awake() {
    if (!Button.Get()) Button = gameObject()->GetComponent<engine::Button>();
    if (engine::Button* button = Button.Get()) {
        _token = button->onClick.Subscribe([this] { Click(); });
        // The token belongs to this button's event, even if Button is reassigned later.
        _subscribed = button;
    }
}

void ClickAudio::OnDestroy() {
    if (engine::Button* button = _subscribed.Get()) button->onClick.Unsubscribe(_token);
}

void ClickAudio::Click() {
    if (AudioManager::Instance) AudioManager::Instance->PlaySound(Clip);
}

} // namespace game
