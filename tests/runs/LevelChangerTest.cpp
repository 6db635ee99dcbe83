// The scene-change curtain: its timing, the interface it hides and the scene it loads.
#include <gtest/gtest.h>

#include <string>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "game/content/CurtainAnimations.h"
#include "game/ui/LevelChanger.h"
#include "tests/support/Harness.h"

namespace {

using game::CurtainAnimations;
using game::LevelChanger;

// Plain pointers to objects of the Start scene. They own nothing, and the tests do not read them
// once another scene has been loaded.
struct Curtain {
    LevelChanger* Changer = nullptr;
    engine::GameObject* Canvas = nullptr;
    engine::GameObject* Guard = nullptr;
};

// Called from within the scene's load callback, so the objects are made as part of that scene.
Curtain BuildCurtain() {
    Curtain c;
    c.Canvas = engine::GameObject::Create("Canvas");
    c.Guard = engine::GameObject::Create("Guard");
    engine::GameObject* obj = engine::GameObject::Create("LevelChanger");
    auto* animator = obj->AddComponent<engine::Animator>();
    animator->SetController(CurtainAnimations::Curtain());
    c.Changer = obj->AddComponent<LevelChanger>();
    // The members are filled in after AddComponent but before the first frame is stepped.
    c.Changer->Animator = animator;
    c.Changer->CanvasesToDisable = {c.Canvas};
    c.Changer->Image = c.Guard;
    return c;
}

TEST(LevelChanger, LoadsTheSceneBehindTheCurtainAfterItsDelay) {
    valkyn::test::Harness h;
    int loads = 0;
    engine::SceneManager::Register("Next", [&loads] { ++loads; });
    Curtain c;
    h.LoadScene("Start", [&c] { c = BuildCurtain(); });
    h.Step(1);
    engine::Time::timeScale = 0.0f;
    c.Changer->FadeToLevel("Next", true);
    // The change runs at full speed even from a paused game.
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1.0f);
    // The delay passes first, then the closing animation runs up to the point where it hides the
    // canvases. The extra 0.05 seconds steps past that point while the load, which comes later in
    // the animation, is still ahead.
    h.RunFor(LevelChanger::LOAD_DELAY + CurtainAnimations::READY_DISABLE_CANVASES + 0.05f);
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(c.Canvas->activeSelf());
    // READY_LOAD counts from the start of the animation, which is already under way, so running
    // for its whole length is sure to pass the load.
    h.RunFor(CurtainAnimations::READY_LOAD);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Next");
}

TEST(LevelChanger, WithoutLoadingItOnlyClosesTheCurtain) {
    valkyn::test::Harness h;
    int loads = 0;
    engine::SceneManager::Register("Next", [&loads] { ++loads; });
    Curtain c;
    h.LoadScene("Start", [&c] { c = BuildCurtain(); });
    h.Step(1);
    c.Changer->FadeToLevel("Next", false);
    h.RunFor(4.0f);
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(c.Canvas->activeSelf());
    // The name is kept although no load was asked for; the call to Load below depends on that.
    EXPECT_EQ(c.Changer->SceneToLoad(), "Next");
    // The curtain's own Load still goes where it was told.
    c.Changer->Load();
    h.Step(1);
    EXPECT_EQ(loads, 1);
}

TEST(LevelChanger, TheTouchGuardGoesTwoSecondsIntoTheScene) {
    valkyn::test::Harness h;
    Curtain c;
    h.LoadScene("Start", [&c] { c = BuildCurtain(); });
    // The two runs stop 0.1 seconds before and 0.1 seconds after GUARD_SECONDS, so the guard can
    // go neither early nor late.
    h.RunFor(LevelChanger::GUARD_SECONDS - 0.1f);
    EXPECT_TRUE(c.Guard->activeSelf());
    h.RunFor(0.2f);
    EXPECT_FALSE(c.Guard->activeSelf());
}

TEST(LevelChanger, LoadWithoutASceneDoesNothing) {
    valkyn::test::Harness h;
    Curtain c;
    h.LoadScene("Start", [&c] { c = BuildCurtain(); });
    h.Step(1);
    c.Changer->Load();
    // The frame gives a change of scene the chance to happen; without it the check could pass too
    // soon.
    h.Step(1);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Start");
}

} // namespace
