/*
 * Carries a collider's shape from local space to the world and keeps its box in the broad-phase
 * tree. RebuildShape asks the subclass for its local shape and caches it with offset and scale
 * applied; Sync rotates and moves that cache into the world shape and updates the box. A change of
 * position or rotation therefore reuses the cache, while a new shape, offset or scale rebuilds it.
 * Construction and destruction enter and leave the current PhysicsWorld.
 */
#include "engine/physics/Collider2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

namespace {
constexpr double DEG2RAD_D = 3.14159265358979323846 / 180.0;
// The broad-phase box is widened by this so float rounding never cuts off the shape.
constexpr double BOX_MARGIN = 1e-3;
} // namespace

Collider2D::Collider2D() {
    PhysicsWorld::Current().Add(this);
}

Collider2D::~Collider2D() {
    // Without a world there is no registration left to undo.
    if (PhysicsWorld::Exists()) PhysicsWorld::Current().Remove(this);
}

// Flags the collider for a rebuild and tells the world that some collider has changed, since a
// shape change does not move the transform.
void Collider2D::MarkShapeDirty() {
    _shapeDirty = true;
    if (PhysicsWorld::Exists()) PhysicsWorld::Current()._pendingChanges = true;
}

void Collider2D::SetOffset(Vec2 offset) {
    if (offset == _offset) return;
    _offset = offset;
    MarkShapeDirty();
}

bool Collider2D::IsQueryable() const {
    if (!isActiveAndEnabled()) return false;
    // Starts at the collider's own transform, so its object is checked as well as every ancestor.
    for (const Transform* t = &transform(); t; t = t->parent())
        if (t->gameObject()->IsDestroyPending()) return false;
    return true;
}

uint32_t Collider2D::CategoryBit() const {
    int layer = gameObject()->layer;
    // The range test comes first because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined. Layer 3 gives 8.
    return layer >= 0 && layer < 32 ? (1u << layer) : 0u;
}

void Collider2D::Sync(b2DynamicTree& tree, uint64_t version) {
    const Transform& t = transform();
    const Vec2 position = t.position();
    const float rotation = t.rotation();
    const Vec2 scale = t.lossyScale();

    // The synced scale starts as NaN, which equals nothing, so it can never pass for a real scale.
    if (_shapeDirty || !(scale == _syncedScale)) RebuildShape(scale);

    const double r = static_cast<double>(rotation) * DEG2RAD_D;
    const double c = std::cos(r), s = std::sin(r);
    const DVec2 p(position);
    auto toWorld = [&](DVec2 v) { return DVec2{p.x + c * v.x - s * v.y, p.y + s * v.x + c * v.y}; };
    // A circle of no size or a polygon of fewer than three points has no box: queries never see it.
    bool boxed = false;
    DVec2 lower, upper;
    if (_bodyCircle) {
        const DVec2 centre = toWorld(_bodyPoints[0]);
        _worldShape.SetCircle(centre, _bodyRadius);
        if (_bodyRadius > 0.0) {
            boxed = true;
            lower = {centre.x - _bodyRadius, centre.y - _bodyRadius};
            upper = {centre.x + _bodyRadius, centre.y + _bodyRadius};
        }
    } else {
        std::array<DVec2, ColliderShape::MAX_VERTICES> world{};
        for (int i = 0; i < _bodyCount; ++i) world[i] = toWorld(_bodyPoints[i]);
        _worldShape.SetPolygon(world.data(), _bodyCount);
        if (_bodyCount >= 3) {
            boxed = true;
            lower = upper = world[0];
            for (int i = 1; i < _bodyCount; ++i) {
                lower = {std::min(lower.x, world[i].x), std::min(lower.y, world[i].y)};
                upper = {std::max(upper.x, world[i].x), std::max(upper.y, world[i].y)};
            }
        }
    }
    // NaN or infinite bounds stay out of the tree; a collider that had a box loses it below.
    if (boxed && std::isfinite(lower.x) && std::isfinite(lower.y) && std::isfinite(upper.x) && std::isfinite(upper.y)) {
        b2AABB box;
        box.lowerBound.Set(static_cast<float>(lower.x - BOX_MARGIN), static_cast<float>(lower.y - BOX_MARGIN));
        box.upperBound.Set(static_cast<float>(upper.x + BOX_MARGIN), static_cast<float>(upper.y + BOX_MARGIN));
        if (_proxy == b2_nullNode) {
            _proxy = tree.CreateProxy(box, this);
        } else {
            // Zero displacement, so the tree does not stretch the box ahead in a direction of
            // movement.
            tree.MoveProxy(_proxy, box, b2Vec2(0.0f, 0.0f));
        }
    } else if (_proxy != b2_nullNode) {
        tree.DestroyProxy(_proxy);
        _proxy = b2_nullNode;
    }
    // Recorded even without a box, so an unseen collider is not synced again for the same version.
    _syncedVersion = version;
}

// Applies the offset before the scale, so the offset scales too: a corner at x = 1 with offset 2
// and scale 3 lands at 9.
void Collider2D::RebuildShape(Vec2 scale) {
    LocalShape local;
    GetLocalShape(local);
    const DVec2 sc(scale);
    const DVec2 off(_offset);
    if (local.circle) {
        _bodyCircle = true;
        _bodyCount = 1;
        _bodyPoints[0] = DVec2{off.x * sc.x, off.y * sc.y};
        // Scale (2, -3) turns radius 0.5 into 1.5; the absolute values keep a mirrored circle's
        // radius positive.
        _bodyRadius = static_cast<double>(local.radius) * std::max(std::fabs(sc.x), std::fabs(sc.y));
    } else {
        _bodyCircle = false;
        _bodyCount = std::clamp(local.count, 0, ColliderShape::MAX_VERTICES);
        for (int i = 0; i < _bodyCount; ++i) {
            DVec2 v(local.points[i]);
            _bodyPoints[i] = DVec2{(v.x + off.x) * sc.x, (v.y + off.y) * sc.y};
        }
        // Keep the vertices counter-clockwise whatever the points' order or a mirroring scale.
        double area2 = 0.0;
        for (int i = 0; i < _bodyCount; ++i) area2 += DVec2::Cross(_bodyPoints[i], _bodyPoints[(i + 1) % _bodyCount]);
        // A negative sum means clockwise. A unit square under scale (-1, 1) sums to -2 and is
        // reversed; SetPolygon would otherwise discard it.
        if (area2 < 0.0) std::reverse(_bodyPoints.begin(), _bodyPoints.begin() + _bodyCount);
        _bodyRadius = 0.0;
    }
    _syncedScale = scale;
    _shapeDirty = false;
}

// Returns the collider to its unsynced state, so the next Sync rebuilds the shape and creates a
// new proxy. The handle is cleared because it means nothing once destroyed.
void Collider2D::DetachFromTree(b2DynamicTree& tree) {
    if (_proxy != b2_nullNode) tree.DestroyProxy(_proxy);
    _proxy = b2_nullNode;
    _worldShape = ColliderShape{};
    _syncedVersion = UINT64_MAX;
    _shapeDirty = true;
}

} // namespace engine
