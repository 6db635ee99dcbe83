// Where the window opens on real desktops (with and without a window manager), that it keeps its
// place across launches, and that Alt+Enter toggles fullscreen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

#include "tests/ui/window/DesktopWindow.h"

namespace valkyn::test {
namespace {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The window's client area as the X server has it, and the frame the window manager put round it.
Rect ClientArea(const Desktop& desktop, const std::string& id) {
    const std::string info = desktop.Run({"xwininfo", "-id", id});
    auto number = [&](const char* label) {
        std::smatch m;
        return std::regex_search(info, m, std::regex(std::string(label) + R"(:\s+(-?\d+))")) ? std::stoi(m[1]) : -1;
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")};
}

// left, right, top, bottom
std::vector<int> FrameOf(const Desktop& desktop, const std::string& id) {
    const std::string text = desktop.Run({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(R"(= (\d+), (\d+), (\d+), (\d+))"))) return {0, 0, 0, 0};
    return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
}

struct Screen {
    int w, h;
    bool wm;
};

class DesktopPlacementTest : public ::testing::TestWithParam<Screen> {
protected:
    DesktopPlacementTest() {
        dir = fs::temp_directory_path() / ("valkyn-place-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam().w) + "x" +
                                           std::to_string(GetParam().h) + (GetParam().wm ? "-wm" : ""));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    ~DesktopPlacementTest() override { fs::remove_all(dir); }
    fs::path dir;
};

// Waits until the X server shows the window at the size the game says it has.
Rect Settled(const Desktop& desktop, GameWindow& game, bool fullscreen) {
    Rect r;
    game.WaitFor([&](const json& s) {
        if (s["window"]["fullscreen"] != fullscreen) return false;
        r = ClientArea(desktop, game.WindowId());
        return r.w == s["window"]["w"] && r.h == s["window"]["h"] && r.w > 0;
    });
    // The window manager may still be moving it into place.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return ClientArea(desktop, game.WindowId());
}

TEST_P(DesktopPlacementTest, TheFirstWindowFillsTheUsableHeightInTheGamesShapeAndNoMore) {
    const Screen screen = GetParam();
    Desktop desktop(std::to_string(screen.w) + "x" + std::to_string(screen.h), screen.wm);
    ASSERT_FALSE(desktop.x.display.empty()) << "Xvfb could not be started (scripts/setup installs xvfb)";
    ASSERT_EQ(desktop.managed, screen.wm) << "scripts/setup installs openbox; it said: " << ReadAll(desktop.wmLog);
    GameWindow game(desktop, dir / "data", {"--scene", "MainMenu"});
    ASSERT_TRUE(game.WaitFor([](const json& s) { return s.contains("window"); })) << game.Log();
    const Rect r = Settled(desktop, game, false);
    const std::vector<int> f = FrameOf(desktop, game.WindowId()); // left, right, top, bottom
    if (screen.wm) {
        EXPECT_GT(f[2], 0) << "openbox gives it a title bar";
    }
    SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h));
    // Frame and all on the screen: the title bar can be taken and the hearts are not cut.
    EXPECT_GE(r.x - f[0], 0);
    EXPECT_GE(r.y - f[2], 0);
    EXPECT_LE(r.x + r.w + f[1], screen.w);
    EXPECT_LE(r.y + r.h + f[3], screen.h);
    // As tall as the screen allows, in the game's 9:16.
    EXPECT_GE(r.h + f[2] + f[3], screen.h - 2);
    EXPECT_NEAR(static_cast<double>(r.w) / r.h, 9.0 / 16.0, 0.005);
    EXPECT_EQ(game.Close(), 0) << game.Log();
}

TEST_P(DesktopPlacementTest, AnAskedSizeLargerThanTheScreenIsShrunkInItsShape) {
    const Screen screen = GetParam();
    Desktop desktop(std::to_string(screen.w) + "x" + std::to_string(screen.h), screen.wm);
    ASSERT_FALSE(desktop.x.display.empty());
    GameWindow game(desktop, dir / "data", {"--scene", "MainMenu", "--size", "1200x2000"});
    ASSERT_TRUE(game.WaitFor([](const json& s) { return s.contains("window"); })) << game.Log();
    const Rect r = Settled(desktop, game, false);
    const std::vector<int> f = FrameOf(desktop, game.WindowId());
    EXPECT_LE(r.y + r.h + f[3], screen.h);
    EXPECT_GE(r.y - f[2], 0);
    EXPECT_NEAR(static_cast<double>(r.w) / r.h, 1200.0 / 2000.0, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Screens, DesktopPlacementTest,
                         ::testing::Values(Screen{1366, 768, false}, Screen{1366, 768, true}, Screen{1280, 800, false},
                                           Screen{1280, 800, true}, Screen{1920, 1080, false}, Screen{1920, 1080, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h) +
                                    (info.param.wm ? "WithOpenbox" : "Bare");
                         });

TEST(DesktopPlacement, SizePlaceAndFullscreenComeBackAndAltEnterToggles) {
    const fs::path dir = fs::temp_directory_path() / ("valkyn-remember-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    Desktop desktop("1366x768", true);
    ASSERT_TRUE(desktop.managed) << "scripts/setup installs xvfb and openbox";
    Rect moved;
    {
        GameWindow game(desktop, dir / "data", {"--scene", "MainMenu"});
        ASSERT_TRUE(game.WaitFor([](const json& s) { return s.contains("window"); })) << game.Log();
        Settled(desktop, game, false);
        // The player makes it smaller and drags it to the left.
        desktop.Run({"xdotool", "windowsize", "--sync", game.WindowId(), "360", "640"});
        desktop.Run({"xdotool", "windowmove", "--sync", game.WindowId(), "40", "60"});
        ASSERT_TRUE(game.WaitFor([](const json& s) { return s["window"]["w"] == 360 && s["window"]["h"] == 640; }))
            << game.State().dump();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        moved = ClientArea(desktop, game.WindowId());
        ASSERT_EQ(game.Close(), 0) << game.Log();
    }
    {
        GameWindow game(desktop, dir / "data", {"--scene", "MainMenu"});
        ASSERT_TRUE(game.WaitFor([](const json& s) { return s.contains("window"); })) << game.Log();
        const Rect back = Settled(desktop, game, false);
        EXPECT_EQ(back.w, 360);
        EXPECT_EQ(back.h, 640);
        EXPECT_EQ(back.x, moved.x);
        EXPECT_EQ(back.y, moved.y);
        // Alt+Enter: fullscreen, and the launch after keeps it.
        game.Key("alt+Return");
        ASSERT_TRUE(game.WaitFor([](const json& s) { return s["window"]["fullscreen"] == true; })) << game.State().dump();
        const Rect full = Settled(desktop, game, true);
        EXPECT_EQ(full.w, 1366);
        EXPECT_EQ(full.h, 768);
        ASSERT_EQ(game.Close(), 0) << game.Log();
    }
    {
        GameWindow game(desktop, dir / "data", {"--scene", "MainMenu"});
        ASSERT_TRUE(game.WaitFor([](const json& s) { return s["window"]["fullscreen"] == true; })) << game.Log();
        // And again: back to the window it was.
        game.Key("alt+Return");
        ASSERT_TRUE(game.WaitFor([](const json& s) { return s["window"]["fullscreen"] == false; })) << game.State().dump();
        const Rect windowed = Settled(desktop, game, false);
        EXPECT_EQ(windowed.w, 360);
        EXPECT_EQ(windowed.h, 640);
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace valkyn::test

namespace valkyn::test {
namespace {

// A still menu is drawn once and then left alone; hidden and shown again (as when a window over it
// goes away), it is drawn again at once, though nothing in it changed.
TEST(DesktopIdle, AStillMenuIsNotDrawnAgainUntilTheWindowIsShownAgain) {
    const fs::path dir = fs::temp_directory_path() / ("valkyn-still-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    for (bool wm : {false, true}) {
        SCOPED_TRACE(wm ? "with openbox" : "without a window manager");
        Desktop desktop("1280x1024", wm);
        ASSERT_FALSE(desktop.x.display.empty());
        GameWindow game(desktop, dir / "data", {"--scene", "MainMenu"});
        // The welcome of a first start is closed first: then nothing moves.
        ASSERT_TRUE(game.WaitFor([](const json& s) { return s["buttons"].contains("PlayBtn") || s["buttons"].contains("WelcomeMessageBtn"); }))
            << game.Log();
        if (game.State()["buttons"].contains("WelcomeMessageBtn")) game.Click("WelcomeMessageBtn");
        ASSERT_TRUE(game.WaitFor([](const json& s) { return s["open"].empty() && s["buttons"].contains("PlayBtn"); }, 10))
            << game.State()["open"].dump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const long long before = game.State()["drawn"];
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const json still = game.State();
        EXPECT_EQ(still["drawn"], before) << "frames were drawn on a still menu";
        desktop.Run({"xdotool", "windowunmap", "--sync", game.WindowId()});
        desktop.Run({"xdotool", "windowmap", "--sync", game.WindowId()});
        EXPECT_TRUE(game.WaitFor([&](const json& s) { return s["drawn"].get<long long>() > before; }, 5)) << game.State().dump();
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace valkyn::test
