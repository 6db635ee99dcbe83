// The e-mail login's credentials: the e-mail scrambled in the preferences, the password in the
// protected store (here, with no Secret Service on the bus, a file only this user can read),
// never in the preferences or the log; a password an earlier version kept in the preferences
// moves to the store at the next login.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "engine/GameObject.h"
#include "engine/device/Device.h"
#include "engine/device/Preferences.h"
#include "game/misc/Session.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendHelper.h"
#include "game/online/CredentialStore.h"
#include "tests/online/OnlineSupport.h"
#include "tests/support/GameHarness.h"

namespace {

using game::BackendHelper;
using game::SaveSystem;
using valkyn::test::GameHarness;
using valkyn::test::RunUntilAnswered;
using valkyn::test::TestServer;

constexpr const char* EMAIL = "hero@example.org";
constexpr const char* PASSWORD = "correct horse battery";

// Reads a whole file as text. One that cannot be opened gives an empty string, so a search for
// expected text then fails without an exception.
std::string Slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Credentials : public ::testing::Test {
protected:
    // No Secret Service: these tests hold the file the desktop falls back to.
    void SetUp() override {
        // Both variables go, because a D-Bus client that finds no bus address can still look for
        // the bus socket under XDG_RUNTIME_DIR.
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
            // The value is copied before unsetenv, which may invalidate getenv's pointer. A
            // variable that was not set is not recorded, so TearDown leaves it unset.
            if (const char* v = std::getenv(name)) _saved.emplace_back(name, v);
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        // The calls are cut before the bus variables return, so none of this test's calls is
        // pending when the environment changes back.
        BackendHelper::Disconnect();
        for (const auto& [name, value] : _saved) ::setenv(name.c_str(), value.c_str(), 1);
    }

    static std::filesystem::path StoreFile() { return engine::Device::DataFolder() / game::CredentialStore::FILE_NAME; }
    static std::filesystem::path PreferencesFile() { return engine::Device::DataFolder() / "preferences.json"; }

    // The start-up with a server of the test's own; true once the data is in.
    bool StartUp(GameHarness& h, TestServer& server) {
        // Drops only what is in memory: preferences saved before are read again, which the
        // relaunch and the earlier version's password rely on.
        engine::Preferences::Reset();
        BackendHelper::SetServerUrl(server.Url());
        SaveSystem::InitSaves();
        _loads = 0;
        BackendHelper::DataLoaded.Subscribe([this] { ++_loads; });
        _helper = valkyn::test::MakeBackendHelper();
        return RunUntilAnswered(h, [this] { return _loads > 0; });
    }
    // The outer optional is empty when the answer never came; the inner one holds the error, so an
    // inner nullopt means the login succeeded. A refusal gives "Not for you."
    std::optional<std::optional<std::string>> LogIn(GameHarness& h, const std::string& email, const std::string& password) {
        std::optional<std::optional<std::string>> result;
        _helper->Login(email, password, [&result](std::optional<std::string> error) { result = error; });
        // Waits for no pending calls rather than for the callback, so the data fetch that follows
        // a login has also been made when the test counts requests.
        if (!RunUntilAnswered(h, [] { return BackendHelper::PendingCalls() == 0; })) return std::nullopt;
        return result;
    }
    static void ExpectNoSecretIn(const GameHarness& h, const std::string& text) {
        for (const std::string& line : h.logLines()) EXPECT_EQ(line.find(text), std::string::npos) << line;
    }

    // Not owned: the helper belongs to its game object, so the pointer is stale from the Destroy
    // until the next StartUp sets it.
    game::BackendHelper* _helper = nullptr;
    int _loads = 0;
    std::vector<std::pair<std::string, std::string>> _saved;
};

TEST_F(Credentials, ALoginRemembersTheEmailScrambledAndThePasswordOnlyInTheStore) {
    GameHarness h;
    TestServer server;
    ASSERT_TRUE(StartUp(h, server));
    // Forgets the start-up's lines, so the count and the searches below cover the login alone.
    h.ClearLog();
    const auto result = LogIn(h, EMAIL, PASSWORD);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::nullopt);
    // The login's data is fetched again.
    EXPECT_EQ(server.RequestsTo("/v1/scripts/getGeneralData").size(), 2u);
    EXPECT_EQ(valkyn::test::BodyOf(server.RequestsTo("/v1/auth/email").at(0)),
              (nlohmann::json{{"email", EMAIL}, {"password", PASSWORD}}));

    struct stat st {};
    ASSERT_EQ(::stat(StoreFile().c_str(), &st), 0);
    // st_mode also carries the file type; the mask keeps the permission bits, and 0600 is read and
    // write for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(Slurp(StoreFile()).find(PASSWORD), std::string::npos);
    const std::string preferences = Slurp(PreferencesFile());
    EXPECT_EQ(preferences.find(PASSWORD), std::string::npos);
    EXPECT_EQ(preferences.find(EMAIL), std::string::npos);
    EXPECT_FALSE(engine::Preferences::HasKey("password"));
    // The scrambling is its own inverse: the same call that scrambles the e-mail gives it back.
    EXPECT_EQ(SaveSystem::EncryptDecrypt(engine::Preferences::GetString("email")), EMAIL);
    // One line says where the password is kept; none shows it, nor a token.
    int where = 0;
    for (const std::string& line : h.logLines()) where += line.find("login password is remembered") != std::string::npos;
    EXPECT_EQ(where, 1);
    ExpectNoSecretIn(h, PASSWORD);
    // The session token TestServer hands out at a login that is not a refresh.
    ExpectNoSecretIn(h, "v1.first");

    // The next launch fills the panel from them.
    engine::Destroy(_helper->gameObject());
    h.Step(1);
    game::Session::Begin();
    ASSERT_TRUE(StartUp(h, server));
    std::optional<std::pair<std::string, std::string>> filled;
    BackendHelper::GetCredentials([&filled](std::pair<std::string, std::string> c) { filled = c; });
    ASSERT_TRUE(RunUntilAnswered(h, [&filled] { return filled.has_value(); }));
    EXPECT_EQ(*filled, (std::pair<std::string, std::string>{EMAIL, PASSWORD}));
    EXPECT_EQ(BackendHelper::GetCredentials(), *filled);
}

TEST_F(Credentials, AnEarlierVersionsPasswordMovesToTheStoreAtTheNextLogin) {
    GameHarness h;
    TestServer server;
    engine::Preferences::Reset();
    engine::Preferences::SetString("email", SaveSystem::EncryptDecrypt(std::string(EMAIL)));
    engine::Preferences::SetString("password", SaveSystem::EncryptDecrypt(std::string("old secret 1")));
    engine::Preferences::Save();
    ASSERT_TRUE(StartUp(h, server));
    // The store has nothing: the old preference fills the field.
    std::optional<std::pair<std::string, std::string>> filled;
    BackendHelper::GetCredentials([&filled](std::pair<std::string, std::string> c) { filled = c; });
    ASSERT_TRUE(RunUntilAnswered(h, [&filled] { return filled.has_value(); }));
    EXPECT_EQ(*filled, (std::pair<std::string, std::string>{EMAIL, "old secret 1"}));
    // Filling the panel moves nothing; only a login that succeeds writes the store.
    EXPECT_FALSE(std::filesystem::exists(StoreFile()));

    const auto result = LogIn(h, filled->first, filled->second);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_FALSE(engine::Preferences::HasKey("password"));
    // The key's name is searched for on disk, since a scrambled value would not match the plain
    // password.
    EXPECT_EQ(Slurp(PreferencesFile()).find("password"), std::string::npos);
    EXPECT_NE(Slurp(StoreFile()).find("old secret 1"), std::string::npos);
    EXPECT_EQ(BackendHelper::GetCredentials(), (std::pair<std::string, std::string>{EMAIL, "old secret 1"}));
}

TEST_F(Credentials, AFailedLoginRemembersNothingAndSaysWhy) {
    // The first two messages are the "message" field of the server's 403 and 500 bodies. The
    // garbage answer has none to show, so the client gives its own text.
    struct Case {
        const char* name;
        valkyn::test::Misbehaviour fault;
        std::string message;
    };
    const Case cases[] = {
        {"refused", valkyn::test::Misbehaviour::Refuse, "Not for you."},
        {"server fault", valkyn::test::Misbehaviour::ServerError, "The database is gone."},
        {"nonsense", valkyn::test::Misbehaviour::Garbage, "The server's login answer could not be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        TestServer server;
        ASSERT_TRUE(StartUp(h, server));
        // Set after the start-up, so the first login and its data go through and only the e-mail
        // login meets the fault.
        server.Misbehave(c.fault, "/v1/auth/email");
        const auto result = LogIn(h, EMAIL, PASSWORD);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.message);
        EXPECT_FALSE(std::filesystem::exists(StoreFile()));
        EXPECT_FALSE(engine::Preferences::HasKey("email"));
        // Only the start-up's fetch: a login that succeeds would make it 2.
        EXPECT_EQ(server.RequestsTo("/v1/scripts/getGeneralData").size(), 1u);
        BackendHelper::Disconnect();
    }
}

} // namespace
