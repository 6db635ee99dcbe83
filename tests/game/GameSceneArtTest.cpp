// The game scene drawn with the window's art: the board, the figures and the highlights take
// the catalogue's pictures, and play is the same as with the plain shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/render/SpriteSource.h"
#include "game/board/BoardLayout.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/scenes/GameScene.h"
#include "game/misc/PoolTags.h"
#include "game/turn/GameManager.h"
#include "game/ui/CellMarks.h"
#include "game/units/Bomb.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"
#include "tests/support/GameHarness.h"

namespace valkyn::test {
namespace {

namespace fs = std::filesystem;
// Built from the source directory given at compile time, so the tests find the art whatever
// directory they are run from.
const fs::path ART = fs::path(VALKYN_SOURCE_DIR) / "game" / "content" / "art";

// A missing renderer or sprite reads as an empty name, so a comparison fails with a readable
// message instead of crashing.
std::string PictureOf(const engine::SpriteRenderer* r) { return r && r->sprite ? r->sprite->name : std::string(); }

// Gives the tests a harness whose scene draws from the real catalogue. The art is registered with
// the scene itself, which outlives a single test, so it has to be taken back afterwards or later
// tests would be left with a source that no longer exists.
class GameSceneArt : public ::testing::Test {
protected:
    // The body runs once both members exist and before a test lays its level, so the level's
    // objects already find the pictures.
    GameSceneArt() { game::GameScene::Register(art); }
    // The body runs before the members are destroyed, so the scene lets go of the source while it
    // is still alive.
    ~GameSceneArt() override { game::GameScene::ForgetArt(); }

    // Declared ahead of the harness and therefore destroyed after it, so the pictures outlast the
    // objects that draw them.
    engine::SpriteSource art{ART}; // headless: sizes, no pixels
    GameHarness h;
};

TEST_F(GameSceneArt, ALevelDrawsTheBoardAndTheHeroWithTheCataloguePictures) {
    h.StartLevel(GameHarness::FreshRun(1));
    ASSERT_TRUE(h.RunUntilState(game::GameState::PlayerTurn));
    int lava = 0;
    for (const game::BoardCellPlace& place : game::BoardLayout::Cells()) {
        game::Hex* cell = h.Cell(place.id);
        ASSERT_NE(cell, nullptr);
        const std::string ground = PictureOf(cell->HexRenderer);
        if (cell->HexType == game::HexType::Lava) {
            ++lava;
            EXPECT_EQ(ground, "hex/lava") << "cell " << place.id;
        } else {
            // Grass comes in several pictures, so only the start of the name is compared.
            // Searching backwards from position 0 can match nowhere but at the beginning, where it
            // returns 0.
            EXPECT_EQ(ground.rfind("hex/grass", 0), 0u) << "cell " << place.id << " draws " << ground;
        }
    }
    // Without a lava cell on the board, the lava check above would pass without having tested
    // anything.
    EXPECT_GT(lava, 0);
    EXPECT_EQ(PictureOf(h.Hero()->gameObject()->GetComponentInChildren<engine::SpriteRenderer>()), "units/hero");
}

TEST_F(GameSceneArt, LitCellsShowTheViablePictureAndATapHopsTheHero) {
    h.StartLevel(GameHarness::FreshRun(1));
    ASSERT_TRUE(h.RunUntilState(game::GameState::PlayerTurn));
    h.Step(1);
    // Stays at -1 until a lit cell without an occupant turns up; the first one found becomes the
    // hop's destination.
    int target = -1;
    for (const game::BoardCellPlace& place : game::BoardLayout::Cells()) {
        game::Hex* cell = h.Cell(place.id);
        // The overlay's alpha decides whether a cell counts as lit. A dark cell must also have a
        // fully transparent highlight, or a leftover picture would still be drawn.
        const bool lit = cell->OverlayColor().a > 0.0f;
        if (lit) {
            EXPECT_EQ(PictureOf(cell->HighlightRenderer.Get()), "overlay/viable") << "cell " << place.id;
            if (target < 0 && !cell->Occupant()) target = place.id;
        } else {
            EXPECT_EQ(cell->HighlightRenderer->color.a, 0.0f) << "cell " << place.id << " is dark but drawn";
        }
    }
    ASSERT_GE(target, 0) << "no lit cell to hop to";
    // Play must not depend on the art: a cell that looks reachable has to accept the hop.
    ASSERT_TRUE(h.PlayTurn(target)) << h.DescribeState();
    ASSERT_NE(h.Hero()->CurrentHex, nullptr);
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, target);
}

TEST_F(GameSceneArt, EachMonsterKindWearsItsOwnPicture) {
    // Starts from an empty setup, so the monsters on the board are the ones added below.
    h.Build({});
    const std::pair<game::EnemyType, std::string> kinds[] = {{game::EnemyType::Minotaur, "units/minotaur"},
                                                             {game::EnemyType::Demon, "units/demon"},
                                                             {game::EnemyType::Skeleton, "units/skeleton"},
                                                             {game::EnemyType::Ork, "units/ork"}};
    // The monsters go on cells 60, 63, 66 and 69, so that no two share a cell.
    int cell = 60;
    for (const auto& [kind, picture] : kinds) {
        game::BaseEnemy* monster = h.AddMonster(kind, cell);
        ASSERT_NE(monster, nullptr);
        EXPECT_EQ(PictureOf(monster->gameObject()->GetComponentInChildren<engine::SpriteRenderer>()), picture);
        cell += 3;
    }
}

int At(int column, int halfRow) { return GameHarness::CellAt(column, halfRow); }

// The marks sit on the object of the cell's highlight renderer, not on the cell itself. The result
// is null when the cell, the renderer or the component is missing.
game::CellMarks* MarksOf(const game::Hex* cell) {
    return cell && cell->HighlightRenderer ? cell->HighlightRenderer->gameObject()->GetComponent<game::CellMarks>() : nullptr;
}

// Alpha is left out on purpose of this check: a pulsing mark counts as shown even at its faintest.
bool Shows(const engine::SpriteRenderer* r) { return r && r->enabled() && r->sprite; }

// Pressing a monster lights its threats over the hero's reachable cells. Every cell then reads
// both ways: a reachable threatened cell keeps the viable rim over the hatch, threatened lava
// keeps its own look, and only the monster's own cell wears the inspection ring.
struct InspectCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    game::EnemyType kind;
    int monsterCell;
    // When this is not empty, the monster must threaten at least one of these cells or the case
    // fails.
    std::vector<int> lava;
};

class GameSceneArtInspect : public GameSceneArt, public ::testing::WithParamInterface<InspectCase> {};

TEST_P(GameSceneArtInspect, EveryCellShowsTheMarksOfItsState) {
    const InspectCase& c = GetParam();
    h.Start({.heroCell = At(0, 6), .monsters = {{c.kind, c.monsterCell}}, .lava = c.lava, .skills = {}});
    game::BaseEnemy* monster = h.MonsterOn(c.monsterCell);
    ASSERT_NE(monster, nullptr);
    h.PressCell(c.monsterCell);
    h.Step(2);
    int rims = 0, lavaThreats = 0;
    for (const game::BoardCellPlace& place : game::BoardLayout::Cells()) {
        game::Hex* cell = h.Cell(place.id);
        game::CellMarks* marks = MarksOf(cell);
        ASSERT_NE(marks, nullptr) << "cell " << place.id;
        // The expected marks are worked out from the cell's own state, so the test needs no list
        // of threatened cells for each monster kind.
        const bool threatened = cell->IsAttackHex();
        const bool rim = threatened && cell->IsViableHex();
        // A bool adds 1 or 0, so this counts the cells that are both threatened and reachable.
        rims += rim;
        EXPECT_EQ(Shows(marks->ViableRim.Get()), rim) << "cell " << place.id;
        EXPECT_EQ(Shows(marks->Inspected.Get()), place.id == c.monsterCell) << "cell " << place.id;
        // No bomb lies on this board, so inspecting a monster must not light the blast mark.
        EXPECT_FALSE(Shows(marks->Blast.Get())) << "cell " << place.id;
        if (threatened) {
            const bool lava = cell->HexType == game::HexType::Lava;
            lavaThreats += lava;
            EXPECT_EQ(PictureOf(cell->HighlightRenderer.Get()), lava ? "overlay/threatened-lava" : "overlay/threatened") << "cell " << place.id;
        }
        if (rim) {
            // Over the hatch, under the figures.
            EXPECT_GT(marks->ViableRim->sortingOrder, cell->HighlightRenderer->sortingOrder);
            // The hero's first renderer stands for the figures; a rim sorted above it would be
            // drawn across him.
            EXPECT_LT(marks->ViableRim->sortingOrder, h.Hero()->SpriteRenderers.front()->sortingOrder);
        }
    }
    // If no cell were both reachable and threatened, the rim checks would all have compared false
    // with false.
    EXPECT_GT(rims, 0) << "the case must light a reachable cell as threatened";
    if (!c.lava.empty()) {
        EXPECT_GT(lavaThreats, 0) << "the case must threaten a lava cell";
    }
    // Pressing the monster again ends the inspection and every mark goes.
    h.PressCell(c.monsterCell);
    h.Step(2);
    for (const game::BoardCellPlace& place : game::BoardLayout::Cells()) {
        game::CellMarks* marks = MarksOf(h.Cell(place.id));
        EXPECT_FALSE(Shows(marks->ViableRim.Get()) || Shows(marks->Inspected.Get())) << "cell " << place.id;
    }
}

// The Minotaur on (0, 10) shares the neighbour (0, 8) with the hero on (0, 6), which gives the
// case its rim, and its two lava cells touch the Minotaur. The other kinds stand where their own
// reach overlaps the hero's.
INSTANTIATE_TEST_SUITE_P(Kinds, GameSceneArtInspect,
                         ::testing::Values(InspectCase{"MinotaurNextToLava", game::EnemyType::Minotaur, At(0, 10), {At(1, 11), At(-1, 9)}},
                                           InspectCase{"SkeletonOnGrass", game::EnemyType::Skeleton, At(1, 9), {}},
                                           InspectCase{"DemonAtRange", game::EnemyType::Demon, At(0, 14), {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A bomb lying on the board marks the cells its blast will hit (its neighbours, not its own
// cell), pulsing; the marks go when it blows.
TEST_F(GameSceneArt, ALyingBombMarksItsBlastCellsUntilItBlows) {
    h.Start({.heroCell = At(0, 6), .monsters = {{game::EnemyType::Minotaur, At(-3, 15)}}, .lava = {}, .skills = {}});
    const int bombCell = At(2, 12);
    engine::GameObject* obj = game::ObjectPooler::SharedInstance->GetPooledObject(game::PoolTags::ORK_BOMB_TEMPLATE);
    ASSERT_NE(obj, nullptr);
    obj->SetActive(true);
    auto* bomb = obj->GetComponent<game::Bomb>();
    ASSERT_NE(bomb, nullptr);
    // Giving the bomb its cell is what makes it lie on the board; the marks are read one frame
    // later.
    bomb->SetNewPosition(h.Cell(bombCell));
    h.Step(1);
    std::vector<game::Hex*> blast;
    for (game::Hex* n : h.Cell(bombCell)->Neighbors)
        if (n->HexId != bombCell) blast.push_back(n);
    // Six neighbours show that the bomb is clear of the board's edge, so a whole ring is checked.
    ASSERT_EQ(blast.size(), 6u);
    for (const game::BoardCellPlace& place : game::BoardLayout::Cells()) {
        game::Hex* cell = h.Cell(place.id);
        const bool hit = std::find(blast.begin(), blast.end(), cell) != blast.end();
        EXPECT_EQ(Shows(MarksOf(cell)->Blast.Get()), hit) << "cell " << place.id;
    }
    // The marks pulse between a faint and a full alpha.
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 90; ++i) {
        h.Step(1);
        const float a = MarksOf(blast.front())->Blast->color.a;
        low = std::min(low, a), high = std::max(high, a);
    }
    EXPECT_LT(low, 0.6f);
    EXPECT_GT(high, 0.9f);
    // Set off directly, without playing a turn, so the marks can vanish for no reason but the
    // explosion.
    bomb->Detonate();
    h.Step(1);
    for (game::Hex* cell : blast) EXPECT_FALSE(Shows(MarksOf(cell)->Blast.Get())) << "cell " << cell->HexId;
}

} // namespace
} // namespace valkyn::test
