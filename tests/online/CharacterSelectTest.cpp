// Hero selection against a real valkyn-server process: the screen opened by Play, browsing from
// the cheapest class, buying one with gold (debited once, however often the button is pressed),
// every refusal leaving gold and classes as they were with the screen's message, and the chosen
// class starting the run.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "engine/device/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "game/content/Characters.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/scenes/MainMenuScene.h"
#include "game/turn/GameManager.h"
#include "game/ui/CharacterSelect.h"
#include "game/units/ClassAbilities.h"
#include "game/units/Player.h"
#include "tests/online/OnlineSupport.h"
#include "tests/support/GameHarness.h"

namespace {

using game::BackendHelper;
using game::CharacterSelect;
using game::GearSet;
using game::GeneralSave;
using game::SaveSystem;
using valkyn::test::GameHarness;
using valkyn::test::RunUntilAnswered;
using json = nlohmann::json;

// The gold the server holds for this device's account.
int64_t ServerGold(const std::string& url) {
    // Asks the server over its own HTTP client instead of through BackendHelper, so the answer
    // does not depend on what the game believes or has stored locally.
    httplib::Client api(url);
    // The request asks for an existing account, not a new one, so the game has to have logged in
    // with the same device id first; the tests call Connect before this.
    const auto login = api.Post("/v1/auth/custom", json{{"customId", engine::Device::DeviceId()}, {"createAccount", false}}.dump(),
                                "application/json");
    // No balance the tests expect is negative, so a failed login or data call returning -1 fails
    // the comparison instead of passing for an empty purse.
    if (!login || login->status != 200) return -1;
    const httplib::Headers auth{{"Authorization", "Bearer " + json::parse(login->body)["sessionToken"].get<std::string>()}};
    const auto data = api.Post("/v1/scripts/getGeneralData", auth, "{}", "application/json");
    if (!data || data->status != 200) return -1;
    // An answer without this number makes the json library throw, which fails the test, rather
    // than giving -1.
    return json::parse(data->body)["functionResult"]["GoldCoins"].get<int64_t>();
}

// Shared ground for the selection tests. A test that needs a server starts one, calls Connect,
// then OpenSelection and ShowClass, and presses the screen's buttons through the harness.
class HeroSelection : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string before the variable is removed, because the pointer getenv returns
        // need not survive unsetenv.
        if (const char* v = std::getenv("VALKYN_SERVER_URL")) _savedUrl = v;
        ::unsetenv("VALKYN_SERVER_URL");
        game::MainMenuScene::Register();
        engine::Preferences::Reset();
    }
    void TearDown() override {
        // BackendHelper keeps its session in static state, so it is closed here, while the harness
        // still exists, and the next test starts without it.
        BackendHelper::Disconnect();
        if (_savedUrl) ::setenv("VALKYN_SERVER_URL", _savedUrl->c_str(), 1);
    }

    // Logs in to the server at the url, with this much gold earned there.
    void Connect(const std::string& url, int gold) {
        BackendHelper::SetServerUrl(url);
        SaveSystem::InitSaves();
        int loads = 0;
        BackendHelper::DataLoaded.Subscribe([&loads] { ++loads; });
        valkyn::test::MakeBackendHelper();
        ASSERT_TRUE(RunUntilAnswered(h, [&loads] { return loads > 0; }));
        // DataLoaded is also raised when the login failed and the game fell back to its local
        // record, so having loaded is not enough: Online tells the two apart.
        ASSERT_TRUE(BackendHelper::Online);
        // Earned through the game's own call, so the server and the local record both hold it;
        // Settle then waits until the server has answered.
        if (gold > 0) BackendHelper::AddGold(gold);
        ASSERT_TRUE(Settle());
    }
    bool Settle() { return RunUntilAnswered(h, [] { return BackendHelper::PendingCalls() == 0; }); }

    CharacterSelect* OpenSelection() {
        h.LoadScene(game::MainMenuScene::NAME);
        h.Step(2);
        // The welcome message of a first launch covers the menu.
        if (GameHarness::Showing("WelcomeMessageBtn")) {
            h.ClickButton("WelcomeMessageBtn");
            h.RunFor(0.5f);
        }
        h.ClickButton("PlayBtn");
        h.RunFor(0.5f);
        CharacterSelect* select = CharacterSelect::Instance.Get();
        // An ASSERT needs a function returning void, so this one uses EXPECT and hands back the
        // pointer, which the callers assert before using it.
        EXPECT_NE(select, nullptr);
        if (select) {
            EXPECT_TRUE(select->ScreenOpen());
        }
        return select;
    }
    // Browses to the class with the screen's own buttons.
    void ShowClass(CharacterSelect* select, GearSet set) {
        // Browses forwards only, so the class must be the one shown or a later one. Ten classes
        // need at most nine presses; the limit of 12 ends the loop if the class never appears, and
        // the check below reports it.
        for (int i = 0; i < 12 && select->Character().GearSet != set; ++i) {
            h.ClickButton("NextBtn");
            h.Step(2);
        }
        ASSERT_EQ(select->Character().GearSet, set);
    }
    // A record with no class list at all reads as owning nothing, the same as an empty list.
    std::vector<std::string> Owned() const {
        return SaveSystem::CurrentGeneralSave->Characters.value_or(std::vector<std::string>{});
    }

    GameHarness h;
    std::optional<std::string> _savedUrl;
};

TEST_F(HeroSelection, OpensOnTheCheapestClassAndBrowsesToTheDearest) {
    SaveSystem::InitSaves();
    CharacterSelect* select = OpenSelection();
    ASSERT_TRUE(select);
    ASSERT_EQ(select->Characters.size(), 10u);
    EXPECT_EQ(select->Character().GearSet, GearSet::Valkyn);
    EXPECT_FALSE(select->PreviousBtn->interactable);
    EXPECT_TRUE(select->NextBtn->interactable);
    // The Valkyn is always owned, with nothing bought.
    EXPECT_TRUE(GameHarness::Showing("SelectBtn"));
    EXPECT_FALSE(GameHarness::Showing("PurchaseBtn"));
    int lastPrice = 0;
    // Starts at 1 because the first of the ten classes was checked above; nine presses then end on
    // the last. Equal neighbouring prices are accepted, a falling one is not.
    for (int i = 1; i < 10; ++i) {
        h.ClickButton("NextBtn");
        h.Step(2);
        const game::Character& c = select->Character();
        EXPECT_GE(c.Price, lastPrice);
        lastPrice = c.Price;
        EXPECT_EQ(select->Price->text, std::to_string(c.Price) + " G");
        EXPECT_EQ(select->AbilityOne->text, c.StartBonus);
        EXPECT_EQ(select->AbilityTwo->text, c.ClassAbility);
        EXPECT_TRUE(GameHarness::Showing("PurchaseBtn"));
        EXPECT_FALSE(GameHarness::Showing("SelectBtn"));
    }
    EXPECT_EQ(select->Character().GearSet, GearSet::DragonMaster);
    EXPECT_FALSE(select->NextBtn->interactable);
    EXPECT_TRUE(select->PreviousBtn->interactable);
    // Back from selection, Play opens it again.
    h.ClickButton("SelectBackBtn");
    h.RunFor(0.5f);
    EXPECT_FALSE(select->ScreenOpen());
}

TEST_F(HeroSelection, ABoughtClassIsChargedOnceHoweverOftenBuyIsPressed) {
    valkyn::test::ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty()) << "valkyn-server did not start";
    Connect(server.Url(), 120);
    // Pins the starting balance, so that the 70 expected later can only come from a single debit
    // of 50.
    ASSERT_EQ(ServerGold(server.Url()), 120);
    CharacterSelect* select = OpenSelection();
    ASSERT_TRUE(select);
    EXPECT_EQ(select->GoldValue->text, "120 G");
    ShowClass(select, GearSet::Spartan);
    // A double tap, and a third while the first is asked.
    h.ClickButton("PurchaseBtn");
    // Calls the method itself, so the repeat reaches it whether or not the button can still be
    // clicked.
    select->PurchaseCharacter();
    EXPECT_TRUE(select->Purchasing());
    EXPECT_TRUE(GameHarness::Showing("ProcessingScreen"));
    select->PurchaseCharacter();
    ASSERT_TRUE(Settle());
    h.RunFor(0.5f);
    EXPECT_FALSE(select->Purchasing());
    EXPECT_FALSE(GameHarness::Showing("ProcessingScreen"));
    // 120 less one price of 50 is 70; a second debit would leave 20. The server, the record in
    // memory, the screen and the stored record must all agree.
    EXPECT_EQ(ServerGold(server.Url()), 70);
    EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, 70);
    EXPECT_EQ(select->GoldValue->text, "70 G");
    EXPECT_EQ(Owned(), std::vector<std::string>{"Spartan"});
    const auto onDisk = SaveSystem::Load<GeneralSave>();
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->GoldCoins, 70);
    EXPECT_EQ(onDisk->Characters.value_or(std::vector<std::string>{}), std::vector<std::string>{"Spartan"});
    EXPECT_TRUE(GameHarness::Showing("SelectBtn"));
    EXPECT_FALSE(GameHarness::Showing("PurchaseBtn"));
    EXPECT_EQ(select->PurchaseMessage->text, "");

    // Chosen, the class plays the run: the settings keep it and the hero wears its bonus.
    h.ClickButton("SelectBtn");
    ASSERT_TRUE(h.RunUntil([] { return game::GameManager::Instance.Get() && game::Player::Instance.Get(); }, 600));
    EXPECT_EQ(SaveSystem::CurrentSettingsSave->GearSet, GearSet::Spartan);
    EXPECT_EQ(SaveSystem::Load<game::SettingsSave>()->GearSet, GearSet::Spartan);
    ASSERT_TRUE(h.RunUntilState(game::GameState::PlayerTurn, 900));
    EXPECT_TRUE(game::Player::Instance.Get()->HasSkill(game::SkillType::RapidBash));
    EXPECT_EQ(game::Player::Instance.Get()->ClassAbilities->KillsSinceAbility, 11);
}

// The Spartan costs 50, so with 40 the game itself turns the purchase down: no call is pending
// after the press, and the server's balance is untouched.
TEST_F(HeroSelection, TooLittleGoldSendsNothing) {
    valkyn::test::ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty());
    Connect(server.Url(), 40);
    CharacterSelect* select = OpenSelection();
    ASSERT_TRUE(select);
    ShowClass(select, GearSet::Spartan);
    h.ClickButton("PurchaseBtn");
    h.Step(2);
    EXPECT_FALSE(select->Purchasing());
    EXPECT_EQ(BackendHelper::PendingCalls(), 0);
    EXPECT_FALSE(GameHarness::Showing("ProcessingScreen"));
    EXPECT_EQ(ServerGold(server.Url()), 40);
    EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, 40);
    EXPECT_TRUE(Owned().empty());
}

struct Refusal {
    const char* name;
    // The local record believes in more gold than the server holds.
    bool serverPoorer;
    bool serverDown;
    // Anything but None picks the scripted test server instead of a real server process.
    valkyn::test::Misbehaviour fault;
};

// HeroSelection already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class HeroSelectionRefused : public HeroSelection, public ::testing::WithParamInterface<Refusal> {};

TEST_P(HeroSelectionRefused, LeavesGoldAndClassesAndSaysSo) {
    const Refusal& r = GetParam();
    // Optional, so that each case starts just the server it needs and the real one can be ended in
    // the middle of the test.
    std::optional<valkyn::test::ValkynServerProcess> real;
    std::optional<valkyn::test::TestServer> fake;
    std::string url;
    if (r.fault != valkyn::test::Misbehaviour::None) {
        fake.emplace();
        fake->SetRecord(R"({"GoldCoins":300,"QuestAmount":900})");
        // Only the purchase misbehaves, so the login and the loading of the 300 gold succeed and
        // Connect has nothing to add.
        fake->Misbehave(r.fault, "/v1/purchase");
        url = fake->Url();
        Connect(url, 0);
    } else {
        real.emplace();
        url = real->Url();
        ASSERT_FALSE(url.empty());
        Connect(url, r.serverPoorer ? 20 : 300);
    }
    // What the player's own record says he holds.
    SaveSystem::CurrentGeneralSave->GoldCoins = 300;
    CharacterSelect* select = OpenSelection();
    ASSERT_TRUE(select);
    ShowClass(select, GearSet::Healer);
    // Ended only now, after login and browsing, so that the purchase is the call that finds nobody
    // there.
    if (r.serverDown) real.reset();
    h.ClickButton("PurchaseBtn");
    h.Step(2);
    // A call that fails counts as answered too, so the pending count returns to zero in all three
    // cases.
    ASSERT_TRUE(Settle());
    h.RunFor(0.5f);
    EXPECT_FALSE(select->Purchasing());
    EXPECT_EQ(select->PurchaseMessage->text, "Something went wrong.");
    EXPECT_EQ(SaveSystem::CurrentGeneralSave->GoldCoins, 300);
    EXPECT_EQ(select->GoldValue->text, "300 G");
    EXPECT_TRUE(Owned().empty());
    EXPECT_TRUE(GameHarness::Showing("PurchaseBtn"));
    EXPECT_FALSE(GameHarness::Showing("SelectBtn"));
    EXPECT_FALSE(GameHarness::Showing("ProcessingScreen"));
    // Still set only in the case of the poorer server: ServerDown has ended its process and
    // ServerError never started one. Hence the fixed 20.
    if (real) {
        EXPECT_EQ(ServerGold(url), 20);
    }
}

// The names become part of the test names, where GoogleTest allows no spaces, so they are written
// as single words.
INSTANTIATE_TEST_SUITE_P(Cases, HeroSelectionRefused,
                         ::testing::Values(Refusal{"TooLittleGoldOnTheServer", true, false, valkyn::test::Misbehaviour::None},
                                           Refusal{"ServerDown", false, true, valkyn::test::Misbehaviour::None},
                                           Refusal{"ServerError", false, false, valkyn::test::Misbehaviour::ServerError}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
