#pragma once
// What the player sees of an achievement as it happens: the floating text over the hero
// ("Leap Mastery 3/25", "Fiery Cleanse Complete!") and the unlocked pane that slides in, bursts
// and fades by itself. Neither takes a tap, so play goes on under them.
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "game/models/Enums.h"
#include "game/progression/Achievements.h"

namespace engine {
class CanvasGroup;
class GameObject;
class RectTransform;
class Text;
class Transform;
} // namespace engine

namespace game {

// The pane of one unlocked achievement.
class UnlockedAchievement : public engine::Component {
public:
    static constexpr float SHOWN = 3.0f;
    static constexpr float FADE = 0.5f;

    engine::Ref<engine::Text> Name;
    engine::Ref<engine::CanvasGroup> Group;
    // Where the burst is set off.
    engine::Ref<engine::RectTransform> Socket;

    void Init(const std::string& name);
    // The burst: the pooled "AdUnlocked" effect at the socket, half size.
    void SpawnExplosion();
    void SetFadeOut();

private:
    engine::Routine Play();
    bool _fadingOut = false;
};

// The text that rises over the hero.
class AchievementTextFloat : public engine::Component {
public:
    static constexpr float RISE = 2.0f;
    static constexpr float RISE_TIME = 6.0f;
    static constexpr float FADE_IN = 2.0f;
    static constexpr float FADE_OUT = 3.9f;

    engine::Ref<engine::Text> Text;
    engine::Ref<engine::CanvasGroup> Group;
    // The world point it starts from.
    engine::Vec2 Origin;

    void Init(const std::string& text);

protected:
    void Update() override;

private:
    float _age = 0.0f;
};

// Listens to the achievement tracker and makes the panes and texts from its templates.
class AchievementPresenter : public engine::Component {
public:
    // The hero's floating text is raised so far above his feet.
    static constexpr float TEXT_HEIGHT = 1.789f;

    engine::Ref<engine::GameObject> UnlockedAchievementsHolder;
    // Make one pane (with the achievement's icon) or one floating text under the holder.
    std::function<UnlockedAchievement*(engine::Transform* holder, const AchievementObject& achievement)> UnlockedAchievementTemplate;
    std::function<AchievementTextFloat*(engine::Transform* holder)> AchievementTextTemplate;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void ShowPane(AchievementType type);
    void ShowText(const std::string& text);

    engine::EventToken _paneToken = 0;
    engine::EventToken _textToken = 0;
};

} // namespace game
