#pragma once
// The achievements' pieces of a scene: the tracker with the unlocked panes and floating texts
// (in the game scene and the main menu), and the main menu's achievements window and
// leaderboards view.
namespace engine {
class CanvasGroup;
class Transform;
}

namespace game {

class Achievements;

namespace AchievementViews {

// The tracker and its presenter, with the panes' holder at the top of the canvas.
void BuildTracker(engine::Transform* canvas);
// The achievements window with its leaderboards view, hidden until the Leaders button opens it;
// offlineMessage shows instead of the boards without a connection.
Achievements* BuildWindows(engine::Transform* canvas, engine::CanvasGroup* offlineMessage);

} // namespace AchievementViews
} // namespace game
