/*
 * Turns the game's outcome events into sounds, panels, counted gold and fireworks. Awake
 * subscribes to the events and OnDestroy gives the subscriptions back; in between, a handler plays
 * its sound, fills in texts and activates a panel, leaving anything that takes time to a routine.
 * The widgets are references filled in by OutcomePanels::Build and are checked at each use, so a
 * missing one is skipped. Routines check again after a wait, because the scene may have changed
 * meanwhile.
 */
#include "game/progression/AchievementHelper.h"
#include "game/scenes/OutcomePresenter.h"

#include <algorithm>
#include <string>

#include "engine/GameObject.h"
#include "engine/Tweens.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/board/MapManager.h"
#include "game/misc/Sounds.h"
#include "game/models/Quest.h"
#include "game/online/GifHandler.h"
#include "game/progression/QuestHelper.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"

namespace game {

namespace {
// A missing text is passed over silently, so handlers can write to any panel's texts without
// knowing which were built.
void SetText(const engine::Ref<engine::Text>& text, const std::string& value) {
    if (engine::Text* t = text.Get()) t->text = value;
}
void Show(const engine::Ref<engine::GameObject>& panel) {
    if (engine::GameObject* p = panel.Get()) p->SetActive(true);
}
} // namespace

void OutcomePresenter::Awake() {
    Instance = this;
    _levelWon = GameManager::LevelWonEvent.Subscribe([this](const GameManager::LevelStars& stars) {
        // The stars are passed to the overlay before OnLevelWon opens the panel, so it does not
        // appear with the stars unset.
        if (GameMenu* menu = GameMenu::Instance.Get()) menu->HandleVictoryStats(stars.KillBonus, stars.HitBonus, stars.TurnBonus);
        OnLevelWon();
    });
    // A stage won inside a quest gets only the short jingle: no panel opens, as the quest goes on.
    _stageWon = GameManager::QuestStageWonEvent.Subscribe([this] { Sounds::Play(LesserVictoryJingle); });
    _questWon = GameManager::QuestWonEvent.Subscribe([this](const Quest& quest, bool daily) { OnQuestWon(quest, daily); });
    _runLost = GameManager::RunLostEvent.Subscribe([this](bool quest) { StartRoutine(OnRunLost(quest)); });
    _portal = GameManager::PortalEnteredEvent.Subscribe([this] { Sounds::Play(VictoryJingle); });
    _runEnded = GameManager::RunEndedEvent.Subscribe([this] { OnRunEnded(); });
    _achievementText = AchievementHelper::AchievementTextShown.Subscribe([this](const std::string&, bool unlocked) {
        // Achievement texts are also announced with unlocked false; those bring no fireworks.
        if (unlocked) StartRoutine(PlayFireworks());
    });
    _gold = GameManager::GoldAwardedEvent.Subscribe([this](int amount) { StartRoutine(GoldChink(amount)); });
    _listening = true;
}

void OutcomePresenter::OnDestroy() {
    // Cleared only if it still points here, so a presenter that has already taken over keeps its
    // place.
    if (Instance.Get() == this) Instance = nullptr;
    if (!_listening) return;
    // The events are static and outlive this object, while their handlers captured this. One left
    // subscribed would run on a destroyed presenter, so a new subscription in Awake needs its
    // partner here.
    GameManager::LevelWonEvent.Unsubscribe(_levelWon);
    GameManager::QuestStageWonEvent.Unsubscribe(_stageWon);
    GameManager::QuestWonEvent.Unsubscribe(_questWon);
    GameManager::RunLostEvent.Unsubscribe(_runLost);
    GameManager::PortalEnteredEvent.Unsubscribe(_portal);
    GameManager::RunEndedEvent.Unsubscribe(_runEnded);
    AchievementHelper::AchievementTextShown.Unsubscribe(_achievementText);
    GameManager::GoldAwardedEvent.Unsubscribe(_gold);
    _listening = false;
}

void OutcomePresenter::OnLevelWon() {
    Sounds::Play(LesserVictoryJingle);
    Show(VictoryMenu);
}

void OutcomePresenter::OnQuestWon(const Quest& quest, bool daily) {
    Sounds::Play(VictoryJingle);
    // No newer quest exists yet, or the catalogue holds none after this one: "Next quest" is
    // offered only when it leads somewhere.
    const bool listed = std::any_of(QuestHelper::Quests.begin(), QuestHelper::Quests.end(),
                                    [&quest](const Quest& q) { return q.Id == quest.Id + 1; });
    // The next quest is the one whose Id is exactly one higher: after quest 7 the button works
    // only if the list holds an 8, even if a 9 exists. A daily quest never enables it.
    if (engine::Button* next = NextQuestBtn.Get()) next->interactable = !daily && listed;
    SetText(VictoryQuestName, quest.Name.value_or(""));
    Show(VictoryQuestMenu);
    StartRoutine(PlayFireworks());
}

engine::Routine OutcomePresenter::OnRunLost(bool quest) {
    // The counts are read before the first wait, so the panel shows the run as it stood when the
    // routine began. If the map or the manager is missing, the ordinary panel keeps its earlier
    // texts.
    const MapManager* map = MapManager::Instance.Get();
    const GameManager* gm = GameManager::Instance.Get();
    if (quest) {
        SetText(QuestDefeatedName, map ? map->Quest.Name.value_or("") : "");
    } else if (map && gm) {
        SetText(DefeatStageText, std::to_string(map->Level));
        SetText(DefeatEnemiesKilledText, std::to_string(gm->Counters.Kills));
        SetText(DefeatTotalStars, std::to_string(gm->Counters.TotalStars));
        SetText(DefeatedTotalTurns, std::to_string(gm->Counters.TotalTurns));
    }
    engine::GameObject* panel = (quest ? QuestDefeatMenu : DefeatMenu).Get();
    // Without a panel the routine ends here, so the clip is not started either.
    if (!panel) co_return;
    engine::Ref<engine::CanvasGroup> group = panel->GetComponent<engine::CanvasGroup>();
    // Made transparent before activation, otherwise the panel would flash at full strength during
    // the delay ahead of its fade.
    if (group) group->alpha = 0.0f;
    panel->SetActive(true);
    co_await engine::Wait{DEFEAT_PANEL_DELAY};
    if (engine::CanvasGroup* g = group.Get()) engine::Tweens::DOFade(*g, 1.0f, DEFEAT_PANEL_FADE);
    // The fade is started but not awaited, so this delay counts from the fade's beginning, not
    // from its end.
    co_await engine::Wait{DEFEAT_CLIP_DELAY};
    if (GifHandler* gif = GifHandler::Instance.Get()) gif->PlayDefeatClip();
}

void OutcomePresenter::OnRunEnded() {
    Show(EndGame);
    StartRoutine(PlayFireworks());
}

// Counts the gold up one coin at a time. An amount of 3 writes "+  1", "+  2" and "+  3", each
// after one interval with a chink, so the time grows with the amount. Zero or less waits out the
// first delay and writes nothing.
engine::Routine OutcomePresenter::GoldChink(int amount) {
    co_await engine::Wait{GOLD_CHINK_DELAY};
    for (int i = 1; i <= amount; ++i) {
        co_await engine::Wait{GOLD_CHINK_INTERVAL};
        Sounds::Play(GoldChinkSound);
        const std::string text = "+  " + std::to_string(i);
        // All three displays get the number, which saves asking which panel is open; the hidden
        // ones change unseen.
        for (const auto* gold : {&GoldText, &QuestGoldText, &EndgameGoldText}) SetText(*gold, text);
        for (const auto* bag : {&GoldBagImage, &QuestGoldBagImage, &EndGameGoldBagImage})
            if (auto* rect = bag->Get() ? (*bag)->gameObject()->GetComponent<engine::RectTransform>() : nullptr) {
                // The tween's callbacks run after this step, so they hold a Ref and test it: the
                // bag may be gone before the shake ends.
                engine::Ref<engine::RectTransform> target = rect;
                engine::Tweens::Shake([target] { return target ? target->anchoredPosition : engine::Vec2{}; },
                                      [target](engine::Vec2 v) {
                                          if (target) target->anchoredPosition = v;
                                      },
                                      0.1f, 5.0f, 10, 90.0f, true)
                    .SetTarget(rect);
            }
    }
}

engine::Routine OutcomePresenter::PlayFireworks() {
    // The routine walks its own copy, as a change to the member list during a wait would
    // invalidate the loop's iterators. The bursts are lit one interval apart and are not switched
    // off here.
    const std::vector<engine::Ref<engine::GameObject>> fireworks = Fireworks;
    for (const auto& ref : fireworks) {
        if (engine::GameObject* firework = ref.Get()) firework->SetActive(true);
        co_await engine::Wait{FIREWORK_INTERVAL};
    }
}

} // namespace game
