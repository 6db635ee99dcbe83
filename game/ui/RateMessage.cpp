/*
 * Watches for won levels, asks for a rating when the level and the rating rule fit, and runs the
 * panel until the player leaves it. A win passes through OnLevelWon to Show, which resets the
 * panel; AddStars then swaps the hint for the text and button that fit the choice. The exits end
 * in Hide, and those that settle the matter switch further requests off first.
 */
#include "game/ui/RateMessage.h"

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/TweenManager.h"
#include "engine/Tweens.h"
#include "engine/device/Device.h"
#include "engine/ui/CanvasGroup.h"
#include "game/board/MapManager.h"
#include "game/misc/Helpers.h"
#include "game/misc/Links.h"
#include "game/misc/RatingRequests.h"
#include "game/misc/Sounds.h"
#include "game/turn/GameManager.h"
#include "game/ui/ToggleBoolAnimator.h"

namespace game {

namespace {
void SetShown(const engine::Ref<engine::GameObject>& obj, bool shown) {
    if (engine::GameObject* o = obj.Get()) o->SetActive(shown);
}
} // namespace

void RateMessage::Awake() {
    _levelWonToken = GameManager::LevelWonEvent.Subscribe([this](const GameManager::LevelStars&) { OnLevelWon(); });
}

void RateMessage::OnDestroy() { GameManager::LevelWonEvent.Unsubscribe(_levelWonToken); }

void RateMessage::OnLevelWon() {
    // With RATE_AFTER_LEVEL at 9, the prompt follows when Level reads 10 here, as 10 - 1 = 9.
    const MapManager* map = MapManager::Instance.Get();
    // The level number has already moved on to the next level.
    if (!map || map->IsQuest() || map->IsTutorial() || map->Level - 1 != RATE_AFTER_LEVEL) return;
    if (RatingRequests::AllowedNow()) Show();
}

bool RateMessage::Showing() const {
    // An active menu that is not interactable counts as not showing.
    const engine::CanvasGroup* menu = RateMenu.Get();
    return menu && menu->gameObject()->activeSelf() && menu->interactable;
}

void RateMessage::Show() {
    // Counted when shown, not when answered, so a prompt put off with Later has used up a request
    // too.
    RatingRequests::CountRequestNow();
    // Zero means no choice yet; StarsChosen returns it until AddStars runs.
    _stars = 0;
    SetShown(Arrow, true);
    SetShown(BadText, false);
    SetShown(GoodText, false);
    SetShown(FeedbackBtn, false);
    SetShown(RateBtn, false);
    for (const auto& star : Stars)
        if (engine::CanvasGroup* s = star.Get()) s->alpha = 0.0f;
    // AddStars turns this animator off, so a second showing has to turn it on again.
    if (engine::Animator* beckon = StarAnimator.Get()) beckon->SetEnabled(true);
    ToggleBoolAnimator::FadePanel(RateMenu.Get(), true, ToggleBoolAnimator::PANEL_FADE);
}

void RateMessage::AddStars(int amount) {
    _stars = amount;
    SetShown(Arrow, false);
    if (engine::Animator* beckon = StarAnimator.Get()) {
        beckon->SetEnabled(false);
        // The row rests where the beckoning left it otherwise.
        beckon->transform().SetLocalScale({1.0f, 1.0f});
    }
    // An amount of 3 fades in the stars at indexes 0 to 2 and fades out those at 3 and 4, so a
    // lower second choice also takes stars back.
    for (int i = 0; i < static_cast<int>(Stars.size()); ++i) {
        engine::CanvasGroup* star = Stars[static_cast<size_t>(i)].Get();
        if (!star) continue;
        // A fade still running from an earlier choice would fight the new one over the same alpha.
        if (engine::TweenManager::Exists()) engine::TweenManager::Current().Kill(star);
        engine::Tweens::DOFade(*star, i < amount ? 1.0f : 0.0f, STAR_FADE).SetUpdate(true);
    }
    // Two stars give the feedback pair, three the store pair; the four calls below keep exactly
    // one pair on.
    const bool good = amount >= GOOD_RATING;
    SetShown(BadText, !good);
    SetShown(FeedbackBtn, !good);
    SetShown(GoodText, good);
    SetShown(RateBtn, good);
    Sounds::Play(StarSound);
    Helpers::Vibrate();
}

void RateMessage::Feedback() {
    engine::Device::OpenLink(Links::Current().Contact);
    RatingRequests::SwitchOff();
    Hide();
}

void RateMessage::Rate() {
    // On the desktop there is no store app: the store's web page for the game.
    engine::Device::OpenLink(Links::Current().Store);
    RatingRequests::SwitchOff();
    Hide();
}

void RateMessage::Later() { Hide(); }

void RateMessage::Close() {
    RatingRequests::SwitchOff();
    Hide();
}

void RateMessage::Hide() { ToggleBoolAnimator::FadePanel(RateMenu.Get(), false, ToggleBoolAnimator::PANEL_FADE); }

} // namespace game
