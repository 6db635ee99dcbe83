#pragma once
// Box2D's dynamic tree behind the collider queries. The Engine owns one world; colliders join it
// when they are made and leave when destroyed. Nothing is simulated (so no Box2D world, whose
// contact search cost every frame in which something moved): the tree finds candidates and
// ColliderShape decides exactly.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics/ColliderShape.h"
#include "engine/physics/Physics2D.h"

class b2DynamicTree;

namespace engine {

class Collider2D;

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    static PhysicsWorld& Current();
    static bool Exists();

    // See Physics2D for what each query returns.
    std::vector<Collider2D*> OverlapCircleAll(Vec2 centre, float radius, int layerMask = Physics2D::ALL);
    std::vector<RaycastHit2D> RaycastAll(Vec2 origin, Vec2 direction, float distance, int layerMask = Physics2D::ALL);
    RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance, int layerMask = Physics2D::ALL);
    Collider2D* OverlapPoint(Vec2 point, int layerMask = Physics2D::ALL);
    std::vector<Collider2D*> OverlapPointAll(Vec2 point, int layerMask = Physics2D::ALL);
    // Every collider whose shape holds the point, newest first, whatever its layer, enable state
    // or object's activity (which the caller judges itself, as they change without moving
    // anything). Valid while GeometryVersion stays the same.
    void CollidersContaining(Vec2 point, std::vector<Collider2D*>& out);

    // Brings colliders whose transform moved or whose shape changed up to date; every query
    // does this first, and colliders that did not move cost one version check.
    void Sync();

    size_t ColliderCount() const { return _colliders.size(); }
    // How many collider updates Sync has made since the world was created.
    uint64_t SyncedColliderCount() const { return _syncedColliders; }
    // Changes whenever a collider joins or leaves the tree, or moves or changes shape in it; as
    // of the last Sync.
    uint64_t GeometryVersion() const { return _syncedColliders + _removedColliders; }
    // How many point searches (OverlapPoint, OverlapPointAll, CollidersContaining) went into the tree.
    uint64_t PointQueryCount() const { return _pointQueries; }

private:
    friend class Collider2D;
    void Add(Collider2D* collider);
    void Remove(Collider2D* collider);
    // Every collider whose tree box meets the box (widened by the broad margin), into _candidates.
    void TreeCandidates(DVec2 lower, DVec2 upper);
    // Fills _candidates with the queryable colliders in the mask whose broad-phase box meets the box.
    void CandidatesInBox(DVec2 lower, DVec2 upper, uint32_t mask);
    void CandidatesAlongRay(DVec2 from, DVec2 to, uint32_t mask);
    bool Accepts(const Collider2D* collider, uint32_t mask) const;

    std::unique_ptr<b2DynamicTree> _tree;
    std::vector<Collider2D*> _colliders;
    // Scratch for the query under way, kept to spare allocations.
    struct Ranked {
        int64_t key;
        uint64_t order;
        size_t index;
    };
    std::vector<Collider2D*> _candidates;
    std::vector<Ranked> _ranked;
    std::vector<RaycastHit2D> _hits;
    uint64_t _nextCreationOrder = 0;
    uint64_t _syncedColliders = 0;
    uint64_t _removedColliders = 0;
    uint64_t _pointQueries = 0;
    uint64_t _syncedClock = UINT64_MAX; // Transform::LatestColliderVersion() at the last sync
    bool _pendingChanges = false;       // colliders added or reshaped since then
};

} // namespace engine
