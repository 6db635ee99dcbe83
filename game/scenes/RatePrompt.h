#pragma once
// The game scene's rate-the-game prompt (see RateMessage): five stars over their slots, the
// words for a low and a high rating, and the feedback, rate, later and close buttons.
namespace game {

class RateMessage;

class RatePrompt {
public:
    static RateMessage* Build();
};

} // namespace game
