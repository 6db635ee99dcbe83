#pragma once
// Shows how a level ends: the victory, defeat, quest and end-of-run panels with their texts,
// the jingles, the gold counted up coin by coin and the fireworks. It listens to the turn
// controller's outcome events, which are raised once the rules of the moment have run.
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"
#include "game/misc/Session.h"

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
}

namespace game {

struct Quest;

class OutcomePresenter : public engine::Component {
public:
    static constexpr float DEFEAT_PANEL_DELAY = 0.5f;
    static constexpr float DEFEAT_PANEL_FADE = 3.0f;
    // The defeat clip starts playing this long into the panel's fade.
    static constexpr float DEFEAT_CLIP_DELAY = 1.5f;
    static constexpr float GOLD_CHINK_DELAY = 0.5f;
    static constexpr float GOLD_CHINK_INTERVAL = 0.2f;
    static constexpr float FIREWORK_INTERVAL = 0.25f;

    static inline SessionState<engine::Ref<OutcomePresenter>> Instance{"OutcomePresenter::Instance"};

    engine::Ref<engine::GameObject> VictoryMenu;
    engine::Ref<engine::GameObject> DefeatMenu;
    engine::Ref<engine::GameObject> QuestDefeatMenu;
    engine::Ref<engine::GameObject> VictoryQuestMenu;
    // The end-of-run panel; its account fills its texts.
    engine::Ref<engine::GameObject> EndGame;
    engine::Ref<engine::Text> VictoryQuestName;
    engine::Ref<engine::Text> QuestDefeatedName;
    engine::Ref<engine::Text> DefeatStageText;
    engine::Ref<engine::Text> DefeatEnemiesKilledText;
    engine::Ref<engine::Text> DefeatTotalStars;
    engine::Ref<engine::Text> DefeatedTotalTurns;
    engine::Ref<engine::Button> NextQuestBtn;
    engine::Ref<engine::Image> GoldBagImage;
    engine::Ref<engine::Image> QuestGoldBagImage;
    engine::Ref<engine::Image> EndGameGoldBagImage;
    engine::Ref<engine::Text> GoldText;
    engine::Ref<engine::Text> QuestGoldText;
    engine::Ref<engine::Text> EndgameGoldText;
    engine::AudioClipPtr GoldChinkSound;
    engine::AudioClipPtr VictoryJingle;
    engine::AudioClipPtr LesserVictoryJingle;
    std::vector<engine::Ref<engine::GameObject>> Fireworks;

    // Counts the paid gold up on every gold display, a chink and a shake per coin.
    engine::Routine GoldChink(int amount);
    // Sets the fireworks off one after another.
    engine::Routine PlayFireworks();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void OnLevelWon();
    void OnQuestWon(const Quest& quest, bool daily);
    engine::Routine OnRunLost(bool quest);
    void OnRunEnded();

    engine::EventToken _levelWon = 0, _stageWon = 0, _questWon = 0, _runLost = 0, _portal = 0, _runEnded = 0, _gold = 0;
    engine::EventToken _achievementText = 0;
    bool _listening = false;
};

} // namespace game
