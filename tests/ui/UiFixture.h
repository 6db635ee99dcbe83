/*
 * Gives interface tests a headless engine with a screen of known size and builds canvases and
 * anchored elements in it. The screen size lives in static members that outlast a test, so it is
 * set before and after each one. A test makes a canvas first and then hangs elements from it or
 * from other elements.
 */
#pragma once
// A headless engine with one canvas, and helpers to build interface elements in it.
#include <gtest/gtest.h>

#include <string>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/Harness.h"

namespace valkyn::test {

class UiFixture : public ::testing::Test {
protected:
    // The harness member is constructed before this body runs, so the size is set with the engine
    // already in place.
    UiFixture() { SetScreen(1080, 1920); }
    // Undoes any size a test has chosen through SetScreen, so the next test does not inherit it.
    ~UiFixture() override { SetScreen(1080, 1920); }

    static void SetScreen(int w, int h) {
        engine::Screen::width = w;
        engine::Screen::height = h;
    }

    engine::Canvas* MakeCanvas(int sortingOrder = 0, const std::string& name = "Canvas") {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->AddComponent<engine::RectTransform>();
        auto* c = go->AddComponent<engine::Canvas>();
        c->sortingOrder = sortingOrder;
        return c;
    }

    // An element at an anchor point of its parent (pivot at the same point).
    engine::GameObject* Element(const std::string& name, engine::Component* parent, engine::Vec2 anchor,
                                engine::Vec2 position, engine::Vec2 size) {
        engine::GameObject* go = engine::GameObject::Create(name, &parent->transform());
        go->AddComponent<engine::RectTransform>()->Place(anchor, position, size);
        return go;
    }
    engine::GameObject* Element(const std::string& name, engine::GameObject* parent, engine::Vec2 anchor,
                                engine::Vec2 position, engine::Vec2 size) {
        // The parent needs a RectTransform of its own, because the overload above hangs the new
        // element from that component's transform. Elements and canvases made here have one.
        return Element(name, parent->GetComponent<engine::RectTransform>(), anchor, position, size);
    }

    Harness harness;
};

inline void ExpectRectNear(const engine::Rect& actual, const engine::Rect& expected, float tol = 0.01f) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.width, expected.width, tol);
    EXPECT_NEAR(actual.height, expected.height, tol);
}

} // namespace valkyn::test
