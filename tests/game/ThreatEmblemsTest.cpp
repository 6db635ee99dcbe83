// The emblems on threatened cells: each lit cell shows one emblem per kind of living monster
// that marked it, the Ork's target keeps its own overlay, and the emblems follow the
// highlights as they clear, and the monsters as they move and die.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/SpriteRenderer.h"
#include "engine/render/SpriteSource.h"
#include "game/board/BoardLayout.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/scenes/GameScene.h"
#include "game/turn/GameManager.h"
#include "game/ui/ThreatEmblems.h"
#include "game/units/Player.h"
#include "tests/support/GameHarness.h"

namespace valkyn::test {
namespace {

using game::EnemyType;

int At(int c, int h) { return GameHarness::CellAt(c, h); }

// Looked up on each call, so the result belongs to the current scene. It is null when the holder
// or its component is absent.
game::ThreatEmblems* Emblems() {
    engine::GameObject* holder = engine::GameObject::Find("HexHolder");
    return holder ? holder->GetComponent<game::ThreatEmblems>() : nullptr;
}

bool Marks(const game::BaseEnemy* e, const game::Hex* cell) {
    return std::find(e->HittableHexes.begin(), e->HittableHexes.end(), cell) != e->HittableHexes.end();
}

// Counts what is really drawn: a renderer on the cell that is switched off or has no sprite does
// not count. This is checked beside KindsOn, which tells only which kinds the cell should show.
int ShownRenderers(const game::ThreatEmblems& emblems, const game::Hex* cell) {
    int n = 0;
    for (engine::SpriteRenderer* r : emblems.RenderersOn(cell)) n += r->enabled() && r->sprite;
    return n;
}

// Every playable cell's emblems, as (cell id, kinds) for the cells that show any.
std::vector<std::pair<int, std::vector<EnemyType>>> AllShown(GameHarness& h) {
    std::vector<std::pair<int, std::vector<EnemyType>>> out;
    for (const game::BoardCellPlace& place : game::BoardLayout::Cells()) {
        std::vector<EnemyType> kinds = Emblems()->KindsOn(h.Cell(place.id));
        // Cells without emblems are left out, so an empty result means that no playable cell shows
        // any.
        if (!kinds.empty()) out.emplace_back(place.id, kinds);
    }
    return out;
}

TEST(ThreatEmblems, ALitCellShowsTheKindOfEveryLivingMonsterThatMarkedIt) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}, {EnemyType::Skeleton, At(-3, 15)}}});
    game::BaseEnemy* mino = h.MonsterOn(At(0, 14));
    game::BaseEnemy* skeleton = h.MonsterOn(At(-3, 15));
    ASSERT_NE(Emblems(), nullptr);
    EXPECT_TRUE(AllShown(h).empty()) << "emblems before any threat is shown";

    // Only the Minotaur is inspected, so only its cells are lit. The Skeleton's emblem may appear
    // just where its marks overlap them.
    h.PressCell(At(0, 14));
    h.Step(2);
    int both = 0;
    for (const game::BoardCellPlace& place : game::BoardLayout::Cells()) {
        game::Hex* cell = h.Cell(place.id);
        const std::vector<EnemyType> kinds = Emblems()->KindsOn(cell);
        // This covers the cells that the Skeleton alone marks: they are threatened but not lit,
        // and must stay bare.
        if (!Marks(mino, cell)) {
            EXPECT_TRUE(kinds.empty()) << "cell " << place.id << " is not lit but shows emblems";
            EXPECT_EQ(ShownRenderers(*Emblems(), cell), 0) << "cell " << place.id;
            continue;
        }
        // The vectors are compared in order, so the Minotaur has to come before the Skeleton on a
        // shared cell.
        std::vector<EnemyType> expected{EnemyType::Minotaur};
        if (Marks(skeleton, cell)) {
            expected.push_back(EnemyType::Skeleton);
            ++both;
        }
        EXPECT_EQ(kinds, expected) << "cell " << place.id;
        EXPECT_EQ(ShownRenderers(*Emblems(), cell), static_cast<int>(expected.size())) << "cell " << place.id;
    }
    // Without a shared cell the loop would pass and never have tested two emblems together.
    ASSERT_GT(both, 0) << "the layout gives no cell that both monsters mark";
}

TEST(ThreatEmblems, EmblemsGoWhenTheThreatsAreHiddenAndWhenTheHeroActs) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}}});
    h.PressCell(At(0, 14));
    h.Step(2);
    ASSERT_FALSE(AllShown(h).empty());
    // A second press on the inspected monster hides its threats.
    h.PressCell(At(0, 14));
    h.Step(2);
    EXPECT_TRUE(AllShown(h).empty());

    h.PressCell(At(0, 14));
    h.Step(2);
    ASSERT_FALSE(AllShown(h).empty());
    // Committing an action clears every highlight, and the emblems with them.
    ASSERT_TRUE(h.PlayTurn(At(-1, 5)));
    EXPECT_TRUE(AllShown(h).empty());
    // The renderers are checked as well, since a cell could report no kinds and still have a
    // picture switched on.
    for (const game::BoardCellPlace& place : game::BoardLayout::Cells())
        EXPECT_EQ(ShownRenderers(*Emblems(), h.Cell(place.id)), 0) << "cell " << place.id;
}

TEST(ThreatEmblems, AMonsterThatDiesLeavesTheCellsItMarked) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}, {EnemyType::Skeleton, At(-3, 15)}}});
    game::BaseEnemy* mino = h.MonsterOn(At(0, 14));
    game::BaseEnemy* skeleton = h.MonsterOn(At(-3, 15));
    h.PressCell(At(0, 14));
    h.Step(2);
    // Gathered before the blow, because afterwards the Skeleton and its list of cells may no
    // longer exist.
    std::vector<game::Hex*> shared;
    for (game::Hex* cell : mino->HittableHexes)
        if (Marks(skeleton, cell)) shared.push_back(cell);
    ASSERT_FALSE(shared.empty());
    // Both emblems must be there first, or the single one found later would prove nothing.
    for (game::Hex* cell : shared) ASSERT_EQ(Emblems()->KindsOn(cell).size(), 2u);

    // From the blow on, the raw pointer may dangle, so only this reference is read. It turns empty
    // if the object has been destroyed.
    engine::Ref<game::BaseEnemy> dying = skeleton;
    skeleton->GetHit(true, false, false);
    h.Step(2);
    // The dead monster is marked, or already gone with its object.
    ASSERT_TRUE(!dying.Get() || dying.Get()->Dead);
    for (game::Hex* cell : shared) {
        EXPECT_EQ(Emblems()->KindsOn(cell), std::vector<EnemyType>{EnemyType::Minotaur}) << "cell " << cell->HexId;
        EXPECT_EQ(ShownRenderers(*Emblems(), cell), 1) << "cell " << cell->HexId;
    }
}

TEST(ThreatEmblems, EmblemsFollowTheMonsterToItsNewCell) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 18)}}});
    game::BaseEnemy* mino = h.MonsterOn(At(0, 18));
    // A copy, because the monster's own list changes when it moves.
    const std::set<game::Hex*> before(mino->HittableHexes.begin(), mino->HittableHexes.end());
    ASSERT_TRUE(h.PlayTurn(At(0, 8)));
    ASSERT_NE(mino->CurrentHex->HexId, At(0, 18)) << "the Minotaur did not move";

    h.PressCell(mino->CurrentHex->HexId);
    h.Step(2);
    const std::set<game::Hex*> now(mino->HittableHexes.begin(), mino->HittableHexes.end());
    // If the marks had stayed the same, emblems left over from the old cell could not be told from
    // new ones.
    ASSERT_NE(before, now);
    for (const auto& [id, kinds] : AllShown(h)) {
        EXPECT_TRUE(now.count(h.Cell(id))) << "cell " << id << " shows an emblem the Minotaur no longer marks";
        EXPECT_EQ(kinds, std::vector<EnemyType>{EnemyType::Minotaur});
    }
    // The loop shows that every emblem lies on a marked cell. Equal counts then show that no
    // marked cell lacks one, so the two sets are the same.
    EXPECT_EQ(AllShown(h).size(), now.size());
}

TEST(ThreatEmblems, TheOrksTargetKeepsItsOwnLookWithoutEmblems) {
    GameHarness h;
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Ork, At(0, 12)}}});
    game::BaseEnemy* ork = h.MonsterOn(At(0, 12));
    // Keeps the colour check below from passing over an empty list.
    ASSERT_FALSE(ork->HittableHexes.empty());
    h.PressCell(At(0, 12));
    h.Step(2);
    for (game::Hex* cell : ork->HittableHexes) EXPECT_EQ(cell->OverlayColor(), cell->OrkAttack) << "cell " << cell->HexId;
    EXPECT_TRUE(AllShown(h).empty());
}

// Registers the real art, since the test reads the names and sizes of sprites.
class ThreatEmblemsArt : public ::testing::Test {
protected:
    ThreatEmblemsArt() { game::GameScene::Register(art); }
    // The body of a destructor runs before the members are destroyed, so the game lets go of the
    // art while the source still exists.
    ~ThreatEmblemsArt() override { game::GameScene::ForgetArt(); }

    // Declared before the harness and therefore destroyed after it, so the scene never outlives
    // its art.
    engine::SpriteSource art{std::filesystem::path(VALKYN_SOURCE_DIR) / "game" / "content" / "art"};
    GameHarness h;
};

TEST_F(ThreatEmblemsArt, EachKindWearsItsPipOverTheOverlayAndUnderTheFigures) {
    h.Start({.heroCell = At(0, 6), .monsters = {{EnemyType::Minotaur, At(0, 14)}, {EnemyType::Demon, At(3, 13)}}});
    const std::pair<int, std::string> monsters[] = {{At(0, 14), "overlay/threat-minotaur"}, {At(3, 13), "overlay/threat-demon"}};
    for (const auto& [at, pip] : monsters) {
        game::BaseEnemy* monster = h.MonsterOn(at);
        ASSERT_NE(monster, nullptr);
        h.PressCell(at);
        h.Step(2);
        ASSERT_FALSE(monster->HittableHexes.empty());
        game::Hex* cell = monster->HittableHexes.front();
        const std::vector<engine::SpriteRenderer*> renderers = Emblems()->RenderersOn(cell);
        ASSERT_FALSE(renderers.empty());
        engine::SpriteRenderer* first = renderers.front();
        ASSERT_TRUE(first->enabled());
        EXPECT_EQ(first->sprite->name, pip);
        // The two order checks place the emblem between the cell's highlight and the monster's
        // figure.
        EXPECT_GT(first->sortingOrder, cell->HighlightRenderer->sortingOrder);
        ASSERT_FALSE(monster->SpriteRenderers.empty());
        const engine::SpriteRenderer* figure = monster->SpriteRenderers.front().Get();
        ASSERT_NE(figure, nullptr);
        EXPECT_LT(first->sortingOrder, figure->sortingOrder);
        // The first at the cell's left corner, so a figure standing on the cell keeps its face.
        const engine::Vec2 offset = first->transform().position() - cell->Pos();
        EXPECT_LT(offset.x, 0.0f);
        EXPECT_GT(offset.y, 0.0f);
        // Legible on a phone: half a cell across. Every place stays on the cell and clear of
        // the middle, where the figure stands (feet 0.2 below the centre, body above).
        const float across = first->sprite->size.x * first->transform().lossyScale().x;
        EXPECT_GE(across, 0.5f);
        // Goes over all the renderers on the cell, including any that are not enabled, so places
        // that only a more crowded cell would use are held to the same limits.
        for (engine::SpriteRenderer* r : renderers) {
            const engine::Vec2 at = r->transform().position() - cell->Pos();
            // Treats the emblem as a disc of 0.4 of its width around its centre. At a width of 0.5
            // that is 0.2, so the centre may lie at most 0.4 from the middle of the cell.
            EXPECT_LE(at.Length() + 0.4f * across, 0.6f) << "emblem at " << at.x << "," << at.y;
            // A place passes if it is far enough to one side or far enough below: (0.1, -0.35) is
            // fine, while (0.1, 0.35) would cover the figure's body.
            EXPECT_TRUE(std::abs(at.x) >= 0.3f || at.y <= -0.3f) << "emblem at " << at.x << "," << at.y;
        }
        // Here the name means the monster's cell again, not the offset inside the loop above. The
        // second press hides this monster's threats, so the next one starts from a bare board.
        h.PressCell(at);
        h.Step(2);
    }
}

} // namespace
} // namespace valkyn::test
