#pragma once
// Gives a button its sound: each click of the button plays the clip through the audio manager.
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/audio/AudioClip.h"

namespace engine {
class Button;
}

namespace game {

class ClickAudio : public engine::Component {
public:
    // The button on the same object unless set before the component wakes.
    engine::Ref<engine::Button> Button;
    engine::AudioClipPtr Clip;

    void Click();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Ref<engine::Button> _subscribed;
    engine::EventToken _token = 0;
};

} // namespace game
