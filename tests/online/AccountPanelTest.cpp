// The main menu's Account panel: who is signed in, and the sign-out offered only then.
#include <gtest/gtest.h>

#include <string>

#include "engine/GameObject.h"
#include "engine/device/Preferences.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/scenes/MainMenuScene.h"
#include "game/ui/LoginPanel.h"
#include "tests/online/OnlineSupport.h"
#include "tests/support/GameHarness.h"

namespace {

using game::BackendHelper;
using game::LoginPanel;
using valkyn::test::GameHarness;

// Looks the hint up afresh on each call, since its text changes as the player signs in and out.
// When no such object exists it gives "(no line)", so a panel that is not there fails the
// comparison with readable text.
std::string Line() {
    engine::GameObject* hint = engine::GameObject::Find("LoginHint");
    return hint ? hint->GetComponent<engine::Text>()->text : std::string("(no line)");
}

TEST(AccountPanel, SaysWhoIsSignedInAndOffersSignOutThen) {
    GameHarness h;
    engine::Preferences::Reset();
    valkyn::test::TestServer server;
    BackendHelper::SetServerUrl(server.Url());
    game::SaveSystem::InitSaves();
    int loads = 0;
    // Subscribed before the helper is made, because the helper's start-up is what raises
    // DataLoaded; a later subscriber could miss it and the wait below would fail.
    BackendHelper::DataLoaded.Subscribe([&loads] { ++loads; });
    valkyn::test::MakeBackendHelper();
    ASSERT_TRUE(valkyn::test::RunUntilAnswered(h, [&loads] { return loads > 0; }));
    game::MainMenuScene::Register();
    h.LoadScene(game::MainMenuScene::NAME);
    h.Step(2);
    // A first launch greets the player first.
    if (GameHarness::Showing("WelcomeMessageBtn")) h.ClickButton("WelcomeMessageBtn");
    h.RunFor(0.4f);
    h.ClickButton("AccountBtn");
    h.RunFor(0.5f);
    engine::GameObject* holder = engine::GameObject::Find("LoginPanel");
    ASSERT_NE(holder, nullptr);
    auto* panel = holder->GetComponent<LoginPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Line(), LoginPanel::OWN_ACCOUNT);
    EXPECT_FALSE(GameHarness::Showing("SignOutBtn"));

    panel->EmailInput->SetText("ylva@example.org");
    panel->PasswordInput->SetText("a long enough secret 7");
    panel->Login();
    ASSERT_TRUE(valkyn::test::RunUntilAnswered(h, [panel] { return !panel->Busy(); }));
    h.Step(2);
    EXPECT_EQ(Line(), LoginPanel::AccountLine("ylva@example.org"));
    // The wording is checked as a literal too: the line above takes its expected text from
    // AccountLine itself, so a mistake inside that function would pass there.
    EXPECT_NE(Line().find("Signed in as ylva@example.org"), std::string::npos);
    EXPECT_TRUE(GameHarness::Showing("SignOutBtn"));
    // The device is linked to the account, forced.
    ASSERT_TRUE(valkyn::test::RunUntilAnswered(h, [] { return BackendHelper::PendingCalls() == 0; }));
    // The link is a call of its own, so the panel no longer being busy does not prove it was
    // answered; hence the wait for no pending calls just before. The size is asserted before
    // link[0] is read.
    const auto link = server.RequestsTo("/v1/account/link-device");
    ASSERT_EQ(link.size(), 1u);
    EXPECT_EQ(valkyn::test::BodyOf(link[0]), (nlohmann::json{{"deviceId", engine::Device::DeviceId()}, {"forceLink", true}}));

    h.RunFor(2.0f);
    h.ClickButton("AccountBtn");
    h.RunFor(0.5f);
    h.ClickButton("SignOutBtn");
    // The press signs out: the device's own account answers.
    ASSERT_TRUE(valkyn::test::RunUntilAnswered(h, [panel] { return BackendHelper::SignedInAs().empty() && !panel->Busy(); }, 20));
    h.Step(2);
    EXPECT_EQ(Line(), LoginPanel::OWN_ACCOUNT);
    EXPECT_FALSE(GameHarness::Showing("SignOutBtn"));
    EXPECT_EQ(BackendHelper::SignedInAs(), "");
    // Done while the server and the harness still exist: locals go in reverse order, the server
    // before the harness.
    BackendHelper::Disconnect();
}

} // namespace
