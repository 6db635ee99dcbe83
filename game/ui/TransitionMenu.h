#pragma once
// The main menu's move between the title view and hero selection: the title figure and its
// platform fade, a burst of sparks and two whooshes play, and the animator swaps the views. Back
// from a selection opened by a quest row, the quest menu opens again and the prepared quest is
// forgotten.
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"
#include "game/misc/Session.h"

namespace engine {
class Animator;
class Button;
class Graphic;
} // namespace engine

namespace game {

class MainMenu;
class SparkBurst;

class TransitionMenu : public engine::Component {
public:
    static constexpr float SOUND_GAP = 0.3f;
    static constexpr float UNIT_FADE = 0.15f;

    static inline SessionState<engine::Ref<TransitionMenu>> Instance{"TransitionMenu::Instance"};

    engine::Ref<engine::Animator> Animator;
    // The title platform under the figure.
    engine::Ref<engine::Graphic> Hex;
    // The main menu whose title figure fades.
    engine::Ref<MainMenu> Menu;
    engine::AudioClipPtr Out;
    engine::AudioClipPtr In;
    engine::Ref<SparkBurst> ParticleSystem;
    // The main menu's quest button.
    engine::Ref<engine::Button> QuestBtn;
    // The tutorial pointer's animator, told to end when selection opens.
    engine::Ref<engine::Animator> TutorialGuideAnimator;
    bool SelectScreenActive = false;

    void ToSelect(bool fromQuest);
    void ToMain();
    // The transition's own event: the title figure goes while selection shows, and comes back.
    void FadeOutUnit();

    bool FromQuestMenu() const { return _fromQuestMenu; }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine TransitionSounds();

    bool _fromQuestMenu = false;
    std::vector<engine::Ref<engine::Graphic>> _renderedToFade;
};

} // namespace game
