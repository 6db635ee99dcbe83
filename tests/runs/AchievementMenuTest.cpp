// The main menu checks the distinct quests completed as it opens: 99 earn the Relic Hunter, and
// its pane shows over the menu without holding a button; opening again shows nothing twice.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "game/models/SaveSystem.h"
#include "game/progression/AchievementHelper.h"
#include "game/scenes/MainMenuScene.h"
#include "tests/support/GameHarness.h"

namespace {

using game::AchievementHelper;
using game::AchievementType;
using valkyn::test::GameHarness;

bool Achieved(AchievementType t) {
    const game::AchievementSave* e = AchievementHelper::Entry(t);
    return e && e->Achieved;
}

int PanesShown(GameHarness& h) {
    int panes = 0;
    const uint64_t token = AchievementHelper::UnlockedPaneRequested.Subscribe([&panes](AchievementType) { ++panes; });
    h.LoadScene(game::MainMenuScene::NAME);
    h.Step(2);
    AchievementHelper::UnlockedPaneRequested.Unsubscribe(token);
    return panes;
}

TEST(AchievementMenu, NinetyNineDistinctQuestsEarnTheRelicHunterOnce) {
    GameHarness h;
    game::MainMenuScene::Register();
    game::SaveSystem::InitSaves();
    std::vector<int32_t> quests(99);
    std::iota(quests.begin(), quests.end(), 1);
    game::SaveSystem::CurrentGeneralSave->CompletedQuests = quests;
    game::SaveSystem::CurrentSettingsSave->ShownWelcomeMessage = true;
    EXPECT_EQ(PanesShown(h), 1);
    EXPECT_TRUE(Achieved(AchievementType::RelicHunter));
    EXPECT_FALSE(Achieved(AchievementType::TheLoremaster));
    engine::GameObject* name = engine::GameObject::Find("PaneName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetComponent<engine::Text>()->text, "Relic Hunter");
    // The panes' holder covers the screen and still lets the menu's buttons take the press.
    h.ClickButton("AccountBtn");
    h.Step(2);
    EXPECT_TRUE(GameHarness::Showing("LoginPanel"));
    EXPECT_EQ(PanesShown(h), 0);
}

} // namespace
