// The main menu: the title figure it shows, the welcome message of a first launch, the war
// effort offline, the links it opens, and the way back from hero selection.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "game/misc/Helpers.h"
#include "game/misc/Links.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/scenes/MainMenuScene.h"
#include "game/ui/MainMenu.h"
#include "game/ui/TransitionMenu.h"
#include "tests/support/GameHarness.h"

namespace {

using game::MainMenu;
using game::MainMenuScene;
using game::SaveSystem;
using game::TransitionMenu;
using valkyn::test::GameHarness;

class MainMenuTest : public ::testing::Test {
protected:
    MainMenuTest() {
        MainMenuScene::Register();
        auto device = std::make_unique<engine::HeadlessDevice>();
        _device = device.get();
        engine::Device::SetBackend(std::move(device));
    }
    ~MainMenuTest() override { engine::Device::SetBackend(std::make_unique<engine::HeadlessDevice>()); }

    void Open() {
        h.LoadScene(MainMenuScene::NAME);
        h.Step(1);
    }
    void Click(const std::string& name) {
        h.ClickButton(name);
        h.Step(2);
    }

    GameHarness h;
    engine::HeadlessDevice* _device = nullptr;
};

TEST_F(MainMenuTest, TheTitleViewNeverShowsTheLastFigure) {
    const int count = static_cast<int>(std::size(MainMenuScene::TITLE_FIGURES));
    ASSERT_GE(count, 3);
    std::set<int> seen;
    for (uint64_t seed = 1; seed <= 80; ++seed) {
        game::Helpers::SeedRandom(seed);
        Open();
        MainMenu* menu = MainMenu::Instance.Get();
        ASSERT_NE(menu, nullptr);
        const int shown = menu->SelectedIndex();
        ASSERT_GE(shown, 0);
        ASSERT_LT(shown, count - 1) << "seed " << seed;
        seen.insert(shown);
        int active = 0;
        for (int i = 0; i < count; ++i) active += GameHarness::Showing("TitleUnit" + std::to_string(i + 1)) ? 1 : 0;
        EXPECT_EQ(active, 1) << "seed " << seed;
        EXPECT_TRUE(GameHarness::Showing("TitleUnit" + std::to_string(shown + 1)));
        EXPECT_FALSE(GameHarness::Showing("TitleUnit" + std::to_string(count)));
    }
    EXPECT_EQ(static_cast<int>(seen.size()), count - 1) << "every other figure comes up";
}

TEST_F(MainMenuTest, TheWelcomeMessageShowsOnceAndIsRemembered) {
    Open();
    h.RunFor(0.4f);
    EXPECT_TRUE(GameHarness::Showing("WelcomeMessage"));
    const auto onDisk = SaveSystem::ReadFile<game::SettingsSave>(SaveSystem::GetPath<game::SettingsSave>());
    EXPECT_TRUE(onDisk.ShownWelcomeMessage);
    Click("WelcomeMessageBtn");
    h.RunFor(0.4f);
    EXPECT_FALSE(GameHarness::Showing("WelcomeMessage"));
    Open();
    h.RunFor(0.4f);
    EXPECT_FALSE(GameHarness::Showing("WelcomeMessage")) << "the second visit";
}

TEST_F(MainMenuTest, OfflineTheWarEffortStaysHidden) {
    game::BackendHelper::Online = false;
    Open();
    h.RunFor(1.0f);
    EXPECT_FALSE(GameHarness::Showing("WarEffortStats"));
}

TEST_F(MainMenuTest, TheLinkButtonsOpenTheirSettingsAndTheLeaderboardsSayWhyNot) {
    Open();
    Click("WelcomeMessageBtn");
    h.RunFor(0.4f);
    Click("ContactBtn");
    Click("PolicyBtn");
    const game::Links links = game::Links::Current();
    EXPECT_EQ(_device->openedLinks, (std::vector<std::string>{links.Contact, links.Policy}));
    EXPECT_EQ(links.Contact.rfind("mailto:", 0), 0u);
    Click("LeaderboardBtn");
    h.RunFor(0.4f);
    EXPECT_TRUE(GameHarness::Showing("OfflineMessage")) << "no game-services player on the desktop";
}

struct BackCase {
    const char* name;
    bool fromQuest;
    int questMenuOpenings;
};

class MainMenuBack : public MainMenuTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(MainMenuBack, ToMainReopensTheQuestMenuOnlyAfterAQuestRowAndForgetsThePreparedQuest) {
    // Not a first start: the welcome would be the dialog the back key closes first.
    game::SaveSystem::InitSaves();
    game::SaveSystem::CurrentSettingsSave->ShownWelcomeMessage = true;
    Open();
    TransitionMenu* transition = TransitionMenu::Instance.Get();
    ASSERT_NE(transition, nullptr);
    // The quest menu's button (the quest menu itself comes with the quest lists).
    engine::GameObject* quests = engine::GameObject::Create("QuestBtn");
    auto* questBtn = quests->AddComponent<engine::Button>();
    int openings = 0;
    questBtn->onClick.Subscribe([&openings] { ++openings; });
    transition->QuestBtn = questBtn;

    game::PlayerSave prepared = GameHarness::FreshRun(1);
    prepared.Quest.Id = 12;
    MainMenu::PreparedSave = prepared;
    transition->ToSelect(GetParam().fromQuest);
    h.RunFor(0.6f);
    EXPECT_TRUE(transition->SelectScreenActive);
    // The back key takes hero selection back to the title view.
    h.PressKey(engine::Key::Escape);
    h.Step(2);
    EXPECT_FALSE(transition->SelectScreenActive);
    EXPECT_EQ(openings, GetParam().questMenuOpenings);
    EXPECT_FALSE(MainMenu::PreparedSave.has_value());
    EXPECT_FALSE(GameHarness::Showing("QuitPanel")) << "the back key did one thing";
}

INSTANTIATE_TEST_SUITE_P(Cases, MainMenuBack,
                         ::testing::Values(BackCase{"FromAQuestRow", true, 1}, BackCase{"FromThePlayButton", false, 0}),
                         [](const ::testing::TestParamInfo<BackCase>& info) { return std::string(info.param.name); });

TEST_F(MainMenuTest, TheTitleFigureFadesWhileHeroSelectionShowsAndComesBack) {
    Open();
    auto figureAlpha = [] {
        engine::GameObject* unit = MainMenu::Instance->SelectedUnit.Get();
        return unit->GetComponent<engine::Graphic>()->color.a;
    };
    TransitionMenu::Instance->ToSelect(false);
    h.RunFor(0.6f);
    EXPECT_FLOAT_EQ(figureAlpha(), 0.0f);
    TransitionMenu::Instance->ToMain();
    h.RunFor(0.6f);
    EXPECT_FLOAT_EQ(figureAlpha(), 1.0f);
}

TEST_F(MainMenuTest, PlayStartsAnEndlessRunThroughTheCurtain) {
    bool gameLoaded = false;
    engine::SceneManager::Register("GameScene", [&gameLoaded] { gameLoaded = true; });
    Open();
    Click("WelcomeMessageBtn");
    h.RunFor(0.4f);
    Click("PlayBtn");
    h.RunFor(1.0f);
    EXPECT_FALSE(gameLoaded) << "the curtain closes first";
    EXPECT_TRUE(GameHarness::Showing("LoaderFigure"));
    ASSERT_TRUE(h.RunUntil([&gameLoaded] { return gameLoaded; }, 180));
}

} // namespace
