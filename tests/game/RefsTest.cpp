// A scene object the game keeps a reference to may go before the scene does; the code that
// reads the reference in a later frame must see it as gone and carry on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/SpriteRenderer.h"
#include "game/enemies/BaseEnemy.h"
#include "game/ui/GameMenu.h"
#include "game/ui/LevelChanger.h"
#include "game/units/Player.h"
#include "tests/support/GameHarness.h"

namespace valkyn::test {
namespace {

struct LostObject {
    std::string name;
    // The object the game holds; it is destroyed before the reading.
    std::function<engine::GameObject*(GameHarness&)> held;
    // Reads the reference again, as a later frame would.
    std::function<void(GameHarness&)> read;
};

int At(int column, int halfRow) {
    return GameHarness::CellAt(column, halfRow);
}
game::GameMenu* Menu() {
    return game::GameMenu::Instance.Get();
}

TEST(Refs, AnObjectGoneBeforeTheSceneIsSeenAsGoneByItsHolder) {
    const std::vector<LostObject> cases = {
        {"hearts row", [](GameHarness&) { return Menu()->HeartContainer.Get(); },
         [](GameHarness&) { Menu()->UpdateHearts(); }},
        {"flasks row", [](GameHarness&) { return Menu()->ManaContainer.Get(); },
         [](GameHarness&) { Menu()->UpdateMana(); }},
        {"skulls row", [](GameHarness&) { return Menu()->KillStreakParent.Get(); },
         [](GameHarness&) { Menu()->ResetKillStreakSkulls(); }},
        {"victory stars", [](GameHarness&) { return Menu()->Stars.Get(); },
         [](GameHarness&) { Menu()->HandleVictoryStats(true, true, true); }},
        {"curtain's canvases",
         [](GameHarness&) {
             auto* changer = game::LevelChanger::Instance.Get();
             return changer->CanvasesToDisable.empty() ? nullptr : changer->CanvasesToDisable.front().Get();
         },
         [](GameHarness&) { game::LevelChanger::Instance.Get()->DisableCanvases(); }},
        {"monster's stun mark", [](GameHarness& h) { return h.MonsterOn(At(0, 18))->StunEffect.Get(); },
         [](GameHarness& h) { h.MonsterOn(At(0, 18))->Stun(true); }},
        {"hero's spear picture",
         [](GameHarness& h) {
             auto& pictures = h.Hero()->SpriteRenderers;
             return pictures.size() < 2 || !pictures[1] ? nullptr : pictures[1]->gameObject();
         },
         [](GameHarness& h) { h.Hero()->FadeThenCall(0, 0.1f, nullptr); }},
    };
    for (const LostObject& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        h.Start({.heroCell = At(0, 6), .monsters = {{game::EnemyType::Minotaur, At(0, 18)}}});
        engine::GameObject* held = c.held(h);
        ASSERT_NE(held, nullptr);
        engine::Ref<engine::GameObject> watch(held);
        engine::Destroy(held);
        h.Step(1);
        ASSERT_FALSE(watch);
        EXPECT_EQ(c.held(h), nullptr);
        c.read(h);
        h.Step(2);
    }
}

} // namespace
} // namespace valkyn::test
