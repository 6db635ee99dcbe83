// Where the window goes on a desktop, worked out from the usable area and the window manager's
// frame (the real window's place is checked under Xvfb in tests/ui/window).
#include <gtest/gtest.h>

#include "engine/render/WindowPlacement.h"

namespace {

using engine::WindowFrame;
using engine::WindowPlacement;
using engine::WindowRect;

struct FirstCase {
    const char* name;
    WindowRect usable;
    WindowFrame frame;
    WindowRect expected;
};

TEST(WindowPlacement, TheFirstWindowIsTheTallestOfTheGamesShapeThatFitsWithItsFrame) {
    const FirstCase cases[] = {
        {"laptop, no window manager", {0, 0, 1366, 768}, {}, {467, 0, 432, 768}},
        {"laptop with a title bar", {0, 0, 1366, 768}, {20, 1, 5, 1}, {474, 20, 417, 743}},
        {"a panel at the top", {0, 32, 1920, 1048}, {24, 2, 2, 2}, {673, 56, 574, 1022}},
        {"a second display to the right", {1920, 0, 1280, 800}, {}, {2335, 0, 450, 800}},
        {"a short wide strip", {0, 0, 3000, 400}, {}, {1387, 0, 225, 400}},
    };
    for (const FirstCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowRect r = WindowPlacement::First(c.usable, c.frame);
        EXPECT_EQ(r, c.expected) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        EXPECT_TRUE(WindowPlacement::Inside(r, c.usable, c.frame));
    }
}

TEST(WindowPlacement, AnAskedSizeKeepsItsShapeAndIsNeverLargerThanTheArea) {
    const WindowRect laptop{0, 0, 1366, 768};
    EXPECT_EQ(WindowPlacement::Fit(540, 960, laptop, {}), (WindowRect{467, 0, 432, 768}));
    // Small enough: kept as asked, centred.
    EXPECT_EQ(WindowPlacement::Fit(270, 480, laptop, {}), (WindowRect{548, 144, 270, 480}));
    const WindowRect wide = WindowPlacement::Fit(2000, 500, laptop, {10, 0, 0, 0});
    EXPECT_EQ(wide.w, 1366);
    EXPECT_EQ(wide.h, 341);
}

TEST(WindowPlacement, ARememberedWindowComesBackWhereItWasOnlyWhileItFits) {
    const std::vector<WindowRect> displays{{0, 0, 1366, 768}, {1366, 0, 1920, 1080}};
    const WindowFrame frame{20, 1, 5, 1};
    // Where the player left it, on either display.
    EXPECT_EQ(WindowPlacement::Remembered({40, 60, 360, 640}, displays, frame), (WindowRect{40, 60, 360, 640}));
    EXPECT_EQ(WindowPlacement::Remembered({2000, 100, 500, 900}, displays, frame), (WindowRect{2000, 100, 500, 900}));
    // Its title bar above the screen, or a display gone: fitted into the first one and centred.
    EXPECT_EQ(WindowPlacement::Remembered({40, 5, 360, 640}, displays, frame), (WindowRect{503, 71, 360, 640}));
    EXPECT_EQ(WindowPlacement::Remembered({4000, 100, 540, 960}, displays, frame), WindowPlacement::Fit(540, 960, displays[0], frame));
}

} // namespace
