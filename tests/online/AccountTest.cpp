// The account a player signs in to is the one every later start reaches; a sign-out goes back
// to the device's own account; a login on the panel after a failed start-up goes online with
// the account's record. All against the real valkyn-server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/Backend.h"
#include "game/misc/Session.h"
#include "game/online/BackendHelper.h"
#include "game/ui/LoginPanel.h"
#include "tests/online/OnlineSupport.h"
#include "tests/online/Relaunch.h"
#include "tests/support/TempFolder.h"

namespace {

using game::BackendHelper;
using valkyn::test::FaultyProxy;
using valkyn::test::Launches;
using valkyn::test::LocalGold;
using valkyn::test::RunUntilAnswered;
using valkyn::test::ServerGold;
using valkyn::test::ValkynServerProcess;

constexpr const char* EMAIL = "ylva@example.org";
constexpr const char* PASSWORD = "a long enough secret 7";

// The gold of the e-mail account, read through the API.
int64_t AccountGold(const std::string& url) {
    httplib::Client api(url);
    const auto login = api.Post("/v1/auth/email", nlohmann::json{{"email", EMAIL}, {"password", PASSWORD}}.dump(), "application/json");
    if (!login || login->status != 200) return -1;
    const httplib::Headers auth{{"Authorization", "Bearer " + nlohmann::json::parse(login->body)["sessionToken"].get<std::string>()}};
    const auto data = api.Post("/v1/scripts/getGeneralData", auth, "{}", "application/json");
    if (!data || data->status != 200) return -1;
    return nlohmann::json::parse(data->body)["functionResult"]["GoldCoins"].get<int64_t>();
}

std::optional<std::string> SignIn(Launches& game, bool registering) {
    std::optional<std::optional<std::string>> result;
    auto done = [&result](std::optional<std::string> error) { result = error; };
    BackendHelper* helper = BackendHelper::Instance.Get();
    if (registering) helper->Register(EMAIL, PASSWORD, done);
    else helper->Login(EMAIL, PASSWORD, done);
    if (!RunUntilAnswered(game.Harness(), [&result] { return result.has_value(); })) return std::string("no answer");
    return *result;
}

class Account : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* v = std::getenv("VALKYN_SERVER_URL")) _savedUrl = v;
        ::unsetenv("VALKYN_SERVER_URL");
    }
    void TearDown() override {
        BackendHelper::Disconnect();
        if (_savedUrl) ::setenv("VALKYN_SERVER_URL", _savedUrl->c_str(), 1);
    }
    valkyn::test::TempFolder _folder{"valkyn-account"};
    std::optional<std::string> _savedUrl;
};

TEST_F(Account, TheAccountSignedInToIsReachedAtEveryStartUntilSignOut) {
    ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty());
    Launches game(_folder.path());
    ASSERT_TRUE(game.Start(server.Url()));
    EXPECT_EQ(BackendHelper::SignedInAs(), "");
    BackendHelper::AddGold(3);
    ASSERT_TRUE(game.Settle());
    ASSERT_EQ(SignIn(game, true), std::nullopt);
    ASSERT_TRUE(game.Settle());
    EXPECT_EQ(BackendHelper::SignedInAs(), EMAIL);
    // The new account has what was played here.
    EXPECT_EQ(AccountGold(server.Url()), 3);

    // The next start reaches the e-mail account, and what is won goes to it.
    ASSERT_TRUE(game.Start(server.Url()));
    EXPECT_TRUE(BackendHelper::Online);
    EXPECT_EQ(BackendHelper::SignedInAs(), EMAIL);
    BackendHelper::AddGold(2);
    ASSERT_TRUE(game.Settle());
    EXPECT_EQ(AccountGold(server.Url()), 5);
    EXPECT_EQ(ServerGold(server.Url()), 3);

    // Signing out: the device's own account, at once and at the next start.
    std::optional<std::optional<std::string>> out;
    BackendHelper::Instance.Get()->SignOut([&out](std::optional<std::string> error) { out = error; });
    ASSERT_TRUE(RunUntilAnswered(game.Harness(), [&out] { return out.has_value(); }));
    EXPECT_EQ(*out, std::nullopt);
    ASSERT_TRUE(game.Settle());
    EXPECT_EQ(BackendHelper::SignedInAs(), "");
    ASSERT_TRUE(game.Start(server.Url()));
    EXPECT_EQ(BackendHelper::SignedInAs(), "");
    BackendHelper::AddGold(1);
    ASSERT_TRUE(game.Settle());
    EXPECT_EQ(AccountGold(server.Url()), 5);
    // Nothing the player saw is taken away: the device's account got the gold shown here.
    EXPECT_EQ(ServerGold(server.Url()), LocalGold());
}

// The start-up login failed; a login on the panel then loads the account's record and goes
// online.
TEST_F(Account, APanelLoginAfterAFailedStartGoesOnlineWithTheAccountsRecord) {
    ValkynServerProcess server;
    ASSERT_FALSE(server.Url().empty());
    {
        // The account, made elsewhere with 40 coins.
        httplib::Client api(server.Url());
        const auto made = api.Post("/v1/auth/register", nlohmann::json{{"email", EMAIL}, {"password", PASSWORD}}.dump(),
                                   "application/json");
        ASSERT_TRUE(made && made->status == 200);
        const httplib::Headers auth{
            {"Authorization", "Bearer " + nlohmann::json::parse(made->body)["sessionToken"].get<std::string>()}};
        const auto gold = api.Post("/v1/scripts/addGold", auth, R"({"amount":40})", "application/json");
        ASSERT_TRUE(gold && gold->status == 200);
    }
    FaultyProxy proxy(server.Url());
    proxy.FailNext("/v1/auth/custom", 1);
    Launches game(_folder.path());
    ASSERT_TRUE(game.Start(proxy.Url()));
    EXPECT_FALSE(BackendHelper::Online);
    EXPECT_EQ(LocalGold(), 0);

    ASSERT_EQ(SignIn(game, false), std::nullopt);
    ASSERT_TRUE(game.Settle());
    EXPECT_TRUE(BackendHelper::Online);
    EXPECT_EQ(LocalGold(), 40);
    BackendHelper::AddGold(2);
    ASSERT_TRUE(game.Settle());
    EXPECT_EQ(AccountGold(server.Url()), 42);
}

// Plain HTTP to another machine: refused with the reason on screen, or, when the player allowed
// it, used with a warning on screen and on the account panel.
TEST(PlainHttp, RefusedOrWarnedOnScreen) {
    valkyn::test::TempFolder data("valkyn-plain-http");
    const char* saved = std::getenv("VALKYN_SERVER_URL");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::unsetenv("VALKYN_SERVER_URL");
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "refused");
        game::Session::Begin();
        if (allowed) ::setenv(valkyn::PLAIN_HTTP_VARIABLE, "1", 1);
        else ::unsetenv(valkyn::PLAIN_HTTP_VARIABLE);
        const valkyn::WindowBackend backend(std::string("http://lan.example:8480"), data.path());
        EXPECT_EQ(backend.Url(), allowed ? "http://lan.example:8480" : "");
        EXPECT_EQ(static_cast<bool>(BackendHelper::InsecureServer), allowed);
        const std::vector<std::string> told = BackendHelper::TakeNotices();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(allowed ? "unencrypted" : "plays offline"), std::string::npos) << told[0];
    }
    ::unsetenv(valkyn::PLAIN_HTTP_VARIABLE);
    if (before) ::setenv("VALKYN_SERVER_URL", before->c_str(), 1);
}

} // namespace
