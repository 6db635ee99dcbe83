// The flashes of a blow: the hero's figure reddens when a blow reaches him (heart or shield), a
// struck monster's figure flashes as it falls, and every flash gives the figure its own colour
// back exactly, whatever the frame rate.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "game/board/Hex.h"
#include "game/content/FigureFlash.h"
#include "game/content/UnitAnimations.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/PoolTags.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"
#include "game/units/Throw.h"
#include "tests/support/GameHarness.h"

namespace {

using engine::Color;
using game::EnemyType;
using game::FigureFlash;
using game::GameState;
using valkyn::test::GameHarness;
using valkyn::test::GameSetup;

int At(int c, int h) { return GameHarness::CellAt(c, h); }

engine::SpriteRenderer* BodyOf(engine::GameObject& unit) {
    engine::Transform* figure = unit.transform().Find(game::UnitAnimations::FIGURE);
    return figure ? figure->gameObject()->GetComponent<engine::SpriteRenderer>() : nullptr;
}

GameSetup Hero(int hearts) {
    GameSetup s;
    s.heroCell = At(0, 6);
    s.hearts = s.totalHearts = hearts;
    return s;
}

bool SameRgb(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

struct FlashCase {
    const char* name;
    float fps;
    bool shielded;
    bool secondBlowMidway;
};

void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.name; }

class HeroHurtFlash : public ::testing::TestWithParam<FlashCase> {};

TEST_P(HeroHurtFlash, ReddensAtTheBlowAndRestoresTheColourExactly) {
    const FlashCase& c = GetParam();
    GameHarness h;
    h.Build(Hero(4));
    h.BeginFirstTurn();
    game::Player* hero = h.Hero();
    engine::SpriteRenderer* body = BodyOf(*hero->gameObject());
    ASSERT_NE(body, nullptr);
    // A colour of its own with a partial alpha, so that any drift or alpha change would show.
    const Color own{0.3f, 0.55f, 0.8f, 0.7f};
    body->color = own;
    if (c.shielded) hero->Health->ToggleShield(true, 2);

    const float dt = 1.0f / c.fps;
    hero->Health->TakeDamage(nullptr, true);
    // Red at once, in the frame of the blow; the alpha is never the flash's.
    EXPECT_GT(body->color.r, body->color.g + 0.3f);
    EXPECT_EQ(body->color.a, own.a);

    double flashStart = engine::Time::time;
    bool secondDone = !c.secondBlowMidway;
    double restoredAt = -1.0;
    for (int frame = 0; frame < static_cast<int>(2.0f / dt); ++frame) {
        h.engine().Frame(dt);
        const double since = engine::Time::time - flashStart;
        if (!secondDone && since >= FigureFlash::SECONDS * 0.5) {
            hero->Health->TakeDamage(nullptr, true);
            secondDone = true;
            flashStart = engine::Time::time;
            continue;
        }
        EXPECT_EQ(body->color.a, own.a);
        if (restoredAt < 0.0 && SameRgb(body->color, own)) restoredAt = since;
    }
    ASSERT_GE(restoredAt, 0.0) << "the flash never ended";
    // Over after its time, whatever the frame rate: not before, and at most one frame late.
    EXPECT_GE(restoredAt, FigureFlash::SECONDS - 1e-4);
    EXPECT_LE(restoredAt, FigureFlash::SECONDS + dt + 1e-4);
    EXPECT_EQ(body->color, own);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, HeroHurtFlash,
                         ::testing::Values(FlashCase{"heart lost at 60 fps", 60.0f, false, false},
                                           FlashCase{"heart lost at 10 fps", 10.0f, false, false},
                                           FlashCase{"shield blow at 60 fps", 60.0f, true, false},
                                           FlashCase{"shield blow at 10 fps", 10.0f, true, false},
                                           FlashCase{"second blow mid-flash at 60 fps", 60.0f, false, true},
                                           FlashCase{"second blow mid-flash at 10 fps", 10.0f, false, true}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// The pooled burst of a strike at the cell, shown now.
bool BurstShownAt(engine::Vec2 cell) {
    game::ObjectPooler* pool = game::ObjectPooler::SharedInstance.Get();
    if (!pool) return false;
    for (auto& ref : pool->PooledObjects) {
        engine::GameObject* obj = ref.Get();
        if (obj && obj->tag == game::PoolTags::MELEE_HIT_EFFECT && obj->activeSelf() &&
            std::abs(obj->transform().position().x - cell.x) < 0.01f && std::abs(obj->transform().position().y - cell.y) < 0.3f)
            return true;
    }
    return false;
}

// The hero hops from (0, 6) to (0, 8) past a Minotaur on (1, 7) and strikes it after the hop.
TEST(StrikeFlash, TheStruckMonsterBurstsAtTheHitFrameAndItsFigureFlashesThenRestores) {
    GameHarness h;
    GameSetup setup = Hero(4);
    setup.monsters = {{EnemyType::Minotaur, At(1, 7)}};
    h.Build(setup);
    h.Hero()->Throw->HoldingSpear = false;
    h.BeginFirstTurn();
    game::BaseEnemy* mino = h.MonsterOn(At(1, 7));
    ASSERT_NE(mino, nullptr);
    const engine::Vec2 cell = mino->CurrentHex->Pos();
    engine::SpriteRenderer* body = BodyOf(*mino->gameObject());
    auto* flash = mino->gameObject()->GetComponent<FigureFlash>();
    ASSERT_NE(body, nullptr);
    ASSERT_NE(flash, nullptr);
    const Color own = body->color;
    engine::Transform* heroFigure = h.Hero()->transform().Find(game::UnitAnimations::FIGURE);
    ASSERT_NE(heroFigure, nullptr);

    h.TapCell(At(0, 8));
    int hitFrame = -1;
    for (int frame = 0; frame < 240 && hitFrame < 0; ++frame) {
        ASSERT_FALSE(BurstShownAt(cell)) << "the burst came before the blow";
        ASSERT_FALSE(flash->Flashing());
        h.Step(1);
        if (mino->Dead) hitFrame = frame;
    }
    ASSERT_GE(hitFrame, 0) << "the Minotaur was never struck";
    // The frame of the blow shows the burst, and the hero's figure thrust well out towards the
    // monster; the monster's figure is lit by the next frame's look.
    EXPECT_TRUE(BurstShownAt(cell));
    const engine::Vec2 rest = h.Hero()->transform().position(), now = heroFigure->position();
    const engine::Vec2 toMonster = cell - rest;
    const float along = ((now.x - rest.x) * toMonster.x + (now.y - rest.y) * toMonster.y) /
                        std::sqrt(toMonster.x * toMonster.x + toMonster.y * toMonster.y);
    EXPECT_GT(along, 0.3f) << "the strike does not reach towards its target";
    h.Step(1);
    EXPECT_TRUE(flash->Flashing());
    EXPECT_FALSE(SameRgb(body->color, own));
    h.RunFor(FigureFlash::SECONDS + 0.05f);
    EXPECT_FALSE(flash->Flashing());
    EXPECT_TRUE(SameRgb(body->color, own));
}

} // namespace
