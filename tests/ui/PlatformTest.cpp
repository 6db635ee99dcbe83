// The pieces of the SDL back end that work without a window: viewport fitting, the input
// mapping, the camera's fixed width, flip books, text layout and screenshot files.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <filesystem>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/render/FixedWidthCamera.h"
#include "engine/render/FlipBook.h"
#include "engine/render/FontLibrary.h"
#include "engine/render/Screenshot.h"
#include "engine/render/SdlInput.h"
#include "engine/render/TextLayout.h"
#include "engine/render/Viewport.h"
#include "tests/support/Harness.h"

namespace valkyn::test {
namespace {

using engine::InputEvent;
using engine::Vec2;
using engine::Viewport;

// Fit keeps the picture's width to height ratio between 9:21 and 3:4. A window outside that range
// gets a centred viewport with bars, and one inside it is used whole.
TEST(ViewportTest, WindowsOutsideThePortraitRangeGetBars) {
    struct Case {
        int w, h;
        Viewport expected;
    };
    // The six expected numbers are the viewport's x, y, width and height, then the window's own
    // size. For 1920x1080 the width is 1080 * 3 / 4 = 810 and the bar (1920 - 810) / 2 = 555. For
    // 400x1400 the height is 400 * 21 / 9 = 933 and the bar 233, both rounded down. A window of no
    // size must give zeros and not divide by its height.
    const Case cases[] = {
        {540, 960, {0, 0, 540, 960, 540, 960}},       // a phone shape fills the window
        {900, 1200, {0, 0, 900, 1200, 900, 1200}},    // 3:4 exactly still fills
        {1920, 1080, {555, 0, 810, 1080, 1920, 1080}}, // landscape: bars left and right
        {400, 1400, {0, 233, 400, 933, 400, 1400}},   // taller than 9:21: bars above and below
        {0, 0, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Names the window size in a failure, since the cases share one assertion.
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(Viewport::Fit(c.w, c.h), c.expected);
    }
}

// A left button event as SDL sends it: x and y in window points, y counted down from the top. The
// default id 0 stands for a real mouse; SDL_TOUCH_MOUSEID marks the copy SDL makes of a touch.
SDL_Event MouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// SDL gives a finger's place as fractions of the window, 0 to 1 with y from the top, so unlike the
// mouse it needs no points-to-pixels factor.
SDL_Event Finger(Uint32 type, float x, float y, SDL_FingerID id) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.fingerId = id;
    return e;
}

// Both devices end in the same events, so the test sends a mouse click and then a touch, with a
// false second pointer inside each, and counts what comes out.
TEST(SdlInputTest, MouseAndTouchFeedOnePointerInViewportPixelsFromTheBottomLeft) {
    engine::SdlInput input;
    // A hi-DPI window of 960x540 points drawn at 1920x1080 pixels, with bars left and right.
    input.SetLayout(Viewport::Fit(1920, 1080), 960, 540);
    std::vector<InputEvent> out;
    // 540 - 10 from the top is 10 points above the bottom edge; input events count y upwards.
    input.Handle(MouseButton(SDL_MOUSEBUTTONDOWN, 480, 540 - 10));
    // SDL's mouse copy of a touch is not a second pointer.
    input.Handle(MouseButton(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_TOUCH_MOUSEID));
    input.Handle(MouseButton(SDL_MOUSEBUTTONUP, 480, 540 - 10));
    input.Handle(Finger(SDL_FINGERDOWN, 0.5f, 0.25f, 7));
    input.Handle(Finger(SDL_FINGERDOWN, 0.1f, 0.1f, 8)); // a second finger is ignored
    input.Handle(Finger(SDL_FINGERUP, 0.1f, 0.1f, 8));
    input.Handle(Finger(SDL_FINGERUP, 0.5f, 0.25f, 7));
    input.Poll(out);
    // Two events from the mouse and two from finger 7. The touch copy and finger 8 would raise the
    // count if they were let through.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].type, InputEvent::Type::PointerDown);
    // x: 480 points = 960 pixels, less the 555 pixel bar; y: 10 points from the bottom = 20 pixels.
    EXPECT_EQ(out[0].position, (Vec2{405, 20}));
    EXPECT_EQ(out[1].type, InputEvent::Type::PointerUp);
    EXPECT_EQ(out[2].type, InputEvent::Type::PointerDown);
    // The finger at (0.5, 0.25) is 960 pixels across, less the 555 pixel bar, and 1080 * 0.25 =
    // 270 pixels down, so 810 up.
    EXPECT_EQ(out[2].position, (Vec2{960 - 555, 1080 - 270}));
    EXPECT_EQ(out[3].type, InputEvent::Type::PointerUp);
    // Emptied first, so that what is found after the second Poll can only come from that Poll:
    // events are handed out once.
    out.clear();
    input.Poll(out);
    EXPECT_TRUE(out.empty());
}

// Four keys are sent twice each, which makes eight events, and three must come out: Escape and the
// Android back button as Escape, then Q. Z has no mapping and gives nothing.
TEST(SdlInputTest, EscapeAndTheBackButtonAreTheBackKeyAndRepeatsAreDropped) {
    engine::SdlInput input;
    std::vector<InputEvent> out;
    for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_AC_BACK, SDLK_q, SDLK_z}) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        input.Handle(e);
        // The same event again with the repeat flag set, as SDL sends it while a key is held down.
        e.key.repeat = 1;
        input.Handle(e);
    }
    input.Poll(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].key, engine::Key::Escape);
    EXPECT_EQ(out[1].key, engine::Key::Escape);
    EXPECT_EQ(out[2].key, engine::Key::Q);
}

// The plain A sits between the two Ctrl presses, so a count of two shows that either Ctrl key
// works and that the letter alone makes no key event.
TEST(SdlInputTest, CtrlAIsTheSelectAllShortcutAndAPlainAIsNoKey) {
    engine::SdlInput input;
    std::vector<InputEvent> out;
    for (Uint16 mod : {Uint16{KMOD_LCTRL}, Uint16{KMOD_NONE}, Uint16{KMOD_RCTRL}}) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_a;
        e.key.keysym.mod = mod;
        input.Handle(e);
    }
    input.Poll(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].key, engine::Key::SelectAll);
    EXPECT_EQ(out[1].key, engine::Key::SelectAll);
}

// A window that loses focus may never see the button come up. The pointer is therefore released by
// hand, or it would stay held.
TEST(SdlInputTest, LosingFocusMidPressReleasesThePointerWhereNothingIsHit) {
    engine::SdlInput input;
    input.SetLayout(Viewport::Fit(540, 960), 540, 960);
    std::vector<InputEvent> out;
    input.ReleasePointer(); // nothing held: nothing sent
    input.Handle(MouseButton(SDL_MOUSEBUTTONDOWN, 100, 100));
    input.ReleasePointer();
    input.Handle(MouseButton(SDL_MOUSEBUTTONUP, 100, 100)); // the real release later is not a second one
    input.Poll(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].type, InputEvent::Type::PointerUp);
    // A negative x lies outside the viewport, so this release cannot land on a button and count as
    // a click.
    EXPECT_LT(out[1].position.x, 0);
}

// The height shown has to follow the shape for the width to stay 9: an orthographic size of 8 at
// 1080x1920, 10 at 720x1600 and 6 at 900x1200.
TEST(FixedWidthCameraTest, TheWorldWidthStaysWhateverTheScreensShape) {
    Harness harness;
    engine::GameObject* go = engine::GameObject::Create("Camera");
    auto* cam = go->AddComponent<engine::Camera>();
    auto* fit = go->AddComponent<engine::FixedWidthCamera>();
    fit->worldWidth = 9.0f;
    for (auto [w, h] : {std::pair{1080, 1920}, std::pair{720, 1600}, std::pair{900, 1200}}) {
        engine::Screen::width = w;
        engine::Screen::height = h;
        // The new size takes effect when a frame runs, so the camera is measured after the step.
        harness.Step();
        Vec2 left = cam->ScreenToWorldPoint({0, h * 0.5f});
        Vec2 right = cam->ScreenToWorldPoint({static_cast<float>(w), h * 0.5f});
        EXPECT_NEAR(right.x - left.x, 9.0f, 1e-4f) << w << "x" << h;
    }
    // Screen's size is static and outlives this test, so it is put back for the tests that follow
    // in the same process.
    engine::Screen::width = 1080;
    engine::Screen::height = 1920;
}

TEST(FlipBookTest, FramesAdvanceAtTheRateAndAOneShotSwitchesItsObjectOff) {
    Harness harness;
    std::vector<std::shared_ptr<engine::Sprite>> frames;
    // Sprites are compared by pointer, so three empty ones are enough to tell the frames apart.
    for (int i = 0; i < 3; ++i) frames.push_back(std::make_shared<engine::Sprite>());
    engine::GameObject* go = engine::GameObject::Create("Effect");
    auto* r = go->AddComponent<engine::SpriteRenderer>();
    auto* book = go->AddComponent<engine::FlipBook>();
    book->frames = frames;
    book->framesPerSecond = 10.0f; // 6 frames of 1/60 s each
    book->loop = false;
    book->deactivateAtEnd = true;
    // Play shows the first frame at once, before a step has run.
    book->Play();
    EXPECT_EQ(r->sprite, frames[0]);
    harness.Step(6);
    EXPECT_EQ(r->sprite, frames[1]);
    harness.Step(6);
    EXPECT_EQ(r->sprite, frames[2]);
    // The last frame keeps its full six steps like the others; the object goes off only at the end
    // of them, after 18 steps in total.
    EXPECT_TRUE(go->activeSelf());
    harness.Step(6);
    EXPECT_FALSE(go->activeSelf());
    // Taken again from a pool: it plays from the start.
    go->SetActive(true);
    // Switching the object on is enough to restart it; there is no second call to Play.
    EXPECT_EQ(r->sprite, frames[0]);
    EXPECT_TRUE(book->IsPlaying());
}

// gtest builds a new fixture for each test, so each has a FontLibrary of its own. The tests do not
// close the fonts they get from it.
class TextLayoutTest : public ::testing::Test {
protected:
    engine::FontLibrary fonts;
};

// Lay takes the box's width and height, whether to wrap, then the horizontal and vertical
// alignment: -1 is left or bottom, 1 is right or top.
TEST_F(TextLayoutTest, LinesBreakAtSpacesToFitAndAlignInTheirBox) {
    TTF_Font* font = fonts.Get("ui", 20);
    std::vector<engine::TextRun> runs{{"alpha beta gamma delta", engine::Color::White()}};
    // Laid in a box far too wide, this gives the text's natural width. The narrower boxes are
    // fractions of it, so the test does not depend on the font's exact measures.
    engine::TextBlock one = engine::TextLayout::Lay(font, runs, 1000, 100, true, -1, 1);
    EXPECT_EQ(one.lineCount, 1);
    engine::TextBlock narrow = engine::TextLayout::Lay(font, runs, one.width * 0.6f, 100, true, -1, 1);
    EXPECT_EQ(narrow.lineCount, 2);
    EXPECT_LE(narrow.width, one.width * 0.6f);
    // With wrapping off the same narrow box keeps one line, which may run past the edge.
    engine::TextBlock overflow = engine::TextLayout::Lay(font, runs, one.width * 0.6f, 100, false, -1, 1);
    EXPECT_EQ(overflow.lineCount, 1);
    // Right aligned and at the bottom: the piece ends at the box's right edge and bottom.
    engine::TextBlock br = engine::TextLayout::Lay(font, runs, 1000, 100, true, 1, -1);
    ASSERT_EQ(br.pieces.size(), 1u);
    EXPECT_NEAR(br.pieces[0].x + one.width, 1000.0f, 1.0f);
    // A piece's y is counted down from the top of the box, so bottom alignment means y plus the
    // height reaches 100.
    EXPECT_NEAR(br.pieces[0].y + br.height, 100.0f, 1.0f);
    // Explicit line breaks always break.
    engine::TextBlock lines = engine::TextLayout::Lay(font, {{"a\nb\n", engine::Color::White()}}, 1000, 100, false, 0, 0);
    // The closing line break opens a third, empty line after "a" and "b".
    EXPECT_EQ(lines.lineCount, 3);
}

// Each run has one colour, so a line with three runs needs three pieces, placed left to right in
// the order of the runs.
TEST_F(TextLayoutTest, ColouredRunsStayInTheirOwnPieces) {
    TTF_Font* font = fonts.Get("ui", 20);
    engine::Color gold = engine::Color::Rgb8(255, 217, 22);
    engine::TextBlock b = engine::TextLayout::Lay(font, {{"Pressed ", engine::Color::White()}, {"3", gold}, {" times", engine::Color::White()}},
                                                  1000, 100, true, -1, 1);
    ASSERT_EQ(b.pieces.size(), 3u);
    EXPECT_EQ(b.pieces[1].text, "3");
    EXPECT_EQ(b.pieces[1].color, gold);
    EXPECT_GT(b.pieces[1].x, b.pieces[0].x);
    EXPECT_GT(b.pieces[2].x, b.pieces[1].x);
}

// The path is looked up when the font is asked for: SetPath accepts a missing file and Get throws.
TEST_F(TextLayoutTest, AMissingFontNamesItsFileAndPackage) {
    fonts.SetPath("title", "/nonexistent/Title.otf");
    try {
        fonts.Get("title", 20);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/Title.otf"), std::string::npos) << e.what();
    }
    // DefaultPath is static and does not see the path set on this library.
    EXPECT_EQ(engine::FontLibrary::DefaultPath("title"), "/usr/share/fonts/opentype/sortsmill/GoudyBookletter1911.otf");
    EXPECT_NO_THROW(fonts.Get("ui", 12));
}

TEST(ScreenshotTest, APngIsWrittenWholeAndBadPathsFailBeforeDrawing) {
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("valkyn-shot-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    engine::SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, 4, 3, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_FillRect(s.get(), nullptr, 0xFF336699);
    fs::path file = dir / "shot.png";
    engine::Screenshot::SavePng(s.get(), file);
    // Reading the file back with SDL_image shows that it is a complete PNG of the right size.
    engine::SurfacePtr back(IMG_Load(file.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->w, 4);
    EXPECT_EQ(back->h, 3);
    size_t entries = 0;
    // Each regular file adds one, so a temporary file left next to the picture would make two.
    for (auto& e : fs::directory_iterator(dir)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1u); // no temporary left behind

    // Refused are a file in a folder that does not exist and a path that is itself a folder; a
    // picture already there may be written over.
    EXPECT_THROW(engine::Screenshot::CheckWritable(dir / "missing" / "shot.png"), std::runtime_error);
    EXPECT_THROW(engine::Screenshot::CheckWritable(dir), std::runtime_error);
    EXPECT_NO_THROW(engine::Screenshot::CheckWritable(file));
    fs::remove_all(dir);
}

} // namespace
} // namespace valkyn::test
