// The defeat clip's upload against valkyn-server as a process: the clip account's login, the GIF
// with its tags, the link that serves the same bytes and the page that shows it, and the share
// sheet (the clipboard, the browser, the fallback text).
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include "engine/GameObject.h"
#include "engine/device/Device.h"
#include "engine/ui/Text.h"
#include "game/online/BackendHelper.h"
#include "game/online/CredentialStore.h"
#include "game/online/GifHandler.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/Player.h"
#include "tests/defeatclip/ClipSupport.h"
#include "tests/online/OnlineSupport.h"
#include "tests/support/GameHarness.h"

namespace {

using game::GameState;
using game::GifHandler;
using game::GifState;

// Plays a real defeat, shares its clip to a server process and checks what the player sees against
// what the server holds. The fixture registers the account, points the game at the server, stores
// the matching credentials and then drives the hero to a fall until the panel has its clip. Each
// test starts the share from there and draws frames until the sharing state settles, because the
// export and upload advance while the game runs. The system share sheet is replaced by a recorder
// of links whose success the test chooses.
constexpr const char* ACCOUNT = "clips@valkyn.example";
constexpr const char* KEY = "a long clip hosting key";

// A missing object or text gives a marker with its name instead of a null access, so a failed
// comparison says which one was absent.
std::string TextOf(const char* name) {
    engine::GameObject* obj = engine::GameObject::Find(name);
    auto* text = obj ? obj->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "<no text " + std::string(name) + ">";
}

class ClipUpload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server.Url().empty()) << "valkyn-server did not start";
        // The clip service's account on the server, its key where the game keeps keys.
        httplib::Client http(server.Url());
        // The account has to exist before the game logs in. The result is tested before its status
        // is read because httplib gives an empty result when no response came.
        const auto made = http.Post("/v1/auth/register", nlohmann::json{{"email", ACCOUNT}, {"password", KEY}}.dump(), "application/json");
        ASSERT_TRUE(made && made->status == 200);
        game::BackendHelper::SetServerUrl(server.Url());
        savedOpener = game::ShareSheet::Current();
        // The replacement captures this fixture, so it must be gone before the fixture is;
        // TearDown puts the saved one back.
        game::ShareSheet::Current() = [this](const std::string& link) {
            shared.push_back(link);
            return shareWorks;
        };

        valkyn::test::GameSetup setup;
        setup.monsters = {{game::EnemyType::Minotaur, valkyn::test::GameHarness::CellAt(0, 16)}};
        h.Start(setup);
        const std::filesystem::path data = engine::Device::DataFolder();
        std::string error;
        ASSERT_TRUE(game::CredentialStore(data / game::CredentialStore::FILE_NAME).Store(ACCOUNT, KEY, error)) << error;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the game can read it.
        std::ofstream(data / game::ClipHosting::FILE_NAME) << nlohmann::json{{"account", ACCOUNT}}.dump();
        ASSERT_TRUE(Until([&] { return h.Gm()->State == GameState::PlayerTurn; }));
        gif = GifHandler::Instance.Get();
        // A hop, and the fall in the next.
        const auto [c, r] = valkyn::test::GameHarness::ColumnRowOf(5);
        h.TapCell(valkyn::test::GameHarness::CellAt(c, r + 2));
        ASSERT_TRUE(Until([&] { return h.Gm()->State == GameState::PlayerExecute; }));
        // The hero's health is emptied only once his action is under way, so the fall happens
        // inside a turn and there are frames to make a clip of.
        h.Hero()->Health->CurrentHealth = 0;
        ASSERT_TRUE(Until([&] { return gif->Clip() != nullptr; }));
    }
    void TearDown() override { game::ShareSheet::Current() = savedOpener; }

    // The server answers in its own time: frames until it has, within a minute.
    bool Until(const std::function<bool()>& done) {
        // The limit is real time and not a number of frames, since the server's speed doesn't
        // depend on how fast the game is drawn. The condition is tested once more after the loop,
        // so it must be free of side effects.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end) drawn.Frame(h);
        if (done()) return true;
        ADD_FAILURE() << "not reached: " << h.DescribeState() << ", sharing in state " << static_cast<int>(gif ? gif->State() : GifState::Idle);
        return false;
    }

    valkyn::test::ValkynServerProcess server;
    // Members are destroyed in reverse order, so the game goes before the renderer and recorder it
    // is drawn with, and the server goes last of these.
    valkyn::test::DrawnFrames drawn;
    valkyn::test::GameHarness h;
    GifHandler* gif = nullptr;
    game::ShareSheet::Opener savedOpener;
    std::vector<std::string> shared;
    bool shareWorks = true;
};

TEST_F(ClipUpload, TheLinkServesTheExportedBytesAndItsPageShowsTheClip) {
    h.ClickButton("ShareDeathBtn");
    ASSERT_TRUE(Until([&] { return gif->State() == GifState::Finished; }));
    EXPECT_TRUE(gif->Uploaded());
    ASSERT_EQ(shared.size(), 1u);
    const std::string link = gif->UploadedLink();
    EXPECT_EQ(shared[0], link);
    EXPECT_EQ(TextOf("ActivityText"), "Sharing...");
    EXPECT_EQ(TextOf("ActivityTextProgress"), "DONE!");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It also makes the cut below valid, which leaves the path on the server.
    ASSERT_EQ(link.rfind(server.Url() + "/clips/", 0), 0u) << link;
    // The page shows the clip and its tags; the clip is the file the game wrote.
    httplib::Client http(server.Url());
    const std::string path = link.substr(server.Url().size());
    const auto page = http.Get(path);
    ASSERT_TRUE(page && page->status == 200);
    EXPECT_NE(page->body.find(path + ".gif"), std::string::npos);
    EXPECT_NE(page->body.find("Valkyn"), std::string::npos);
    EXPECT_NE(page->body.find("Tallowick"), std::string::npos);
    const auto clip = http.Get(path + ".gif");
    ASSERT_TRUE(clip && clip->status == 200);
    EXPECT_EQ(clip->get_header_value("Content-Type"), "image/gif");
    // Comparing with the exported file shows that the upload and the server changed no byte of it.
    EXPECT_EQ(clip->body, engine::ReadFile(gif->ExportedPath()));
    // The second share button comes after a moment; the sheet's offer opens the page.
    drawn.Frames(h, 30);
    EXPECT_TRUE(valkyn::test::GameHarness::Showing("ShareBtn"));
    ASSERT_TRUE(valkyn::test::GameHarness::Showing("OpenLinkBtn"));
    // A fresh headless device records just the link opened by this click. It is also what makes
    // the cast below valid, and the pointer is used only until the previous device is put back.
    auto previous = engine::Device::SetBackend(std::make_unique<engine::HeadlessDevice>());
    h.ClickButton("OpenLinkBtn");
    drawn.Frames(h, 2);
    auto* device = static_cast<engine::HeadlessDevice*>(&engine::Device::Backend());
    EXPECT_EQ(device->openedLinks, std::vector<std::string>{link});
    engine::Device::SetBackend(std::move(previous));
    // Sharing again hands the same link over, with no new upload.
    h.ClickButton("ShareBtn");
    drawn.Frames(h, 2);
    EXPECT_EQ(shared.size(), 2u);
    // The share sheet was called twice but the upload ran once, so the second share reused the
    // stored link.
    EXPECT_EQ(gif->UploadsStarted(), 1);
}

TEST_F(ClipUpload, WhenTheShareSheetFailsThePanelShowsTheLinkInColour) {
    shareWorks = false;
    gif->ShareDeathClick();
    // A refused share sheet is not a failed upload: the state still reaches Finished and the link
    // exists, so the panel can show it for copying by hand.
    ASSERT_TRUE(Until([&] { return gif->State() == GifState::Finished; }));
    EXPECT_EQ(TextOf("GeneratingDeathText"), "Failed sharing. You can manually share via: <color=#FFD916>" + gif->UploadedLink());
    EXPECT_FLOAT_EQ(engine::GameObject::Find("GeneratingDeathText")->GetComponent<engine::Text>()->fontSize, 25.0f);
    EXPECT_FALSE(valkyn::test::GameHarness::Showing("ClipPlayer"));
}

TEST_F(ClipUpload, AWrongKeyFailsTheUploadAndTheNextTapTriesAgain) {
    std::string error;
    // Only the game's stored key is changed; the server still has the registered one, so the
    // upload fails while the export before it succeeds.
    ASSERT_TRUE(game::CredentialStore(engine::Device::DataFolder() / game::CredentialStore::FILE_NAME).Store(ACCOUNT, "not the key", error));
    gif->ShareDeathClick();
    ASSERT_TRUE(Until([&] { return gif->State() == GifState::Failed; }));
    EXPECT_EQ(TextOf("ActivityTextProgress"), "Failed uploading gif :(");
    ASSERT_TRUE(game::CredentialStore(engine::Device::DataFolder() / game::CredentialStore::FILE_NAME).Store(ACCOUNT, KEY, error));
    gif->ShareDeathClick();
    ASSERT_TRUE(Until([&] { return gif->State() == GifState::Finished; }));
    // The retry sends the file already exported. The upload count includes the failed attempt,
    // which makes it 2.
    EXPECT_EQ(gif->ExportsStarted(), 1);
    EXPECT_EQ(gif->UploadsStarted(), 2);
}

} // namespace
