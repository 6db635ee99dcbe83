// The main menu: the title figure it shows, the welcome message of a first launch, the war
// effort offline, the links it opens, and the way back from hero selection.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/SceneManager.h"
#include "engine/device/Device.h"
#include "engine/render/Viewport.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "game/misc/Helpers.h"
#include "game/misc/Links.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/scenes/MainMenuScene.h"
#include "game/ui/CharacterSelect.h"
#include "game/ui/MainMenu.h"
#include "game/ui/TransitionMenu.h"
#include "tests/support/GameHarness.h"

namespace {

using game::MainMenu;
using game::MainMenuScene;
using game::SaveSystem;
using game::TransitionMenu;
using valkyn::test::GameHarness;

// Every menu test runs on this fixture: it registers the scene, puts in a device whose opened
// links can be read back, and opens the menu on demand. Records and seeds that the menu should see
// are set before Open.
class MainMenuTest : public ::testing::Test {
protected:
    // The harness is a member, so it is fully built before this body runs, and the device set here
    // replaces whichever one was in use.
    MainMenuTest() {
        MainMenuScene::Register();
        auto device = std::make_unique<engine::HeadlessDevice>();
        // The plain pointer is taken before the device is moved away; afterwards the local
        // unique_ptr is empty.
        _device = device.get();
        engine::Device::SetBackend(std::move(device));
    }
    // A fresh device takes over while the harness is still alive, since members are destroyed
    // after this body. From here on _device must not be used.
    ~MainMenuTest() override { engine::Device::SetBackend(std::make_unique<engine::HeadlessDevice>()); }

    // Can be called several times in one test, and each call loads the scene again as a new visit
    // to the menu. The extra frame lets the new scene run once.
    void Open() {
        h.LoadScene(MainMenuScene::NAME);
        h.Step(1);
    }
    // Two frames follow every click, so its effects are in place before the next check; fades need
    // a longer RunFor.
    void Click(const std::string& name) {
        h.ClickButton(name);
        h.Step(2);
    }

    GameHarness h;
    // Not owned: the engine's device slot holds the object.
    engine::HeadlessDevice* _device = nullptr;
};

TEST_F(MainMenuTest, TheTitleViewNeverShowsTheLastFigure) {
    const int count = static_cast<int>(std::size(MainMenuScene::TITLE_FIGURES));
    // With the last figure left out, three or more leave at least two to choose from, so the draw
    // is a real choice.
    ASSERT_GE(count, 3);
    std::set<int> seen;
    for (uint64_t seed = 1; seed <= 80; ++seed) {
        // The seed is set before the scene loads because the figure is drawn while the menu opens.
        // Fixed seeds make the 80 results the same on every run.
        game::Helpers::SeedRandom(seed);
        Open();
        MainMenu* menu = MainMenu::Instance.Get();
        ASSERT_NE(menu, nullptr);
        const int shown = menu->SelectedIndex();
        ASSERT_GE(shown, 0);
        // Indexes start at zero, so count - 1 is the last figure, the one that must not be chosen.
        ASSERT_LT(shown, count - 1) << "seed " << seed;
        seen.insert(shown);
        int active = 0;
        // Object names start at one: index 0 is TitleUnit1, and the last figure is TitleUnit
        // followed by the full count. Hidden figures add nothing, so the sum is the number on
        // show.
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
    // Read straight from the file while the message is still open: it counts as seen once shown,
    // so closing the app without pressing the button does not bring it back.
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
    // Set before the scene loads, so the menu is offline from its first frame.
    game::BackendHelper::Online = false;
    Open();
    // A full second is run so that numbers fading in late would be noticed too.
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
    // The device records the links in the order they were opened, so each button must open its own
    // link, once.
    EXPECT_EQ(_device->openedLinks, (std::vector<std::string>{links.Contact, links.Policy}));
    EXPECT_EQ(links.Contact.rfind("mailto:", 0), 0u);
    // The Leaders button opens the achievements window; offline, its boards say why not.
    Click("LeaderboardBtn");
    h.RunFor(0.4f);
    EXPECT_TRUE(GameHarness::Showing("AchievementsWindow"));
    Click("AchievementsLeaderboardsBtn");
    h.RunFor(0.4f);
    // The message takes the place of the boards: both checks together show that no empty board
    // opens behind it.
    EXPECT_TRUE(GameHarness::Showing("OfflineMessage")) << "no connection to the server";
    EXPECT_FALSE(GameHarness::Showing("LeaderboardsView"));
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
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
    // Going back reaches the quest menu through this button's click event, so counting the events
    // counts the openings.
    questBtn->onClick.Subscribe([&openings] { ++openings; });
    transition->QuestBtn = questBtn;

    game::PlayerSave prepared = GameHarness::FreshRun(1);
    prepared.Quest.Id = 12;
    // A run is prepared in both cases, even when selection was opened by the Play button, to show
    // that going back clears it either way.
    MainMenu::PreparedSave = prepared;
    transition->ToSelect(GetParam().fromQuest);
    h.RunFor(0.6f);
    EXPECT_TRUE(transition->SelectScreenActive);
    // The back key takes hero selection back to the title view.
    h.PressKey(engine::Key::Escape);
    h.Step(2);
    EXPECT_FALSE(transition->SelectScreenActive);
    EXPECT_EQ(openings, GetParam().questMenuOpenings);
    // A prepared run left behind would be started in place of a new one the next time a hero is
    // chosen.
    EXPECT_FALSE(MainMenu::PreparedSave.has_value());
    EXPECT_FALSE(GameHarness::Showing("QuitPanel")) << "the back key did one thing";
}

// A quest row's prepared run: hero selection starts it instead of a new run, with the class chosen.
TEST_F(MainMenuTest, AQuestPreparedByTheMenuIsStartedByTheChosenClass) {
    bool gameLoaded = false;
    engine::SceneManager::Register("GameScene", [&gameLoaded] { gameLoaded = true; });
    SaveSystem::InitSaves();
    // The class is added to the general save before the menu opens, so that hero selection can
    // offer it.
    SaveSystem::CurrentGeneralSave->Characters = std::vector<std::string>{"Spartan"};
    Open();
    Click("WelcomeMessageBtn");
    h.RunFor(0.4f);
    game::PlayerSave prepared = GameHarness::FreshRun(1);
    prepared.Quest.Id = 12;
    MainMenu::PreparedSave = prepared;
    TransitionMenu::Instance.Get()->ToSelect(true);
    h.RunFor(0.6f);
    ASSERT_TRUE(game::CharacterSelect::Instance.Get()->ScreenOpen());
    // One step from the class shown first reaches the Spartan, which the check confirms before
    // anything is selected.
    Click("NextBtn");
    ASSERT_EQ(game::CharacterSelect::Instance.Get()->Character().GearSet, game::GearSet::Spartan);
    Click("SelectBtn");
    Click("SelectBtn");
    ASSERT_TRUE(h.RunUntil([&gameLoaded] { return gameLoaded; }, 300));
    // The prepared run is used up by the start: it has moved into CurrentPlayerSave, where its
    // quest id shows it is the same run.
    EXPECT_FALSE(MainMenu::PreparedSave.has_value());
    ASSERT_TRUE(SaveSystem::CurrentPlayerSave.has_value());
    EXPECT_EQ(SaveSystem::CurrentPlayerSave->Quest.Id, 12);
    // The class is read back from disk, so the choice is known to be saved and not just held in
    // memory.
    EXPECT_EQ(SaveSystem::Load<game::SettingsSave>()->GearSet, game::GearSet::Spartan);
}

INSTANTIATE_TEST_SUITE_P(Cases, MainMenuBack,
                         ::testing::Values(BackCase{"FromAQuestRow", true, 1}, BackCase{"FromThePlayButton", false, 0}),
                         [](const ::testing::TestParamInfo<BackCase>& info) { return std::string(info.param.name); });

TEST_F(MainMenuTest, TheTitleFigureFadesWhileHeroSelectionShowsAndComesBack) {
    Open();
    // The unit is looked up on every call. The fade works on the graphic's color, so alpha is read
    // there and not from whether the object is active.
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

TEST_F(MainMenuTest, PlayOpensHeroSelectionWhoseChoiceStartsAnEndlessRunThroughTheCurtain) {
    bool gameLoaded = false;
    engine::SceneManager::Register("GameScene", [&gameLoaded] { gameLoaded = true; });
    SaveSystem::InitSaves();
    // A run left over is not played instead of the new one.
    ASSERT_TRUE(SaveSystem::Save(GameHarness::FreshRun(7)));
    Open();
    Click("WelcomeMessageBtn");
    h.RunFor(0.4f);
    Click("PlayBtn");
    h.RunFor(1.0f);
    EXPECT_FALSE(gameLoaded) << "hero selection comes first";
    ASSERT_TRUE(TransitionMenu::Instance.Get()->SelectScreenActive);
    ASSERT_TRUE(game::CharacterSelect::Instance.Get()->ScreenOpen());
    // Nothing was pressed to change the class, so the one offered first is taken, which the last
    // check expects to be the Valkyn.
    Click("SelectBtn");
    h.RunFor(1.0f);
    EXPECT_FALSE(gameLoaded) << "the curtain closes first";
    EXPECT_TRUE(GameHarness::Showing("LoaderFigure"));
    ASSERT_TRUE(h.RunUntil([&gameLoaded] { return gameLoaded; }, 180));
    // The scene that loads here is only a flag and writes no save, so an empty result means that
    // the old run was deleted.
    EXPECT_FALSE(SaveSystem::Load<game::PlayerSave>().has_value());
    EXPECT_EQ(SaveSystem::CurrentSettingsSave->GearSet, game::GearSet::Valkyn);
}

} // namespace

namespace {

struct MenuShape {
    const char* name;
    int width, height;
};

class MainMenuLayout : public MainMenuTest, public ::testing::WithParamInterface<MenuShape> {
protected:
    // The base class is built first, so the size kept here is the one in force after the harness
    // was set up. The new size is in place before any test opens the menu.
    MainMenuLayout() {
        _saved = {engine::Screen::width, engine::Screen::height};
        // A desktop window draws the game in the part of it the viewport keeps.
        const engine::Viewport vp = engine::Viewport::Fit(GetParam().width, GetParam().height);
        engine::Screen::width = vp.width;
        engine::Screen::height = vp.height;
    }
    // The screen size is static and shared by all tests, so it is put back for the next one.
    ~MainMenuLayout() override {
        engine::Screen::width = _saved.first;
        engine::Screen::height = _saved.second;
    }

private:
    std::pair<int, int> _saved;
};

// The comparisons are strict, so rectangles that only share an edge do not overlap: one from 0 to
// 100 and another starting at 100 are apart.
bool Overlaps(const engine::Rect& a, const engine::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string Describe(const engine::Rect& r) {
    return "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height) + "]";
}

// The title, the war effort's numbers, the Play button and the row of round buttons each keep
// their own place on every shape of window, and all of them stay on the screen.
TEST_P(MainMenuLayout, PlayNeverCoversTheWarEffortAndEverythingStaysOnTheScreen) {
    SaveSystem::InitSaves();
    SaveSystem::CurrentSettingsSave->ShownWelcomeMessage = true;
    Open();
    // The war effort as the backend shows it.
    engine::CanvasGroup* war = MainMenu::Instance.Get()->WarEffortStats.Get();
    ASSERT_NE(war, nullptr);
    // Offline the numbers stay hidden, so they are switched on and made opaque by hand to have
    // their place in the layout measured.
    war->gameObject()->SetActive(true);
    war->alpha = 1.0f;
    h.RunFor(1.0f);
    const engine::Rect screen{0.0f, 0.0f, static_cast<float>(engine::Screen::width), static_cast<float>(engine::Screen::height)};
    const char* names[] = {"GameTitle",        "WarEffortTitle", "GlobalKillsCaption", "YourKillsCaption", "GlobalKillsText",
                           "YourKillsText",    "PlayBtn",        "LeaderboardBtn",     "AccountBtn",       "QuitBtn"};
    std::vector<std::pair<std::string, engine::Rect>> rects;
    for (const char* name : names) {
        engine::GameObject* obj = engine::GameObject::Find(name);
        ASSERT_NE(obj, nullptr) << name;
        const engine::Rect r = obj->GetComponent<engine::RectTransform>()->ScreenRect();
        // Half a unit is allowed on each side, so rounding in the layout does not count as leaving
        // the screen.
        EXPECT_GE(r.x, -0.5f) << name << " " << Describe(r);
        EXPECT_GE(r.y, -0.5f) << name << " " << Describe(r);
        EXPECT_LE(r.x + r.width, screen.width + 0.5f) << name << " " << Describe(r);
        EXPECT_LE(r.y + r.height, screen.height + 0.5f) << name << " " << Describe(r);
        rects.emplace_back(name, r);
    }
    engine::GameObject* figure = MainMenu::Instance.Get()->SelectedUnit.Get();
    ASSERT_NE(figure, nullptr);
    // Added after the loop, so the figure is not held to the screen's edges, but it must still
    // keep clear of everything else.
    rects.emplace_back("the title figure", figure->GetComponent<engine::RectTransform>()->ScreenRect());
    // Within a group the pieces are laid out together; between groups nothing may touch.
    const std::vector<std::set<std::string>> groups{
        {"WarEffortTitle", "GlobalKillsCaption", "YourKillsCaption", "GlobalKillsText", "YourKillsText"},
        {"LeaderboardBtn", "AccountBtn", "QuitBtn"}};
    // The title, the Play button and the figure are in neither group, so they are compared with
    // every other rectangle.
    auto together = [&](const std::string& a, const std::string& b) {
        for (const auto& g : groups)
            if (g.contains(a) && g.contains(b)) return true;
        return false;
    };
    // Each pair is looked at once. Eleven rectangles make 55 pairs; the groups excuse 10 and 3 of
    // them, which leaves 42 to compare.
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) {
            if (together(rects[i].first, rects[j].first)) continue;
            EXPECT_FALSE(Overlaps(rects[i].second, rects[j].second))
                << rects[i].first << " " << Describe(rects[i].second) << " overlaps " << rects[j].first << " " << Describe(rects[j].second);
        }
}

INSTANTIATE_TEST_SUITE_P(Shapes, MainMenuLayout,
                         ::testing::Values(MenuShape{"Portrait9x16", 1080, 1920}, MenuShape{"Tablet3x4", 1536, 2048},
                                           MenuShape{"Desktop16x10", 1280, 800}, MenuShape{"Desktop16x9", 1920, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
