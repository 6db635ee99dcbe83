#pragma once
// The main menu's views of the achievements and the leaderboards, opened by the Leaders button:
// the achievements window (every achievement with its icon, progress, date and reward, a page
// at a time) and the leaderboards view (each of the four boards: the top entries, the player's
// rank and score, and the scores around him).
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "game/models/AchievementSave.h"
#include "game/progression/Achievements.h"

namespace engine {
class CanvasGroup;
class GameObject;
class Image;
class Text;
} // namespace engine

namespace game {

class UnlockSkillSpeechBubble;
struct LeaderboardEntry;
struct PlayerScore;

// One row of the window.
class AchievementDisplay : public engine::Component {
public:
    AchievementObject Achievement;
    engine::Ref<engine::Text> Name;
    engine::Ref<engine::Text> Description;
    engine::Ref<engine::Text> RewardText;
    engine::Ref<engine::Text> Progress;
    engine::Ref<engine::Image> Icon;
    engine::Ref<engine::Image> Star;
    engine::Ref<UnlockSkillSpeechBubble> Bubble;

    void Init();
    // Opens the reward's bubble, when the achievement grants a skill.
    void ClickAchievement();

    // "Leap Mastery" for its reward; empty for none.
    static std::string RewardTextFor(SkillType unlocks);
    // "3/25", or "Earned 2027-01-03" once achieved (without a date: "Earned").
    static std::string ProgressTextFor(const AchievementObject& a, const AchievementSave* entry);
};

class Achievements : public engine::Component {
public:
    static constexpr float GROW = 0.2f;
    static constexpr int ROWS_PER_PAGE = 8;

    engine::Ref<engine::GameObject> Loading;
    engine::Ref<engine::Text> PageText;
    // Makes a row of the page for the achievement, with its icon (the holder's children are
    // replaced page by page).
    std::function<AchievementDisplay*(int slot, const AchievementObject& achievement)> RowTemplate;
    engine::Ref<engine::GameObject> RowHolder;

    void Show();
    void DisableWindow();
    void NextPage();
    void PreviousPage();
    int Page() const { return _page; }
    int Pages() const;
    // Whether the first synchronisation has answered and the rows stand.
    bool Ready() const { return _ready; }

private:
    void Fill();

    bool _started = false;
    bool _ready = false;
    int _page = 0;
};

class LeaderboardsView : public engine::Component {
public:
    static constexpr int TOP = 10;
    static constexpr int AROUND = 2;

    engine::Ref<engine::Text> BoardName;
    engine::Ref<engine::Text> TopText;
    engine::Ref<engine::Text> PlayerText;
    engine::Ref<engine::Text> AroundText;
    // Shown instead of the view without a connection.
    engine::Ref<engine::CanvasGroup> OfflineMessage;

    void Show();
    void Hide();
    void ShowBoard(int index);
    int Board() const { return _board; }
    // The texts of one board's answers.
    static std::string TopLines(const std::vector<LeaderboardEntry>& entries);
    static std::string PlayerLine(const PlayerScore& score);

private:
    int _board = 0;
    // Answers of a board no longer shown are dropped.
    int _asked = 0;
};

} // namespace game
