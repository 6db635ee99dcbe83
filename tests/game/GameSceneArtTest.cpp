// The game scene drawn with the window's art: the board, the figures and the highlights take
// the catalogue's pictures, and play is the same as with the plain shapes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/render/SpriteSource.h"
#include "game/board/BoardLayout.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/scenes/GameScene.h"
#include "game/turn/GameManager.h"
#include "game/units/Player.h"
#include "tests/support/GameHarness.h"

namespace valkyn::test {
namespace {

namespace fs = std::filesystem;
const fs::path ART = fs::path(VALKYN_SOURCE_DIR) / "game" / "content" / "art";

std::string PictureOf(const engine::SpriteRenderer* r) { return r && r->sprite ? r->sprite->name : std::string(); }

class GameSceneArt : public ::testing::Test {
protected:
    GameSceneArt() { game::GameScene::Register(art); }
    ~GameSceneArt() override { game::GameScene::ForgetArt(); }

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
            EXPECT_EQ(ground.rfind("hex/grass", 0), 0u) << "cell " << place.id << " draws " << ground;
        }
    }
    EXPECT_GT(lava, 0);
    EXPECT_EQ(PictureOf(h.Hero()->gameObject()->GetComponent<engine::SpriteRenderer>()), "units/hero");
}

TEST_F(GameSceneArt, LitCellsShowTheViablePictureAndATapHopsTheHero) {
    h.StartLevel(GameHarness::FreshRun(1));
    ASSERT_TRUE(h.RunUntilState(game::GameState::PlayerTurn));
    h.Step(1);
    int target = -1;
    for (const game::BoardCellPlace& place : game::BoardLayout::Cells()) {
        game::Hex* cell = h.Cell(place.id);
        const bool lit = cell->OverlayColor().a > 0.0f;
        if (lit) {
            EXPECT_EQ(PictureOf(cell->HighlightRenderer), "overlay/viable") << "cell " << place.id;
            if (target < 0 && !cell->Occupant()) target = place.id;
        } else {
            EXPECT_EQ(cell->HighlightRenderer->color.a, 0.0f) << "cell " << place.id << " is dark but drawn";
        }
    }
    ASSERT_GE(target, 0) << "no lit cell to hop to";
    ASSERT_TRUE(h.PlayTurn(target)) << h.DescribeState();
    ASSERT_NE(h.Hero()->CurrentHex, nullptr);
    EXPECT_EQ(h.Hero()->CurrentHex->HexId, target);
}

TEST_F(GameSceneArt, EachMonsterKindWearsItsOwnPicture) {
    h.Build({});
    const std::pair<game::EnemyType, std::string> kinds[] = {{game::EnemyType::Minotaur, "units/minotaur"},
                                                             {game::EnemyType::Demon, "units/demon"},
                                                             {game::EnemyType::Skeleton, "units/skeleton"},
                                                             {game::EnemyType::Ork, "units/ork"}};
    int cell = 60;
    for (const auto& [kind, picture] : kinds) {
        game::BaseEnemy* monster = h.AddMonster(kind, cell);
        ASSERT_NE(monster, nullptr);
        EXPECT_EQ(PictureOf(monster->gameObject()->GetComponent<engine::SpriteRenderer>()), picture);
        cell += 3;
    }
}

} // namespace
} // namespace valkyn::test
