#pragma once
// One offered skill on the power rune's screen: its picture, readable name, description and
// heart cost. A tap takes it (once per screen), pays its hearts and plays its "Selected" clip,
// whose end closes the screen; the other cards play "Discarded".
#include <functional>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/audio/AudioClip.h"
#include "game/misc/Session.h"
#include "game/models/Enums.h"
#include "game/progression/Skills.h"

namespace engine {
class Animator;
class CanvasGroup;
class GameObject;
class Image;
class Text;
struct Sprite;
}

namespace game {

class Player;

// The art's picture of a name ("skills/..."), or nullptr when the art lacks it; the scene that
// builds a card or a row gives it, so that the interface needs no art of its own.
using PictureLookup = std::function<std::shared_ptr<engine::Sprite>(const std::string&)>;

class SelectSkill : public engine::Component {
public:
    // Half visible: a card the hero cannot pay.
    static constexpr float DISABLED_ALPHA = 0.5f;
    static constexpr int HEART_MARKS = 3;

    // A skill was taken on the rune's screen (the run's recording and the backend hear it).
    static inline SessionState<engine::Event<SkillType>> ChosenEvent{"SelectSkill::ChosenEvent"};

    game::Skill Skill;
    engine::Ref<engine::GameObject> SkillContent;
    // Holds the three heart marks as its children.
    engine::Ref<engine::GameObject> SacrificeContent;
    engine::Ref<engine::Image> ImageRenderer;
    engine::Ref<engine::Text> NameText;
    engine::Ref<engine::Text> DescriptionText;
    engine::Ref<engine::Animator> Animator;
    engine::Ref<engine::CanvasGroup> CanvasGroup;
    engine::AudioClipPtr SelectedClip;
    PictureLookup Pictures;

    // The card's object name, by which players' recordings and tests find it.
    static std::string CardName(SkillType type);

    // Fills the card from Skill; the hero's hearts decide whether it can be taken.
    void Init();
    // The card was tapped.
    void OnPointerClick();
    // The end of the "Selected" clip: the screen closes and the monsters move.
    void SelectedAnimationEnd();
    // A hook of the clips that plays nothing.
    void PlayFlashSound() {}
    bool Disabled() const { return _disabled; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    Player* GetPlayer();
    void ApplyChoice(Player& player);

    engine::Ref<Player> _player;
    bool _disabled = false;
    bool _closing = false;
};

} // namespace game
