// Collider shapes, their placement in the world and which of them the queries see.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "engine/World.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PolygonCollider2D.h"
#include "tests/support/BoardFixture.h"
#include "tests/support/Harness.h"

using namespace engine;
using valkyn::test::BoardFixture;

namespace {

// Places single circles, boxes and polygons and checks which of them the circle, ray and point
// queries report, with what distances and in what order. The shapes are moved, turned, scaled,
// disabled and destroyed between queries, and the queries must reflect the change without a frame
// being stepped. There is no fixture: a test builds its own harness before it creates objects, and
// the loops over cases build a new one each time, so shapes from one case cannot turn up in the
// next.
bool Contains(const std::vector<Collider2D*>& v, const Collider2D* c) { return std::find(v.begin(), v.end(), c) != v.end(); }

// A shape whose nearest edge (or rim) lies `gap` beyond 1.0 above the origin.
Collider2D* ShapeBeyond(const char* kind, float gap) {
    GameObject* go = GameObject::Create(kind);
    // All three shapes reach 0.5 below their centre, so the lowest point ends up at 1.0 + gap. A
    // negative gap makes the shape overlap the unit circle around the origin.
    go->transform().SetPosition({0.0f, 1.5f + gap});
    if (std::string(kind) == "hex") return go->AddComponent<PolygonCollider2D>(BoardFixture::HexPoints());
    if (std::string(kind) == "circle") return go->AddComponent<CircleCollider2D>(0.5f);
    return go->AddComponent<BoxCollider2D>(Vec2{1.0f, 1.0f});
}

TEST(PhysicsColliderTest, ShapesCountAsTouchingOnlyWithinTheTolerance) {
    // A gap of 5e-6 still counts as touching and 5e-5 does not, so the tolerance must lie between
    // the two, and it must be the same for all three kinds of shape.
    struct Case {
        const char* kind;
        float gap;
        bool met;
    };
    // Box2D's polygon skin (0.01) would make the 0.002 gaps touch.
    const Case cases[] = {
        {"hex", -1e-3f, true},   {"hex", 5e-6f, true},   {"hex", 5e-5f, false},   {"hex", 2e-3f, false},
        {"box", -1e-3f, true},   {"box", 5e-6f, true},   {"box", 5e-5f, false},   {"box", 2e-3f, false},
        {"circle", -1e-3f, true}, {"circle", 5e-6f, true}, {"circle", 5e-5f, false}, {"circle", 2e-3f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.kind) + " gap " + std::to_string(k.gap));
        valkyn::test::Harness h;
        Collider2D* shape = ShapeBeyond(k.kind, k.gap);
        // The circle's top, the end of the ray and the point tested below are all (0, 1), so the
        // three queries must agree on whether the shape is met.
        EXPECT_EQ(Contains(Physics2D::OverlapCircleAll({0, 0}, 1.0f), shape), k.met);
        std::vector<RaycastHit2D> ray = Physics2D::RaycastAll({0, 0}, {0, 1}, 1.0f);
        EXPECT_EQ(ray.size(), k.met ? 1u : 0u);
        if (!ray.empty()) { EXPECT_NEAR(ray[0].distance, 1.0f + k.gap, 2e-5f); }
        EXPECT_EQ(Physics2D::OverlapPoint({0, 1.0f}) == shape, k.met);
    }
}

TEST(PhysicsColliderTest, RayHitsReportPointDistanceAndNormal) {
    valkyn::test::Harness h;
    GameObject* ball = GameObject::Create("ball");
    ball->transform().SetPosition({3, 0});
    auto* circle = ball->AddComponent<CircleCollider2D>(1.0f);
    GameObject* wall = GameObject::Create("wall");
    wall->transform().SetPosition({0, 4});
    wall->transform().SetLocalRotation(90);
    wall->transform().SetLocalScale({2, 1});
    auto* box = wall->AddComponent<BoxCollider2D>(Vec2{2, 1}); // 4 x 1, turned upright: y from 2 to 6

    // The direction's length of 10 must not scale the result. At height 0.5 the ray meets the
    // circle at x = 3 - sqrt(1 - 0.25), about 2.134. The normal points from the centre (3, 0) to
    // that spot: about (-0.866, 0.5).
    RaycastHit2D hit = Physics2D::Raycast({0, 0.5f}, {10, 0}, 10.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider, circle);
    EXPECT_NEAR(hit.distance, 3.0f - std::sqrt(0.75f), 1e-5f);
    EXPECT_NEAR(hit.normal.x, -std::sqrt(0.75f), 1e-5f);
    EXPECT_NEAR(hit.normal.y, 0.5f, 1e-5f);

    // The wall's centre is at y = 4 and it reaches 2 down, so its lower edge is met at 2, with the
    // normal pointing back at the ray.
    hit = Physics2D::Raycast({0, 0}, {0, 1}, 10.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider, box);
    EXPECT_NEAR(hit.distance, 2.0f, 1e-5f);
    EXPECT_NEAR(hit.point.y, 2.0f, 1e-5f);
    EXPECT_NEAR(hit.normal.y, -1.0f, 1e-5f);

    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {0, 1}, 1.9f)) << "the ray ends short of the wall";
    // The wall is behind this ray; a query that treated the ray as an endless line would find it.
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {0, -1}, 10.0f));

    // Starting inside: distance 0 at the origin, whatever the direction, even none.
    for (Vec2 dir : {Vec2{1, 0}, Vec2{0, 0}}) {
        // The origin is 0.2 from the circle's centre, well inside its radius of 1.
        std::vector<RaycastHit2D> inside = Physics2D::RaycastAll({3.2f, 0}, dir, 5.0f);
        ASSERT_EQ(inside.size(), 1u);
        EXPECT_EQ(inside[0].collider, circle);
        EXPECT_EQ(inside[0].distance, 0.0f);
        EXPECT_EQ(inside[0].point, (Vec2{3.2f, 0}));
    }
    // With no direction the ray is just a point, and (0, 0) lies in neither shape.
    EXPECT_TRUE(Physics2D::RaycastAll({0, 0}, {0, 0}, 5.0f).empty());
    // An infinite reach is accepted. Along the x axis it meets the circle alone, as the wall
    // begins at y = 2.
    EXPECT_EQ(Physics2D::RaycastAll({0, 0}, {1, 0}, INFINITY).size(), 1u);
}

TEST(PhysicsColliderTest, CollidersFollowAMovedParent) {
    valkyn::test::Harness h;
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child", &parent->transform());
    child->transform().SetLocalPosition({1, 0});
    auto* box = child->AddComponent<BoxCollider2D>(Vec2{1.0f, 0.2f});
    box->SetOffset({1.0f, 0}); // x from 1.5 to 2.5 in the parent

    // Close to the box's right end at 2.5, so a lost offset or a wrong size would miss it.
    EXPECT_EQ(Physics2D::OverlapPoint({2.4f, 0}), box);
    parent->transform().SetPosition({10, 10});
    EXPECT_EQ(Physics2D::OverlapPoint({2.4f, 0}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({12.4f, 10}), box);
    parent->transform().SetLocalRotation(90);
    // A quarter turn sends the child's x axis up: the box is now centred on (10, 12) and runs from
    // y = 11.5 to 12.5.
    EXPECT_EQ(Physics2D::OverlapPoint({10, 12.4f}), box);
    // Half the thickness is 0.1, so 0.15 to the side is outside.
    EXPECT_EQ(Physics2D::OverlapPoint({10.15f, 12.0f}), nullptr) << "turned, the box is thin along x";
    parent->transform().SetLocalScale({2, 2});
    // At scale 2 the centre moves to (10, 14), the box runs from 13 to 15 and half its thickness
    // is 0.2, so the sideways 0.15 that missed before is a hit below.
    EXPECT_EQ(Physics2D::OverlapPoint({10, 14.8f}), box) << "scaled, the offset and the size grow";
    EXPECT_EQ(Physics2D::OverlapPoint({10.15f, 14.0f}), box);
    // A mirroring scale turns the polygon's winding; it must still be found.
    parent->transform().SetLocalScale({-1, 1});
    // The mirror acts before the turn: the centre at x = 2 becomes -2 and then points down, so the
    // box lies around (10, 8), from 7.5 to 8.5.
    EXPECT_EQ(Physics2D::OverlapPoint({10, 8.4f}), box);
    EXPECT_EQ(Physics2D::OverlapPoint({10, 12.4f}), nullptr);
}

TEST(PhysicsColliderTest, CollidersFollowTheAncestorsTheyAreMovedUnder) {
    valkyn::test::Harness h;
    GameObject* holder = GameObject::Create("holder");
    GameObject* box = GameObject::Create("box", &holder->transform());
    auto* collider = box->AddComponent<BoxCollider2D>();
    GameObject* stand = GameObject::Create("stand");
    // The table stands between the object that moves and the box hung below it later, so a change
    // has to pass through several levels to reach the collider.
    GameObject* table = GameObject::Create("table", &stand->transform());
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), collider);
    // Objects without colliders moving, then the box's holder hung under them.
    stand->transform().SetPosition({0, 5});
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), collider);
    // With false the holder keeps its local placement instead of its world position, so the box
    // jumps to the stand at (0, 5).
    holder->transform().SetParent(&table->transform(), false);
    EXPECT_EQ(Physics2D::OverlapPoint({0, 5}), collider);
    stand->transform().SetPosition({7, 5});
    EXPECT_EQ(Physics2D::OverlapPoint({0, 5}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({7, 5}), collider);
    table->transform().SetLocalScale({3, 3});
    // 1.2 from the centre is reached only when the table's scale of 3 is passed down to the box.
    EXPECT_EQ(Physics2D::OverlapPoint({8.2f, 5}), collider);
}

TEST(PhysicsColliderTest, OnlyMovedCollidersAreBroughtUpToDate) {
    valkyn::test::Harness h;
    BoardFixture board;
    GameObject* monster = board.AddMonster(0, 10);
    PhysicsWorld& physics = h.engine().physics();
    // The first query brings all the colliders up to date; the counts below are measured from
    // here.
    Physics2D::OverlapCircleAll({0, 0}, 1.0f);
    const uint64_t afterFirst = physics.SyncedColliderCount();
    EXPECT_EQ(afterFirst, physics.ColliderCount());
    Physics2D::RaycastAll({0, 0}, {0, 1}, 5.0f);
    // Frames in which nothing moves must not add to the count either.
    h.Step(3);
    EXPECT_EQ(physics.SyncedColliderCount(), afterFirst) << "nothing moved";
    monster->transform().SetPosition({1, 1});
    EXPECT_EQ(Physics2D::OverlapPoint({1, 1}), monster->GetComponent<Collider2D>());
    // Read after the query, which is what picks up the move; one monster moved, so one more.
    EXPECT_EQ(physics.SyncedColliderCount(), afterFirst + 1);
    board.root()->transform().SetPosition({0, 100}); // every cell moves with the board
    EXPECT_EQ(Physics2D::OverlapPoint({0, 100}), board.Find(0, 10)->collider);
    // Grows by the number of cells alone: the monster did not move this time and is not counted
    // again.
    EXPECT_EQ(physics.SyncedColliderCount(), afterFirst + 1 + board.cells().size());
}

TEST(PhysicsColliderTest, DisabledCollidersAreNotSeen) {
    struct Case {
        const char* what;
        // hide makes the collider vanish and show brings it back; show is null where the object or
        // component is destroyed, which cannot be undone.
        std::function<void(GameObject* parent, GameObject* child, Collider2D* c)> hide, show;
    };
    const Case cases[] = {
        {"component disabled", [](auto*, auto*, Collider2D* c) { c->SetEnabled(false); },
         [](auto*, auto*, Collider2D* c) { c->SetEnabled(true); }},
        {"object inactive", [](auto*, GameObject* g, auto*) { g->SetActive(false); },
         [](auto*, GameObject* g, auto*) { g->SetActive(true); }},
        {"parent inactive", [](GameObject* p, auto*, auto*) { p->SetActive(false); },
         [](GameObject* p, auto*, auto*) { p->SetActive(true); }},
        {"object destroyed", [](auto*, GameObject* g, auto*) { Destroy(g); }, nullptr},
        {"parent destroyed", [](GameObject* p, auto*, auto*) { Destroy(p); }, nullptr},
        {"collider destroyed", [](auto*, auto*, Collider2D* c) { Destroy(c); }, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        valkyn::test::Harness h;
        GameObject* parent = GameObject::Create("parent");
        GameObject* child = GameObject::Create("child", &parent->transform());
        Collider2D* c = child->AddComponent<CircleCollider2D>(0.5f);
        c->isTrigger = true; // triggers are found like any collider
        // Proves that the collider can be found at all, without which the empty results below
        // would mean nothing.
        ASSERT_EQ(Physics2D::OverlapPoint({0, 0}), c);
        k.hide(parent, child, c);
        // No frame has passed since hide. A destroyed object lives on until the end of the frame,
        // but the queries must leave it out from the moment Destroy is called.
        EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), nullptr);
        EXPECT_TRUE(Physics2D::OverlapPointAll({0, 0}).empty());
        EXPECT_TRUE(Physics2D::OverlapCircleAll({0, 0}, 1.0f).empty());
        // Runs from x = -2 to 2, straight through where the circle is.
        EXPECT_TRUE(Physics2D::RaycastAll({-2, 0}, {1, 0}, 4.0f).empty());
        if (k.show) {
            k.show(parent, child, c);
            EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), c);
        } else {
            // The end of the frame carries out the destruction, and the collider must then be gone
            // from the physics world too, not just skipped by queries.
            h.Step();
            EXPECT_EQ(h.engine().physics().ColliderCount(), 0u);
            EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), nullptr);
        }
    }
}

TEST(PhysicsColliderTest, CollidersBuiltInABatchAreSeenAtOnce) {
    valkyn::test::Harness h;
    // Stays open to the end of the test, so the query runs while waking is still held back.
    BatchScope batch;
    GameObject* go = GameObject::Create("fresh");
    auto* c = go->AddComponent<BoxCollider2D>();
    EXPECT_EQ(Physics2D::OverlapPoint({0.4f, 0.4f}), c);
}

TEST(PhysicsColliderTest, PointPicksTheNewestColliderAndListsTopmostFirst) {
    valkyn::test::Harness h;
    GameObject* a = GameObject::Create("a");
    a->layer = 3;
    auto* first = a->AddComponent<CircleCollider2D>(1.0f);
    GameObject* b = GameObject::Create("b");
    b->layer = 4;
    auto* second = b->AddComponent<BoxCollider2D>();
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), second);
    // A mask has one bit per layer: 1 << 3 selects layer 3, and the newer box on layer 4 no longer
    // covers the circle.
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}, 1 << 3), first);
    EXPECT_EQ(Physics2D::OverlapPointAll({0, 0}), (std::vector<Collider2D*>{second, first}));
    // Within the circle's radius of 1 but beyond the side of the box.
    EXPECT_EQ(Physics2D::OverlapPointAll({0.8f, 0}), (std::vector<Collider2D*>{first}));
    a->layer = 40; // no category bit: no mask selects it
    EXPECT_EQ(Physics2D::OverlapPointAll({0, 0}), (std::vector<Collider2D*>{second}));
}

TEST(PhysicsColliderTest, BadShapesAreRefusedAndShapesScaledToNothingAreNotSeen) {
    valkyn::test::Harness h;
    GameObject* go = GameObject::Create("shapes");
    // In the star the path turns the same way at every point, so looking at the turns alone would
    // take it for convex; it goes round twice. The last outline is convex and fails only for its
    // number of points, as Box2D polygons hold eight by default.
    const std::vector<std::vector<Vec2>> bad{
        {{0, 0}, {1, 0}},                                                       // too few
        {{0, 0}, {1, 0}, {2, 0}},                                               // no area
        {{0, 0}, {1, 1}, {1, 0}, {0, 1}},                                       // crossed
        {{0, 0}, {2, 0}, {1, 0.2f}, {2, 2}, {0, 2}},                            // concave
        {{0, 1}, {0.59f, -0.81f}, {-0.95f, 0.31f}, {0.95f, 0.31f}, {-0.59f, -0.81f}}, // star
        {{0, 0}, {1, 0}, {2, 1}, {2, 2}, {1, 3}, {0, 3}, {-1, 2}, {-1, 1}, {-0.5f, 0.2f}}, // nine points
    };
    for (const auto& points : bad) EXPECT_THROW(go->AddComponent<PolygonCollider2D>(points), std::invalid_argument);
    EXPECT_THROW(go->AddComponent<CircleCollider2D>(-1.0f), std::invalid_argument);
    // NaN compares false with everything, so a plain test for "zero or less" would let it through.
    EXPECT_THROW(go->AddComponent<BoxCollider2D>(Vec2{NAN, 1}), std::invalid_argument);
    // A refused shape must leave nothing behind, neither a component on the object nor a collider
    // in the physics world.
    EXPECT_TRUE(go->components().empty());
    EXPECT_EQ(h.engine().physics().ColliderCount(), 0u);

    auto* poly = go->AddComponent<PolygonCollider2D>(std::vector<Vec2>{{0, 0}, {0, 1}, {1, 0}}); // clockwise is fine
    EXPECT_EQ(Physics2D::OverlapPoint({0.2f, 0.2f}), poly);
    go->transform().SetLocalScale({0, 1});
    // The triangle is squashed into a line along x = 0. The point lies on that line and is still
    // not found, because a shape without area does not count.
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0.5f}), nullptr);
    go->transform().SetLocalScale({1e-4f, 1e-4f}); // tiny but real
    // In the triangle's own units this is (0.2, 0.2), the point found above. The shape must come
    // back after having been scaled to nothing, and small must not be mistaken for zero.
    EXPECT_EQ(Physics2D::OverlapPoint({2e-5f, 2e-5f}), poly);
}

} // namespace
