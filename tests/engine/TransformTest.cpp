// World placement through the parent chain and re-parenting.
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// Compares with a tolerance, because rotating in floats does not give exact results: the cosine of
// 90 degrees comes out as a tiny number, not zero.
void ExpectNear(Vec2 a, Vec2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
}

// A child's point is scaled, then rotated, then moved by its parent. Local (1, 0) becomes (2, 0),
// turns by 90 degrees to (0, 2), and adding (10, 0) gives (10, 2).
TEST(TransformTest, WorldPlacementComposesParents) {
    valkyn::test::Harness h;
    auto* root = GameObject::Create("root");
    root->transform().SetLocalPosition({10, 0});
    root->transform().SetLocalRotation(90);
    root->transform().SetLocalScale({2, 2});
    auto* child = GameObject::Create("child", &root->transform());
    child->transform().SetLocalPosition({1, 0});
    ExpectNear(child->transform().position(), {10, 2});
    EXPECT_FLOAT_EQ(child->transform().rotation(), 90);
    ExpectNear(child->transform().lossyScale(), {2, 2});

    // The way back undoes the steps in reverse: (10, 4) less (10, 0) is (0, 4), turned back it is
    // (4, 0), and halved it is (2, 0).
    child->transform().SetPosition({10, 4});
    ExpectNear(child->transform().localPosition(), {2, 0});
    ExpectNear(root->transform().InverseTransformPoint({10, 4}), {2, 0});
}

TEST(TransformTest, ReparentingKeepsWorldPlacementWhenAsked) {
    valkyn::test::Harness h;
    auto* a = GameObject::Create("a");
    a->transform().SetLocalPosition({5, 5});
    auto* b = GameObject::Create("b");
    b->transform().SetLocalPosition({1, 1});
    auto* item = GameObject::Create("item", &a->transform());
    item->transform().SetLocalPosition({1, 0});

    // With true the world place (6, 5) is kept, so the local position becomes (6, 5) less b's (1,
    // 1), which is (5, 4).
    item->transform().SetParent(&b->transform(), true);
    ExpectNear(item->transform().position(), {6, 5});
    ExpectNear(item->transform().localPosition(), {5, 4});

    // With false the local position (5, 4) is kept, so under a at (5, 5) the item jumps to (10,
    // 9).
    item->transform().SetParent(&a->transform(), false);
    ExpectNear(item->transform().localPosition(), {5, 4});
    ExpectNear(item->transform().position(), {10, 9});

    // A cycle is refused.
    a->transform().SetParent(&item->transform());
    EXPECT_EQ(a->transform().parent(), nullptr);
    EXPECT_EQ(a->transform().Find("item"), &item->transform());
}

// Only the parent is moved, yet the child's version must rise, because its world placement has
// changed with it. Code that remembers a version can thus notice moves higher up the chain.
TEST(TransformTest, VersionChangesWhenAnAncestorMoves) {
    valkyn::test::Harness h;
    auto* a = GameObject::Create("a");
    auto* b = GameObject::Create("b", &a->transform());
    uint64_t v = b->transform().Version();
    a->transform().SetLocalPosition({1, 0});
    EXPECT_GT(b->transform().Version(), v);
}

} // namespace
