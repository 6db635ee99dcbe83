#pragma once
// Hero selection: one class at a time with its start bonus, its ability, its glow and its
// price; the gold the player holds; a class bought with gold through the backend, or an owned
// one chosen to start the run (or the quest the menu prepared).
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "game/content/Characters.h"
#include "game/misc/Session.h"

namespace engine {
class Button;
class CanvasGroup;
class GameObject;
class Image;
class Text;
} // namespace engine

namespace game {

class CharacterSelect : public engine::Component {
public:
    static constexpr float SCREEN_FADE = 0.2f;
    static constexpr float DOTS_STEP = 0.3f;
    static constexpr float PROCESSING_FADE = 0.2f;
    static constexpr const char* PURCHASE_FAILED = "Something went wrong.";

    static inline SessionState<engine::Ref<CharacterSelect>> Instance{"CharacterSelect::Instance"};

    std::vector<game::Character> Characters;
    engine::Ref<engine::Text> AbilityOne, AbilityTwo, Price, GoldValue, ElipseText, CharacterName, PurchaseMessage;
    engine::Ref<engine::Image> CharacterTitle, Glow, CharacterModel;
    engine::Ref<engine::CanvasGroup> CanvasGroup;
    engine::Ref<engine::Button> NextBtn, PreviousBtn, SelectBtn, PurchaseBtn;
    engine::Ref<engine::CanvasGroup> ProcessingScreen;

    const game::Character& Character() const { return Characters.at(static_cast<size_t>(_characterIndex)); }
    int CharacterIndex() const { return _characterIndex; }
    // Valkyn, or bought.
    static bool Owned(GearSet set);
    // A purchase is under way: a second press charges nothing.
    bool Purchasing() const { return _purchasing; }
    // The chosen class's run is on its way: the screen takes no more choices.
    bool Starting() const { return _starting; }

    void InitScreen();
    // Back to the title: the screen fades and takes no more taps.
    void HideScreen();
    bool ScreenOpen() const;
    void Next();
    void Previous();
    void SetCharacter();
    void SelectCharacter();
    void PurchaseCharacter();
    void GoldUpdated(int amount);
    void CharacterPurchaseResult(bool success, const std::string& content);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine Dots();
    void ShowGold(int amount);
    void ShowProcessing(bool on);

    int _characterIndex = 0;
    bool _purchasing = false;
    bool _starting = false;
    engine::EventToken _goldToken = 0, _purchaseToken = 0;
};

} // namespace game
