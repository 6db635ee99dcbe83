/*
 * Shows achievement news on screen in two forms: a pane that fades in, bursts, waits and fades
 * out, and a text that rises from above the hero. The presenter subscribes to two
 * AchievementHelper events and builds each widget from a template under a shared holder, then
 * calls its Init. From there each widget runs on its own and destroys its own object, the pane
 * through a routine and the text through Update.
 */
#include "game/ui/AchievementPanes.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/misc/PoolTags.h"
#include "game/progression/AchievementHelper.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"

namespace game {

// ---- the unlocked pane -------------------------------------------------------------------------

void UnlockedAchievement::Init(const std::string& name) {
    if (engine::Text* t = Name.Get()) t->text = name;
    StartRoutine(Play());
}

// Without a canvas group both fades are skipped, but the pane still bursts, stays for SHOWN and is
// destroyed.
engine::Routine UnlockedAchievement::Play() {
    engine::CanvasGroup* group = Group.Get();
    for (float t = 0.0f; group && t < FADE; t += engine::Time::deltaTime) {
        group->alpha = t / FADE;
        // Gives control back between steps; without it the whole fade would run in one go.
        co_await engine::Wait{0.0f};
    }
    // The loop's last written alpha is below 1, since it stops once t reaches FADE.
    if (group) group->alpha = 1.0f;
    SpawnExplosion();
    co_await engine::Wait{SHOWN};
    SetFadeOut();
    for (float t = 0.0f; group && t < FADE; t += engine::Time::deltaTime) {
        group->alpha = 1.0f - t / FADE;
        co_await engine::Wait{0.0f};
    }
    engine::Destroy(gameObject());
}

void UnlockedAchievement::SpawnExplosion() {
    ObjectPooler* pool = ObjectPooler::SharedInstance.Get();
    engine::RectTransform* socket = Socket.Get();
    // The main menu keeps no pool: the pane shows without its burst there.
    if (!pool || !socket) return;
    if (engine::GameObject* burst = pool->GetPooledObject(PoolTags::AD_UNLOCKED_EFFECT)) {
        // Placed and scaled before activation, so the burst never appears at its previous spot.
        burst->transform().SetPosition(socket->WorldPosition());
        burst->transform().SetLocalScale({0.5f, 0.5f});
        burst->SetActive(true);
    }
}

void UnlockedAchievement::SetFadeOut() { _fadingOut = true; }

// ---- the floating text -----------------------------------------------------------------------

void AchievementTextFloat::Init(const std::string& text) {
    if (engine::Text* t = Text.Get()) t->text = text;
    _age = 0.0f;
    if (engine::CanvasGroup* g = Group.Get()) g->alpha = 0.0f;
    // Sets the first position at once, so Origin must be assigned before Init.
    Update();
}

void AchievementTextFloat::Update() {
    _age += engine::Time::deltaTime;
    if (_age >= RISE_TIME) {
        engine::Destroy(gameObject());
        return;
    }
    // Rises to 1 at FADE_IN, then falls: half of FADE_OUT later it is 0.5. The clamp holds it at 0
    // if the rise outlasts both fades.
    if (engine::CanvasGroup* g = Group.Get())
        g->alpha = _age < FADE_IN ? _age / FADE_IN : std::max(0.0f, 1.0f - (_age - FADE_IN) / FADE_OUT);
    // Computed from Origin and age, not accumulated: at half of RISE_TIME the text is half of RISE
    // up, whatever the frame rate.
    if (auto* rect = gameObject()->GetComponent<engine::RectTransform>())
        rect->anchoredPosition = rect->AnchoredPositionForWorldPoint(Origin + engine::Vec2{0.0f, RISE * _age / RISE_TIME});
}

// ---- the listener ------------------------------------------------------------------------------

void AchievementPresenter::Awake() {
    // The handlers capture this, so the tokens are kept for OnDestroy to unsubscribe them.
    _paneToken = AchievementHelper::UnlockedPaneRequested.Subscribe([this](AchievementType type) { ShowPane(type); });
    _textToken = AchievementHelper::AchievementTextShown.Subscribe([this](const std::string& text, bool) { ShowText(text); });
}

void AchievementPresenter::OnDestroy() {
    AchievementHelper::UnlockedPaneRequested.Unsubscribe(_paneToken);
    AchievementHelper::AchievementTextShown.Unsubscribe(_textToken);
}

void AchievementPresenter::ShowPane(AchievementType type) {
    engine::GameObject* holder = UnlockedAchievementsHolder.Get();
    const AchievementObject* achievement = AchievementCatalog::Find(type);
    if (!holder || !UnlockedAchievementTemplate || !achievement) {
        engine::Log::Error("Tried to show achievement pane but failed.");
        return;
    }
    if (UnlockedAchievement* pane = UnlockedAchievementTemplate(&holder->transform(), *achievement)) pane->Init(achievement->Name);
}

void AchievementPresenter::ShowText(const std::string& text) {
    Player* hero = Player::Instance.Get();
    engine::GameObject* holder = UnlockedAchievementsHolder.Get();
    if (!hero || !holder || !AchievementTextTemplate) return;
    if (AchievementTextFloat* f = AchievementTextTemplate(&holder->transform())) {
        // A copy of the hero's position: the text doesn't follow him if he moves.
        f->Origin = hero->transform().position() + engine::Vec2{0.0f, TEXT_HEIGHT};
        f->Init(text);
    }
}

} // namespace game
