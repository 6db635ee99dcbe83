#pragma once
// The rate-the-game prompt of the game scene, shown after level 9 of an endless run is won when
// the rating rule allows a request (RatingRequests). The player picks one to five stars: fewer
// than three offer to write to us, three or more the store's page; "later" only hides it, while
// feedback, rating or closing it end the requests for good.
#include <array>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/audio/AudioClip.h"

namespace engine {
class Animator;
class CanvasGroup;
class GameObject;
} // namespace engine

namespace game {

class RateMessage : public engine::Component {
public:
    // The prompt follows a win of this level of an endless run.
    static constexpr int RATE_AFTER_LEVEL = 9;
    static constexpr float STAR_FADE = 0.3f;
    // Fewer stars than this offer feedback; this many or more, the store.
    static constexpr int GOOD_RATING = 3;

    engine::Ref<engine::CanvasGroup> RateMenu;
    engine::Ref<engine::GameObject> BadText;
    engine::Ref<engine::GameObject> GoodText;
    engine::Ref<engine::GameObject> FeedbackBtn;
    engine::Ref<engine::GameObject> RateBtn;
    // The hint pointing at the stars until one is chosen.
    engine::Ref<engine::GameObject> Arrow;
    // Star1 to Star5: the lit stars over their empty slots.
    std::array<engine::Ref<engine::CanvasGroup>, 5> Stars;
    // Makes the stars beckon until one is chosen.
    engine::Ref<engine::Animator> StarAnimator;
    engine::AudioClipPtr StarSound;

    // Counts the request and shows the prompt.
    void Show();
    void AddStars(int amount);
    void Feedback();
    void Rate();
    void Later();
    void Close();

    int StarsChosen() const { return _stars; }
    bool Showing() const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Hide();
    void OnLevelWon();

    int _stars = 0;
    engine::EventToken _levelWonToken = 0;
};

} // namespace game
