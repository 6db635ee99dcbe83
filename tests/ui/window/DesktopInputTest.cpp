// Input in the real window, from real X events: each press, release and key reaches the panel it
// belongs to, and never the board under it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/window/DesktopWindow.h"

namespace valkyn::test {
namespace {

// The board's cells and their neighbours, as the game's board tool prints them.
std::map<int, std::vector<int>> Neighbours() {
    const fs::path out = fs::temp_directory_path() / ("valkyn-board-" + std::to_string(::getpid()) + ".json");
    RunApp({VALKYN_APP, "board", "--json"}, {}, out.string());
    const json board = json::parse(ReadAll(out));
    fs::remove(out);
    std::map<int, std::vector<int>> n;
    for (const auto& c : board["cells"]) n[c["id"]] = c["neighbors"].get<std::vector<int>>();
    return n;
}

class DesktopInputTest : public ::testing::Test {
protected:
    DesktopInputTest() {
        dir = fs::temp_directory_path() /
              ("valkyn-input-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    ~DesktopInputTest() override { fs::remove_all(dir); }

    void Settings(bool welcomed) {
        Save("settings.json", std::string(R"({"$type": "Assets.Scripts.Models.SettingsSave", "ShownRuneTutorial": true,)") +
                                  R"( "ShownWelcomeMessage": )" + (welcomed ? "true" : "false") +
                                  R"(, "Audio": false, "Music": false, "Vibrate": false})");
    }
    // A resumed run at the level: the hero on his cell and what else the cells hold (HexInfoType).
    void Board(int level, int hero, const std::vector<std::pair<int, int>>& others) {
        std::string infos = R"({"$type": "HexInfo", "HexId": )" + std::to_string(hero) + R"(, "HexInfoType": 4})";
        for (auto [cell, type] : others)
            infos += R"(, {"$type": "HexInfo", "HexId": )" + std::to_string(cell) + R"(, "HexInfoType": )" + std::to_string(type) +
                     (type == 1 ? R"(, "EnemyType": 0})" : "}");
        Save("board.json", R"({"$type": "PlayerSave", "Started": true, "Level": )" + std::to_string(level) +
                               R"(, "TurnsThisGame": 1, "TotalTurns": 5, "MaxHealth": 3, "CurrentHealth": 3, "MaxMana": 2,)"
                               R"( "CurrentMana": 2, "AppliedClassAbilities": true, "HexInfos": [)" +
                               infos + "]}");
    }
    // Writes a save record from its JSON into the data folder, as the game's save tool does.
    void Save(const std::string& name, const std::string& jsonText) {
        std::ofstream(dir / name) << jsonText;
        const fs::path log = dir / "save.log";
        ASSERT_EQ(RunApp({VALKYN_APP, "save", "write", (dir / name).string(), (dir / "data" / "x").string()}, {}, log.string()), 0)
            << ReadAll(log);
        // The tool names the file after the record it holds.
        const json record = json::parse(ReadAll(dir / name));
        const std::string type = record["$type"];
        const std::string file = type == "PlayerSave" ? "player.valkyn" : "settings.valkyn";
        fs::rename(dir / "data" / "x", dir / "data" / file);
    }

    static bool InTurn(const json& s) { return s["state"] == "PlayerTurn" && s["board"] == true && !s["loading"].get<bool>(); }

    fs::path dir;
};

#define DESKTOP(desktop)                                                                                   \
    ASSERT_FALSE(desktop.x.display.empty()) << "Xvfb could not be started (scripts/setup installs xvfb)"; \
    ASSERT_EQ(desktop.Run({"xdotool", "version"}).rfind("xdotool", 0), 0u) << "scripts/setup installs xdotool"

TEST_F(DesktopInputTest, TappingResumeNeverPlaysTheLitCellUnderIt) {
    Desktop desktop("1280x1024", false);
    DESKTOP(desktop);
    Settings(true);
    // First a look at where the pause menu's Resume lies over the board.
    Board(2, 5, {{40, 1}});
    int under = 0;
    {
        GameWindow game(desktop, dir / "data", {"--scene", "GameScene"});
        ASSERT_TRUE(game.WaitFor(InTurn)) << game.Log();
        ASSERT_TRUE(game.WaitForButton("PauseBtn"));
        game.Click("PauseBtn");
        ASSERT_TRUE(game.WaitForButton("ResumeBtn")) << game.State().dump();
        const json s = game.State();
        const auto resume = s["buttons"]["ResumeBtn"];
        double best = 1e9;
        for (const auto& [id, at] : s["cells"].items()) {
            const double d = std::hypot(at[0].get<double>() - resume[0].get<double>(), at[1].get<double>() - resume[1].get<double>());
            if (d < best) best = d, under = std::stoi(id);
        }
        ASSERT_LT(best, 40.0) << "a cell lies under Resume";
    }
    // The hero beside that cell, so that it is lit for his step; the Minotaur far off.
    const int hero = Neighbours().at(under).front();
    Board(2, hero, {{hero == 79 ? 1 : 79, 1}});
    GameWindow game(desktop, dir / "data", {"--scene", "GameScene"});
    ASSERT_TRUE(game.WaitFor(InTurn)) << game.Log();
    ASSERT_TRUE(game.WaitFor([&](const json& s) {
        for (const auto& v : s["viable"])
            if (v == under) return true;
        return false;
    })) << "cell " << under << " is lit: " << game.State().dump();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        ASSERT_TRUE(game.WaitForButton("PauseBtn"));
        game.Click("PauseBtn");
        ASSERT_TRUE(game.WaitForButton("ResumeBtn"));
        game.Click("ResumeBtn");
        ASSERT_TRUE(game.WaitFor([](const json& s) { return !GameWindow::IsOpen(s, "PauseMenu") && s["timeScale"] == 1.0; }));
        // Time for a step the tap might have started.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const json s = game.State();
        EXPECT_EQ(s["hero"], hero) << s.dump();
        EXPECT_EQ(s["turns"], 5) << s.dump();
        EXPECT_EQ(s["state"], "PlayerTurn");
    }
    // The same cell tapped on the board is played: the tap above was the panel's alone.
    const json s = game.State();
    game.ClickAt(s["cells"][std::to_string(under)][0], s["cells"][std::to_string(under)][1]);
    EXPECT_TRUE(game.WaitFor([&](const json& t) { return t["hero"] == under; })) << game.State().dump();
}

TEST_F(DesktopInputTest, TheQKeyAsksBeforeTheRunStartsOver) {
    Desktop desktop("1280x1024", false);
    DESKTOP(desktop);
    Settings(true);
    Board(3, 5, {{79, 1}});
    GameWindow game(desktop, dir / "data", {"--scene", "GameScene"});
    ASSERT_TRUE(game.WaitFor(InTurn)) << game.Log();
    game.Key("q");
    ASSERT_TRUE(game.WaitFor([](const json& s) { return GameWindow::IsOpen(s, "RestartPanel") && GameWindow::IsOpen(s, "PauseMenu"); }))
        << game.State().dump();
    EXPECT_EQ(game.State()["level"], 3) << "nothing is lost by the key alone";
    EXPECT_EQ(game.State()["timeScale"], 0.0);
    // The back key takes the question away, then the pause menu; the run goes on.
    game.Key("Escape");
    ASSERT_TRUE(game.WaitFor([](const json& s) { return !GameWindow::IsOpen(s, "RestartPanel") && GameWindow::IsOpen(s, "PauseMenu"); }));
    game.Key("Escape");
    ASSERT_TRUE(game.WaitFor([](const json& s) { return s["open"].empty() && s["timeScale"] == 1.0; }));
    EXPECT_EQ(game.State()["level"], 3);
    // "Stay" keeps it too; "Start over" starts a new run at level 1.
    game.Key("q");
    ASSERT_TRUE(game.WaitForButton("RestartCancelBtn"));
    game.Click("RestartCancelBtn");
    ASSERT_TRUE(game.WaitFor([](const json& s) { return !GameWindow::IsOpen(s, "RestartPanel"); }));
    EXPECT_EQ(game.State()["level"], 3);
    game.Key("Escape");
    ASSERT_TRUE(game.WaitFor([](const json& s) { return s["open"].empty(); }));
    game.Key("q");
    ASSERT_TRUE(game.WaitForButton("RestartConfirmBtn"));
    game.Click("RestartConfirmBtn");
    EXPECT_TRUE(game.WaitFor([](const json& s) { return InTurn(s) && s["level"] == 1 && s["turns"] == 0 && s["open"].empty(); }))
        << game.State().dump();
}

TEST_F(DesktopInputTest, TheBackKeyClosesTheTopmostDialogFirst) {
    Desktop desktop("1280x1024", false);
    DESKTOP(desktop);
    auto noQuit = [](const json& s) { return !GameWindow::IsOpen(s, "QuitPanel"); };
    {
        Settings(false);
        GameWindow game(desktop, dir / "data", {"--scene", "MainMenu"});
        // The welcome on the first start, then the account form and the achievements window (the
        // offline message when the game is offline).
        ASSERT_TRUE(game.WaitFor([](const json& s) { return GameWindow::IsOpen(s, "WelcomeMessage"); })) << game.Log();
        struct Step {
            const char* opener; // none: the welcome, open by itself
            std::vector<std::string> dialogs; // the one that opens, the topmost
        } const steps[] = {{nullptr, {"WelcomeMessage"}},
                           {"AccountBtn", {"LoginPanel"}},
                           {"LeaderboardBtn", {"AchievementsWindow", "OfflineMessage"}}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.dialogs.front());
            if (step.opener) {
                ASSERT_TRUE(game.WaitForButton(step.opener));
                game.Click(step.opener);
            }
            std::string dialog;
            ASSERT_TRUE(game.WaitFor([&](const json& s) {
                for (const std::string& d : step.dialogs)
                    if (GameWindow::IsOpen(s, d)) dialog = d;
                return !dialog.empty();
            })) << game.State().dump();
            game.Key("Escape");
            ASSERT_TRUE(game.WaitFor([&](const json& s) { return !GameWindow::IsOpen(s, dialog); })) << game.State().dump();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_TRUE(noQuit(game.State())) << "no \"Leave the game?\" over the dialog: " << game.State().dump();
        }
        // With no dialog left the back key asks whether to leave, as before.
        game.Key("Escape");
        EXPECT_TRUE(game.WaitFor([](const json& s) { return GameWindow::IsOpen(s, "QuitPanel"); })) << game.State().dump();
    }
    // The rune's offer and the victory card are answered with their own buttons: the back key
    // opens no pause menu over them.
    Settings(true);
    const auto neighbours = Neighbours();
    struct Card {
        const char* dialog;
        int hero, target;
        std::vector<std::pair<int, int>> others;
    } const cards[] = {{"SelectSkillCanvas", 5, 13, {{13, 2}, {79, 1}}}, {"VictoryMenu", neighbours.at(75).front(), 75, {}}};
    for (const Card& card : cards) {
        SCOPED_TRACE(card.dialog);
        Board(3, card.hero, card.others);
        GameWindow game(desktop, dir / "data", {"--scene", "GameScene"});
        ASSERT_TRUE(game.WaitFor(InTurn)) << game.Log();
        const json s = game.State();
        game.ClickAt(s["cells"][std::to_string(card.target)][0], s["cells"][std::to_string(card.target)][1]);
        ASSERT_TRUE(game.WaitFor([&](const json& t) { return GameWindow::IsOpen(t, card.dialog); }, 40)) << game.State().dump();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        game.Key("Escape");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const json after = game.State();
        EXPECT_FALSE(GameWindow::IsOpen(after, "PauseMenu")) << after.dump();
        EXPECT_TRUE(GameWindow::IsOpen(after, card.dialog)) << after.dump();
        EXPECT_EQ(after["timeScale"], 1.0);
    }
}

TEST_F(DesktopInputTest, TextFieldsTakeAQuickClickReturnAndSelectAll) {
    Desktop desktop("1280x1024", false);
    DESKTOP(desktop);
    Settings(true);
    GameWindow game(desktop, dir / "data", {"--scene", "MainMenu"});
    ASSERT_TRUE(game.WaitForButton("AccountBtn")) << game.Log();
    game.Click("AccountBtn");
    ASSERT_TRUE(game.WaitForButton("EmailInput"));
    auto field = [&](const char* name) { return game.State()["fields"][name]; };
    // xdotool's click is a press and a release back to back: one frame of the game.
    game.Click("EmailInput");
    ASSERT_TRUE(game.WaitFor([](const json& s) { return s["fields"]["EmailInput"]["focused"] == true; })) << game.State().dump();
    game.Type("hero@example.com");
    ASSERT_TRUE(game.WaitFor([](const json& s) { return s["fields"]["EmailInput"]["text"] == "hero@example.com"; }))
        << game.State().dump();
    // Return goes on to the password, and is not a login.
    game.Key("Return");
    ASSERT_TRUE(game.WaitFor([](const json& s) { return s["fields"]["PasswordInput"]["focused"] == true; })) << game.State().dump();
    EXPECT_EQ(field("EmailInput")["focused"], false);
    game.Type("secret7");
    ASSERT_TRUE(game.WaitFor([](const json& s) { return s["fields"]["PasswordInput"]["length"] == 7; })) << game.State().dump();
    EXPECT_FALSE(field("PasswordInput").contains("text")) << "the password is never written out";
    // Ctrl+A marks the whole address; what is typed next replaces it.
    game.Click("EmailInput");
    ASSERT_TRUE(game.WaitFor([](const json& s) { return s["fields"]["EmailInput"]["focused"] == true; }));
    game.Key("ctrl+a");
    ASSERT_TRUE(game.WaitFor([](const json& s) { return s["fields"]["EmailInput"]["all"] == true; })) << game.State().dump();
    game.Type("x");
    EXPECT_TRUE(game.WaitFor([](const json& s) { return s["fields"]["EmailInput"]["text"] == "x"; })) << game.State().dump();
    EXPECT_EQ(field("EmailInput")["all"], false);
}

} // namespace
} // namespace valkyn::test
