/*
 * Keeps the list of live colliders and answers circle, ray and point queries on them. A query
 * first turns away a non-finite position, then runs Sync, gathers candidates and tests each one's
 * exact world shape before ordering the results. The candidate, ranking and hit buffers are
 * members shared by the queries, so one query must finish before the next begins. Creation order,
 * handed out in Add, settles ties.
 */
#include "engine/physics/PhysicsWorld.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/GameObject.h"
#include "engine/physics/Collider2D.h"

namespace engine {

namespace {
PhysicsWorld* g_physics = nullptr;

constexpr double TOLERANCE = Physics2D::TOLERANCE;
// Broad-phase boxes are widened by this so the tolerance band is never cut off by float rounding.
constexpr double BROAD_MARGIN = 1e-3;

bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Turns a distance into a whole number of ordering steps, so 0.99998 and 1.00002 both give 10000
// and tie. The cap keeps an infinite distance in range: 1e12 over 1e-4 is about 1e16, which fits
// in int64_t.
int64_t OrderKey(double distance) {
    return std::llround(std::min(distance, 1e12) / static_cast<double>(Physics2D::ORDER_RESOLUTION));
}

Collider2D* ColliderOf(const b2DynamicTree& tree, int32 proxyId) {
    return static_cast<Collider2D*>(tree.GetUserData(proxyId));
}

struct BoxCollector {
    const b2DynamicTree* tree;
    std::vector<Collider2D*>* out;
    bool QueryCallback(int32 proxyId) {
        out->push_back(ColliderOf(*tree, proxyId));
        return true;
    }
};

struct RayCollector {
    const b2DynamicTree* tree;
    std::vector<Collider2D*>* out;
    float RayCastCallback(const b2RayCastInput& input, int32 proxyId) {
        out->push_back(ColliderOf(*tree, proxyId));
        return input.maxFraction; // keep the whole segment: we want every collider on it
    }
};

// PhysicsWorld::Ranked is private and can't be named here, so its type is deduced. Integer keys
// keep the comparison a strict ordering, which comparing distances within a tolerance would not
// be.
template <class R>
void SortRanked(std::vector<R>& ranked) {
    std::sort(ranked.begin(), ranked.end(), [](const R& a, const R& b) {
        return a.key != b.key ? a.key < b.key : a.order < b.order;
    });
}
} // namespace

PhysicsWorld::PhysicsWorld() {
    if (g_physics) throw std::logic_error("only one PhysicsWorld may exist at a time");
    _tree = std::make_unique<b2DynamicTree>();
    g_physics = this;
}

// Detaching uses the tree, which as a member is destroyed only after this body has run.
PhysicsWorld::~PhysicsWorld() {
    // Colliders that outlive the world (none should) must not touch it later.
    for (Collider2D* c : _colliders) c->DetachFromTree(*_tree);
    _colliders.clear();
    g_physics = nullptr;
}

PhysicsWorld& PhysicsWorld::Current() {
    if (!g_physics) throw std::logic_error("no PhysicsWorld exists: create an Engine first");
    return *g_physics;
}

bool PhysicsWorld::Exists() { return g_physics != nullptr; }

// The new collider is only listed here; it is brought into the tree by a later Sync, which the
// pending flag forces even if no transform has moved.
void PhysicsWorld::Add(Collider2D* collider) {
    collider->_creationOrder = _nextCreationOrder++;
    _colliders.push_back(collider);
    _pendingChanges = true;
}

void PhysicsWorld::Remove(Collider2D* collider) {
    auto it = std::find(_colliders.begin(), _colliders.end(), collider);
    // A collider not in the list is left alone, so a second removal is not counted again. Filling
    // the gap with the last entry breaks the list's creation order, so queries can't rely on it.
    if (it == _colliders.end()) return;
    *it = _colliders.back();
    _colliders.pop_back();
    collider->DetachFromTree(*_tree);
    ++_removedColliders;
}

void PhysicsWorld::Sync() {
    const uint64_t clock = Transform::LatestColliderVersion();
    if (clock == _syncedClock && !_pendingChanges) return; // no collider moved, none was added or reshaped
    bool waiting = false;
    for (Collider2D* c : _colliders) {
        if (!c->gameObject()) { // still being attached
            waiting = true;
            continue;
        }
        Transform& transform = c->gameObject()->transform();
        uint64_t version = transform.Version();
        if (!c->NeedsSync(version)) continue;
        // Every collider is synced once before it can be found; from then on its moves, and its
        // ancestors', bring the next query here.
        transform.MarkHoldsCollider();
        c->Sync(*_tree, version);
        ++_syncedColliders;
    }
    _syncedClock = clock;
    // A collider without a game object was skipped above, so the flag stays set and later queries
    // retry it even when the clock stands still.
    _pendingChanges = waiting;
}

bool PhysicsWorld::Accepts(const Collider2D* collider, uint32_t mask) const {
    return (collider->CategoryBit() & mask) != 0 && collider->worldShape().kind != ColliderShape::Kind::None &&
           collider->IsQueryable();
}

// Bounds are widened in double before narrowing to float: the point (2, 3) searches from (1.999,
// 2.999) to (2.001, 3.001). Callers still have to test the exact shape.
void PhysicsWorld::TreeCandidates(DVec2 lower, DVec2 upper) {
    _candidates.clear();
    b2AABB box;
    box.lowerBound.Set(static_cast<float>(lower.x - BROAD_MARGIN), static_cast<float>(lower.y - BROAD_MARGIN));
    box.upperBound.Set(static_cast<float>(upper.x + BROAD_MARGIN), static_cast<float>(upper.y + BROAD_MARGIN));
    BoxCollector collector{_tree.get(), &_candidates};
    _tree->Query(&collector, box);
}

void PhysicsWorld::CandidatesInBox(DVec2 lower, DVec2 upper, uint32_t mask) {
    TreeCandidates(lower, upper);
    std::erase_if(_candidates, [&](Collider2D* c) { return !Accepts(c, mask); });
}

void PhysicsWorld::CandidatesAlongRay(DVec2 from, DVec2 to, uint32_t mask) {
    _candidates.clear();
    b2RayCastInput input;
    input.p1.Set(static_cast<float>(from.x), static_cast<float>(from.y));
    input.p2.Set(static_cast<float>(to.x), static_cast<float>(to.y));
    input.maxFraction = 1.0f;
    // Box2D normalises the ray, which needs a length above zero. Rounding to float can remove it:
    // from x = 5 a length of 1e-9 ends at 5 again, so the box search takes over.
    if ((input.p2 - input.p1).LengthSquared() <= 0.0f) {
        CandidatesInBox(from, from, mask);
        return;
    }
    // Fat boxes are at least b2_aabbExtension larger than their shapes, which covers the tolerance.
    RayCollector collector{_tree.get(), &_candidates};
    _tree->RayCast(&collector, input);
    std::erase_if(_candidates, [&](Collider2D* c) { return !Accepts(c, mask); });
}

std::vector<Collider2D*> PhysicsWorld::OverlapCircleAll(Vec2 centre, float radius, int layerMask) {
    std::vector<Collider2D*> result;
    if (!Finite(centre) || !std::isfinite(radius)) return result;
    Sync();
    const double r = std::max(0.0, static_cast<double>(radius));
    const DVec2 c(centre);
    const DVec2 reach{r + TOLERANCE, r + TOLERANCE};
    CandidatesInBox(c - reach, c + reach, static_cast<uint32_t>(layerMask));
    _ranked.clear();
    for (size_t i = 0; i < _candidates.size(); ++i) {
        double d = _candidates[i]->worldShape().DistanceTo(c, r + TOLERANCE);
        // With radius 1, a shape 1.000005 away is kept and one 1.00002 away is dropped. The stored
        // index points into _candidates, which must not change until the result is filled.
        if (d <= r + TOLERANCE) _ranked.push_back({OrderKey(d), _candidates[i]->CreationOrder(), i});
    }
    SortRanked(_ranked);
    result.reserve(_ranked.size());
    for (const Ranked& k : _ranked) result.push_back(_candidates[k.index]);
    return result;
}

std::vector<RaycastHit2D> PhysicsWorld::RaycastAll(Vec2 origin, Vec2 direction, float distance, int layerMask) {
    std::vector<RaycastHit2D> result;
    if (!Finite(origin)) return result;
    Sync();
    const uint32_t mask = static_cast<uint32_t>(layerMask);
    const DVec2 o(origin);
    DVec2 d = Finite(direction) ? DVec2(direction) : DVec2{};
    const double dirLength = d.Length();
    // Unit length makes distance count in world units whatever the direction's size: (3, 4) with
    // distance 10 becomes (0.6, 0.8) and ends 6 across and 8 up from the origin.
    d = dirLength > 0.0 ? d * (1.0 / dirLength) : DVec2{};
    // NaN and negative lengths go nowhere: only colliders holding the origin are found.
    double length = distance > 0.0f ? static_cast<double>(distance) : 0.0;
    if (dirLength == 0.0) length = 0.0;

    if (length == 0.0) {
        CandidatesInBox(o, o, mask);
    } else if (std::isinf(length)) {
        // An infinite end point can't go into the tree, so the listed colliders are tested
        // directly. Sync skips those without a game object, so they are left out here too.
        _candidates.clear();
        for (Collider2D* c : _colliders)
            if (c->gameObject() && Accepts(c, mask)) _candidates.push_back(c);
    } else {
        CandidatesAlongRay(o, o + d * length, mask);
    }

    _hits.clear();
    _ranked.clear();
    for (Collider2D* c : _candidates) {
        ShapeRayHit hit;
        if (!c->worldShape().Raycast(o, d, length, TOLERANCE, hit)) continue;
        // _hits.size() is the slot the next line fills, so these two lines must keep their order.
        _ranked.push_back({OrderKey(hit.distance), c->CreationOrder(), _hits.size()});
        _hits.push_back(RaycastHit2D{c, hit.point.ToVec2(), static_cast<float>(hit.distance), hit.normal.ToVec2()});
    }
    SortRanked(_ranked);
    result.reserve(_ranked.size());
    for (const Ranked& k : _ranked) result.push_back(_hits[k.index]);
    return result;
}

RaycastHit2D PhysicsWorld::Raycast(Vec2 origin, Vec2 direction, float distance, int layerMask) {
    std::vector<RaycastHit2D> hits = RaycastAll(origin, direction, distance, layerMask);
    return hits.empty() ? RaycastHit2D{} : hits.front();
}

std::vector<Collider2D*> PhysicsWorld::OverlapPointAll(Vec2 point, int layerMask) {
    std::vector<Collider2D*> result;
    if (!Finite(point)) return result;
    Sync();
    const DVec2 p(point);
    ++_pointQueries;
    CandidatesInBox(p, p, static_cast<uint32_t>(layerMask));
    for (Collider2D* c : _candidates)
        if (c->worldShape().Contains(p, TOLERANCE)) result.push_back(c);
    std::sort(result.begin(), result.end(),
              [](const Collider2D* a, const Collider2D* b) { return a->CreationOrder() > b->CreationOrder(); });
    return result;
}

Collider2D* PhysicsWorld::OverlapPoint(Vec2 point, int layerMask) {
    if (!Finite(point)) return nullptr;
    Sync();
    const DVec2 p(point);
    ++_pointQueries;
    CandidatesInBox(p, p, static_cast<uint32_t>(layerMask));
    Collider2D* top = nullptr;
    // Creation order is compared first, so the exact shape test runs only for a candidate newer
    // than the best so far. The result equals the front of OverlapPointAll.
    for (Collider2D* c : _candidates)
        if ((!top || c->CreationOrder() > top->CreationOrder()) && c->worldShape().Contains(p, TOLERANCE)) top = c;
    return top;
}

void PhysicsWorld::CollidersContaining(Vec2 point, std::vector<Collider2D*>& out) {
    out.clear();
    if (!Finite(point)) return;
    Sync();
    const DVec2 p(point);
    ++_pointQueries;
    // Skips Accepts, so the test for an empty shape has to be made in the loop.
    TreeCandidates(p, p);
    for (Collider2D* c : _candidates)
        if (c->worldShape().kind != ColliderShape::Kind::None && c->worldShape().Contains(p, TOLERANCE))
            out.push_back(c);
    std::sort(out.begin(), out.end(),
              [](const Collider2D* a, const Collider2D* b) { return a->CreationOrder() > b->CreationOrder(); });
}

} // namespace engine
