#pragma once
// The achievements' pieces of a scene: the tracker with the unlocked panes and floating texts
// (in the game scene and the main menu), and the main menu's achievements window and
// leaderboards view.
namespace engine {
class Transform;
}

namespace game {

class AchievementsWindow;
class LeaderboardsView;

namespace AchievementViews {

// The tracker and its presenter, with the panes' holder at the top of the canvas.
void BuildTracker(engine::Transform* canvas);

} // namespace AchievementViews
} // namespace game
