// The achievements window from the Leaders button: it grows in, lists every achievement a page
// at a time in type order with its progress, date and reward, opens a reward's bubble on a tap,
// and closes; all without a connection.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/models/SaveSystem.h"
#include "game/progression/AchievementHelper.h"
#include "game/progression/Skills.h"
#include "game/scenes/MainMenuScene.h"
#include "game/ui/AchievementsWindow.h"
#include "game/ui/MainMenu.h"
#include "tests/support/GameHarness.h"

namespace {

using game::AchievementHelper;
using game::AchievementType;
using valkyn::test::GameHarness;

// A missing object or one without a Text gives an empty string, so the caller's comparison fails
// instead of the test crashing.
std::string TextOf(engine::GameObject* o) {
    const engine::Text* t = o ? o->GetComponent<engine::Text>() : nullptr;
    return t ? t->text : "";
}

// The rows the window shows now: name → progress.
std::map<std::string, std::string> Rows() {
    std::map<std::string, std::string> rows;
    engine::GameObject* holder = engine::GameObject::Find("AchievementRows");
    if (!holder) return rows;
    for (engine::Transform* child : holder->transform().children()) {
        // Rows of the page just left can still be children while their destruction is pending;
        // counting them would mix two pages.
        if (child->gameObject()->IsDestroyPending()) continue;
        auto* row = child->gameObject()->GetComponent<game::AchievementDisplay>();
        if (!row) continue;
        rows[row->Name->text] = row->Progress->text;
    }
    return rows;
}

// Covers three states side by side: LeapMastery in progress, God's Work earned and Lay On Hands
// untouched.
TEST(AchievementWindow, ListsEveryAchievementByPageWithProgressDateAndReward) {
    GameHarness h;
    game::MainMenuScene::Register();
    game::SaveSystem::InitSaves();
    game::SaveSystem::CurrentSettingsSave->ShownWelcomeMessage = true;
    // Both changes are made before the scene loads, so the window finds them in the saves when it
    // opens.
    AchievementHelper::ProgressAchievement(AchievementHelper::Pair(AchievementType::LeapMastery), 3);
    AchievementHelper::UnlockAchievement(AchievementHelper::Pair(AchievementType::GodsWork));
    h.LoadScene(game::MainMenuScene::NAME);
    h.Step(2);
    h.ClickButton("LeaderboardBtn");
    h.RunFor(0.3f);
    ASSERT_TRUE(GameHarness::Showing("AchievementsWindow"));
    game::Achievements* window = game::MainMenu::Instance->AchievementsWindow.Get();
    ASSERT_TRUE(window && window->Ready()) << "offline the synchronisation answers at once";
    EXPECT_FALSE(GameHarness::Showing("AchievementsLoading"));

    std::set<std::string> seen;
    auto rows = Rows();
    // Checked before the lookups below, because operator[] on a map adds an entry for a name it
    // doesn't hold. Eight rows a page spread the 23 achievements as 8, 8 and 7, hence three pages.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows["Leap Mastery"], "3/25");
    EXPECT_EQ(rows["Lay On Hands"], "");
    // Finding the text at position 0 means it starts with it. Only the first digits of the year
    // are compared, so the test doesn't depend on the day it runs.
    EXPECT_EQ(rows["God's Work"].rfind("Earned 20", 0), 0u) << rows["God's Work"];
    for (const auto& [name, progress] : rows) seen.insert(name);
    EXPECT_EQ(TextOf(engine::GameObject::Find("AchievementsPage")), "1 / 3");

    // Leap Mastery's reward opens its bubble.
    engine::GameObject* holder = engine::GameObject::Find("AchievementRows");
    // Walks the children directly because the star, the reward text and the button are needed,
    // while Rows gives only names and progress.
    for (engine::Transform* child : holder->transform().children())
        if (auto* row = child->gameObject()->GetComponent<game::AchievementDisplay>(); row && row->Name->text == "God's Work") {
            EXPECT_TRUE(row->Star->gameObject()->activeSelf()) << "earned: starred";
            EXPECT_EQ(row->RewardText->text, "");
        } else if (row && row->Name->text == "Leap Mastery") {
            EXPECT_FALSE(row->Star->gameObject()->activeSelf());
            EXPECT_EQ(row->RewardText->text, "Reward: Thunderclap");
            // The row object itself is the button, so the tap goes to it by its object name.
            h.ClickButton(child->gameObject()->name);
        }
    h.RunFor(0.4f);
    EXPECT_TRUE(GameHarness::Showing("RewardBubble"));
    EXPECT_EQ(TextOf(engine::GameObject::Find("RewardName")), game::SkillCatalog::Find(game::SkillType::Thunderclap)->Name);
    h.ClickButton("RewardBubbleOkBtn");
    h.RunFor(0.4f);
    EXPECT_FALSE(GameHarness::Showing("RewardBubble"));

    for (int page = 2; page <= 3; ++page) {
        h.ClickButton("AchievementsNextBtn");
        // The steps let the new page's rows replace the old ones before they are read.
        h.Step(2);
        EXPECT_EQ(TextOf(engine::GameObject::Find("AchievementsPage")), std::to_string(page) + " / 3");
        for (const auto& [name, progress] : Rows()) seen.insert(name);
    }
    // The names are collected in a set across the pages, so 23 different ones mean that no
    // achievement was left out.
    EXPECT_EQ(seen.size(), 23u) << "every achievement once";
    h.ClickButton("AchievementsCloseBtn");
    // Closing takes time as opening does, so the window is checked only after it has had time to
    // finish.
    h.RunFor(0.4f);
    EXPECT_FALSE(GameHarness::Showing("AchievementsWindow"));
}

} // namespace
