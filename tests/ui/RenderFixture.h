/*
 * Draws the current scene into an offscreen target and compares single pixels with computed
 * colours. Open comes first, since it makes the target, art and renderer the rest depend on; a
 * test then loads a scene, steps the harness and calls DrawAndCapture. At and AtTarget read the
 * captured copy, so a change in the scene shows only after another capture. Expected and Blend
 * give the wanted colour in the same 0 to 255 channels, and EXPECT_RGB_NEAR compares the two
 * within a tolerance.
 */
#pragma once
// A software renderer drawing into memory (no display needed), with pixel reads in screen
// coordinates (origin bottom left, like the engine's screen).
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>

#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screenshot.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/Viewport.h"
#include "engine/render/Window.h"
#include "tests/support/Harness.h"

namespace valkyn::test {

struct Rgb {
    int r, g, b;
};

// Rounds to the nearest step, so 0.5 becomes 128, and drops the colour's alpha.
inline Rgb Expected(engine::Color c) {
    return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
            static_cast<int>(std::lround(c.b * 255))};
}

// What a colour drawn with an alpha over another gives.
inline Rgb Blend(engine::Color top, float alpha, engine::Color under) {
    // Mixed as floats and rounded once at the end. Only the alpha argument counts, not top's own.
    return Expected(engine::Color{top.r * alpha + under.r * (1 - alpha), top.g * alpha + under.g * (1 - alpha),
                                  top.b * alpha + under.b * (1 - alpha), 1});
}

class RenderFixture : public ::testing::Test {
protected:
    void Open(int width, int height) {
        target = std::make_unique<engine::OffscreenTarget>(width, height);
        art = std::make_unique<engine::SpriteSource>();
        art->SetRenderer(target->renderer());
        renderer = std::make_unique<engine::Renderer>(target->renderer());
        renderer->SetArt(art.get());
        renderer->SetViewport(engine::Viewport::Fit(width, height));
    }
    // The screen size is static and would otherwise carry over into the next test.
    ~RenderFixture() override {
        engine::Screen::width = 1080;
        engine::Screen::height = 1920;
    }

    void DrawAndCapture() {
        renderer->Draw();
        frame = engine::Screenshot::Capture(target->renderer());
    }

    // The pixel at a screen position of the viewport (origin bottom left).
    Rgb At(engine::Vec2 screen) const {
        const engine::Viewport& vp = renderer->viewport();
        int x = vp.x + static_cast<int>(screen.x);
        // Flips the row: in a 500 high viewport starting at row 0, screen y 0 is row 499 and y 499
        // is row 0.
        int y = vp.y + vp.height - 1 - static_cast<int>(screen.y);
        return AtTarget(x, y);
    }
    // The pixel at a position of the whole target (origin top left).
    Rgb AtTarget(int x, int y) const {
        // A failed expectation does not stop the function, so the clamp below keeps the read
        // inside the frame.
        EXPECT_TRUE(x >= 0 && y >= 0 && x < frame->w && y < frame->h) << x << "," << y;
        x = std::clamp(x, 0, frame->w - 1);
        y = std::clamp(y, 0, frame->h - 1);
        // The pitch is in bytes and may include padding, so it is divided by four rather than
        // replaced by the width.
        uint32_t p = static_cast<const uint32_t*>(frame->pixels)[y * (frame->pitch / 4) + x];
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }
    engine::Vec2 WorldToScreen(engine::Vec2 world) const { return engine::Camera::main()->WorldToScreenPoint(world); }

    // Members are destroyed from last to first, so the renderer goes before the art it points to,
    // and both before the target whose SDL renderer they use.
    Harness harness;
    std::unique_ptr<engine::OffscreenTarget> target;
    std::unique_ptr<engine::SpriteSource> art;
    std::unique_ptr<engine::Renderer> renderer;
    engine::SurfacePtr frame;
};

// Each colour is evaluated once. A braced Rgb needs parentheses around it, or the preprocessor
// splits it at its commas.
#define EXPECT_RGB_NEAR(actual, expected, tol)                                                                         \
    do {                                                                                                               \
        Rgb a_ = (actual), e_ = (expected);                                                                            \
        EXPECT_TRUE(std::abs(a_.r - e_.r) <= (tol) && std::abs(a_.g - e_.g) <= (tol) && std::abs(a_.b - e_.b) <= (tol)) \
            << "got (" << a_.r << "," << a_.g << "," << a_.b << "), expected (" << e_.r << "," << e_.g << "," << e_.b   \
            << ")";                                                                                                    \
    } while (0)

} // namespace valkyn::test
