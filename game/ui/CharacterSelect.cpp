/*
 * Lets the player leaf through the classes in order of price, buy one with gold and start a run
 * with one he owns. SetCharacter redraws the screen for the current index, and Owned decides
 * whether the select or the purchase button shows. A purchase is handed to BackendHelper and ends
 * in CharacterPurchaseResult, reached through an event; until then _purchasing blocks paging,
 * selecting and a second purchase. Selecting stores the class in the settings, then either takes
 * over the prepared quest save or deletes the old run, and loads the game scene.
 */
#include "game/ui/CharacterSelect.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/ui/LevelChanger.h"
#include "game/ui/MainMenu.h"

namespace game {

namespace {

std::string Gold(int amount) { return std::to_string(amount) + " G"; }

void SetShown(const engine::Ref<engine::Button>& button, bool shown) {
    if (engine::Button* b = button.Get()) b->gameObject()->SetActive(shown);
}

// Unlike SetShown, this leaves the button on screen and just stops it from reacting.
void SetUsable(const engine::Ref<engine::Button>& button, bool usable) {
    if (engine::Button* b = button.Get()) b->interactable = usable;
}

} // namespace

void CharacterSelect::Awake() {
    Instance = this;
    // A list filled in beforehand is kept; the catalogue is the default.
    if (Characters.empty()) Characters = CharacterCatalog::All();
}

void CharacterSelect::Start() {
    // Must precede the first SetCharacter, as _characterIndex counts in this order. The stable
    // sort keeps classes of equal price in their given order.
    std::stable_sort(Characters.begin(), Characters.end(),
                     [](const game::Character& a, const game::Character& b) { return a.Price < b.Price; });
    SaveSystem::InitSaves();
    ShowGold(SaveSystem::CurrentGeneralSave->GoldCoins);
    // Both handlers capture this, so OnDestroy must give the tokens back or a later event would
    // call into a destroyed screen.
    _goldToken = BackendHelper::GoldUpdated.Subscribe([this](int32_t amount) { GoldUpdated(amount); });
    _purchaseToken = BackendHelper::CharacterPurchaseResult.Subscribe(
        [this](bool success, std::string content) { CharacterPurchaseResult(success, content); });
    StartRoutine(Dots());
    ShowProcessing(false);
    _characterIndex = 0;
    SetUsable(PreviousBtn, false);
    SetUsable(NextBtn, Characters.size() > 1);
    SetCharacter();
}

void CharacterSelect::OnDestroy() {
    // Cleared only if it still names this screen, so a newer one that has registered itself is
    // kept.
    if (Instance.Get() == this) Instance = nullptr;
    BackendHelper::GoldUpdated.Unsubscribe(_goldToken);
    BackendHelper::CharacterPurchaseResult.Unsubscribe(_purchaseToken);
}

// Valkyn belongs to everyone without a save entry. The others are matched by their GearSetName
// text, the same text that is sent when buying; a save without a list owns none of them.
bool CharacterSelect::Owned(GearSet set) {
    if (set == GearSet::Valkyn) return true;
    SaveSystem::InitSaves();
    const auto& owned = SaveSystem::CurrentGeneralSave->Characters;
    return owned && std::find(owned->begin(), owned->end(), std::string(GearSetName(set))) != owned->end();
}

// Runs beside the rest of the screen and steps the text through "", ".", ".." and "..." and back
// to empty, whether or not the processing screen is up.
engine::Routine CharacterSelect::Dots() {
    co_await engine::Wait{DOTS_STEP};
    for (;;) {
        if (engine::Text* text = ElipseText.Get()) {
            // Any other text is a message of its own and stays.
            if (text->text.empty()) text->text = ".";
            else if (text->text == ".") text->text = "..";
            else if (text->text == "..") text->text = "...";
            else if (text->text == "...") text->text = "";
        }
        co_await engine::Wait{DOTS_STEP};
    }
}

void CharacterSelect::InitScreen() {
    SaveSystem::InitSaves();
    ShowGold(SaveSystem::CurrentGeneralSave->GoldCoins);
    if (engine::Text* message = PurchaseMessage.Get()) message->text.clear();
    if (!Characters.empty()) SetCharacter();
    engine::CanvasGroup* group = CanvasGroup.Get();
    if (!group) return;
    // Buttons react only once the fade has ended, so ScreenOpen is false until then. Raycasts are
    // blocked at once, which keeps taps from reaching what lies beneath.
    group->interactable = false;
    group->blocksRaycasts = true;
    engine::Ref<engine::CanvasGroup> ref = group;
    engine::Tweens::DOFade(*group, 1.0f, SCREEN_FADE).OnComplete([ref] {
        if (engine::CanvasGroup* g = ref.Get()) g->interactable = true;
    });
}

void CharacterSelect::HideScreen() {
    engine::CanvasGroup* group = CanvasGroup.Get();
    if (!group) return;
    // ScreenOpen turns false right away, while raycasts stay blocked until the screen has faded
    // out.
    group->interactable = false;
    engine::Ref<engine::CanvasGroup> ref = group;
    engine::Tweens::DOFade(*group, 0.0f, SCREEN_FADE).OnComplete([ref] {
        if (engine::CanvasGroup* g = ref.Get()) g->blocksRaycasts = false;
    });
}

bool CharacterSelect::ScreenOpen() const {
    const engine::CanvasGroup* group = CanvasGroup.Get();
    return group && group->interactable;
}

void CharacterSelect::Next() {
    // The index must not move during a purchase, because the result redraws whichever class is
    // current.
    if (_purchasing || _characterIndex + 1 >= static_cast<int>(Characters.size())) return;
    _characterIndex += 1;
    // After a step forward there is a class behind, so the way back opens; the last class closes
    // the way on. With three classes, going from index 1 to 2 disables Next.
    SetUsable(PreviousBtn, true);
    if (_characterIndex == static_cast<int>(Characters.size()) - 1) SetUsable(NextBtn, false);
    SetCharacter();
}

void CharacterSelect::Previous() {
    if (_purchasing || _characterIndex <= 0) return;
    _characterIndex -= 1;
    SetUsable(NextBtn, true);
    if (_characterIndex == 0) SetUsable(PreviousBtn, false);
    SetCharacter();
}

void CharacterSelect::SetCharacter() {
    if (Characters.empty()) return;
    const game::Character& c = Character();
    if (engine::Text* t = AbilityOne.Get()) t->text = c.StartBonus;
    if (engine::Text* t = AbilityTwo.Get()) t->text = c.ClassAbility;
    if (engine::Text* t = CharacterName.Get()) t->text = std::string(GearSetName(c.GearSet));
    // Takes the class's colour but keeps the glow's own alpha.
    if (engine::Image* glow = Glow.Get()) glow->color = engine::Color{c.Color.r, c.Color.g, c.Color.b, glow->color.a};
    if (engine::Image* model = CharacterModel.Get()) model->color = c.Color;
    const bool owned = Owned(c.GearSet);
    SetShown(SelectBtn, owned);
    SetShown(PurchaseBtn, !owned);
    if (engine::Text* t = Price.Get()) {
        t->text = Gold(c.Price);
        t->gameObject()->SetActive(!owned);
    }
    // A failure message belongs to the class it was shown for, so it goes when the screen is
    // redrawn.
    if (engine::Text* message = PurchaseMessage.Get()) message->text.clear();
}

void CharacterSelect::SelectCharacter() {
    if (_starting || _purchasing || Characters.empty() || !Owned(Character().GearSet)) return;
    // Set before anything is saved and not reset in this method, so a second tap during the fade
    // can't start the run twice.
    _starting = true;
    SaveSystem::InitSaves();
    SettingsSave& settings = *SaveSystem::CurrentSettingsSave;
    settings.GearSet = Character().GearSet;
    // A failed write is logged and the run still starts; the choice then stands in the settings in
    // memory.
    if (!SaveSystem::Save(settings)) engine::Log::Error("The chosen class could not be written to the settings save.");
    if (MainMenu::PreparedSave.has_value()) {
        const int32_t questId = MainMenu::PreparedSave->Quest.Id;
        BackendHelper::TriggerEvent(PlayerEvents::StartedQuest, "id", int64_t{questId});
        // The prepared save becomes the current run and is then emptied, so a later start doesn't
        // pick up the same quest again.
        SaveSystem::CurrentPlayerSave = *MainMenu::PreparedSave;
        MainMenu::PreparedSave.reset();
    } else {
        // A fresh run: nothing left over is played instead.
        SaveSystem::Delete<PlayerSave>();
        BackendHelper::TriggerEvent(PlayerEvents::StartedGame);
    }
    if (LevelChanger* changer = LevelChanger::Instance.Get()) changer->FadeToLevel("GameScene", true);
}

void CharacterSelect::PurchaseCharacter() {
    // One purchase at a time: a second tap while the first is asked charges nothing.
    if (_purchasing || Characters.empty()) return;
    const game::Character& c = Character();
    if (Owned(c.GearSet)) return;
    SaveSystem::InitSaves();
    // Gold equal to the price is enough; with less, no request is made.
    if (SaveSystem::CurrentGeneralSave->GoldCoins < c.Price) return;
    BackendHelper* backend = BackendHelper::Instance.Get();
    if (!backend) {
        // Takes the same path as a refused purchase, so the player sees the usual message.
        CharacterPurchaseResult(false, PURCHASE_FAILED);
        return;
    }
    // Set before the request, so that even an answer arriving during the call counts as asked for.
    _purchasing = true;
    ShowProcessing(true);
    // No gold is deducted here; the shown amount changes when GoldUpdated fires.
    backend->BuyCharacter(std::string(GearSetName(c.GearSet)), c.Price);
}

void CharacterSelect::GoldUpdated(int amount) { ShowGold(amount); }

void CharacterSelect::CharacterPurchaseResult(bool success, const std::string& content) {
    // Remembered before the flag is cleared, to tell this screen's purchase from a result it did
    // not ask for. An unasked success neither redraws the class nor reports the purchase event.
    const bool asked = _purchasing;
    _purchasing = false;
    ShowProcessing(false);
    if (!success) {
        // The player reads one message whatever went wrong; the log keeps the reason.
        if (!content.empty() && content != PURCHASE_FAILED) engine::Log::Warning("The purchase failed: " + content);
        if (engine::Text* message = PurchaseMessage.Get()) message->text = PURCHASE_FAILED;
        return;
    }
    if (!asked) return;
    // Grand Crusade: the achievements hear the purchase's result themselves.
    SetCharacter();
    BackendHelper::TriggerEvent(PlayerEvents::PurchaseCharacter, "character", content);
}

void CharacterSelect::ShowGold(int amount) {
    if (engine::Text* t = GoldValue.Get()) t->text = Gold(amount);
}

// Appears at once but fades out, and is deactivated when the fade ends. Raycasts are released as
// soon as it is turned off, so the buttons below can be used during the fade.
void CharacterSelect::ShowProcessing(bool on) {
    engine::CanvasGroup* screen = ProcessingScreen.Get();
    if (!screen) return;
    screen->blocksRaycasts = on;
    if (on) {
        screen->gameObject()->SetActive(true);
        screen->alpha = 1.0f;
        // An empty text is the first step of the cycle in Dots, which leaves other texts alone.
        if (engine::Text* dots = ElipseText.Get()) dots->text.clear();
        return;
    }
    engine::Ref<engine::CanvasGroup> ref = screen;
    engine::Tweens::DOFade(*screen, 0.0f, PROCESSING_FADE).OnComplete([ref] {
        if (engine::CanvasGroup* g = ref.Get()) g->gameObject()->SetActive(false);
    });
}

} // namespace game
