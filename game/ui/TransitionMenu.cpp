/*
 * Swaps the main menu between its title view and hero selection. ToSelect and ToMain set
 * SelectScreenActive, start the sounds and fire an animator trigger; the fade itself runs later,
 * when the animator raises the FadeOutUnit event registered in Awake. FadeOutUnit takes its
 * direction from that flag and its graphics from the list gathered in Start.
 */
#include "game/ui/TransitionMenu.h"

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/TweenManager.h"
#include "engine/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "game/misc/Sounds.h"
#include "game/ui/CharacterSelect.h"
#include "game/ui/MainMenu.h"
#include "game/ui/SparkBurst.h"

namespace game {

void TransitionMenu::Awake() {
    Instance = this;
    if (engine::Animator* animator = Animator.Get()) animator->RegisterEvent("FadeOutUnit", [this] { FadeOutUnit(); }, this);
}

void TransitionMenu::Start() {
    // The figure the menu chose, and the platform it stands on.
    _renderedToFade.clear();
    if (MainMenu* menu = Menu.Get())
        if (engine::GameObject* unit = menu->SelectedUnit.Get())
            for (engine::Graphic* g : unit->GetComponentsInChildren<engine::Graphic>()) _renderedToFade.emplace_back(g);
    if (Hex) _renderedToFade.push_back(Hex);
}

void TransitionMenu::OnDestroy() {
    // Only the current holder clears the reference, so a menu destroyed after its successor woke
    // leaves the successor in place.
    if (Instance.Get() == this) Instance = nullptr;
}

void TransitionMenu::ToSelect(bool fromQuest) {
    _fromQuestMenu = fromQuest;
    StartRoutine(TransitionSounds());
    // Set before the trigger, because FadeOutUnit reads it when the animator's event arrives.
    SelectScreenActive = true;
    if (engine::Animator* animator = Animator.Get()) animator->SetTrigger("ToSelect");
    if (CharacterSelect* select = CharacterSelect::Instance.Get()) select->InitScreen();
    if (engine::Animator* guide = TutorialGuideAnimator.Get()) guide->SetTrigger("End");
}

void TransitionMenu::ToMain() {
    StartRoutine(TransitionSounds());
    SelectScreenActive = false;
    if (engine::Animator* animator = Animator.Get()) animator->SetTrigger("ToMain");
    if (CharacterSelect* select = CharacterSelect::Instance.Get()) select->HideScreen();
    // Selection came from a quest row: the player goes back to the list he chose from.
    if (_fromQuestMenu)
        if (engine::Button* quests = QuestBtn.Get()) quests->onClick.Invoke();
    // Cleared after the quest button is pressed, so a second ToMain does not open the list again.
    _fromQuestMenu = false;
    MainMenu::PreparedSave.reset();
}

engine::Routine TransitionMenu::TransitionSounds() {
    Sounds::Play(Out);
    if (SparkBurst* sparks = ParticleSystem.Get()) sparks->Play();
    co_await engine::Wait{SOUND_GAP};
    Sounds::Play(In);
}

void TransitionMenu::FadeOutUnit() {
    const float alpha = SelectScreenActive ? 0.0f : 1.0f;
    for (const auto& ref : _renderedToFade) {
        engine::Graphic* g = ref.Get();
        if (!g) continue;
        // A player who turns back within UNIT_FADE would otherwise leave two tweens writing the
        // same alpha.
        if (engine::TweenManager::Exists()) engine::TweenManager::Current().Kill(g);
        // The lambdas outlive this call, so they hold a Ref: a graphic destroyed in mid-fade is
        // simply not written.
        engine::Ref<engine::Graphic> target = ref;
        engine::Tweens::To([target] { return target.Get() ? target.Get()->color.a : 0.0f; },
                           [target](float a) {
                               if (engine::Graphic* t = target.Get()) t->color.a = a;
                           },
                           alpha, UNIT_FADE)
            .SetTarget(g);
    }
}

} // namespace game
