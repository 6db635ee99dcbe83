#pragma once
// Base of the colliders: a shape on the object, seen by the collider queries of Physics2D.
// Each collider is a box in Box2D's dynamic tree; it follows the object's world position,
// rotation and lossy scale, brought up to date lazily before a query when the transform moved.
#include <array>
#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/physics/ColliderShape.h"

class b2DynamicTree;

namespace engine {

class Collider2D : public Component {
public:
    ~Collider2D() override;

    // Found by queries like any collider; the flag is for the game to tell sensing areas apart.
    bool isTrigger = false;

    // Shifts the shape in the object's local space (scaled with it).
    Vec2 offset() const { return _offset; }
    void SetOffset(Vec2 offset);

    // Enabled, on an object active in the hierarchy, and neither it nor an ancestor is being destroyed.
    bool IsQueryable() const;
    // 1 << layer of the object; 0 for a layer outside 0..31, which no mask selects.
    uint32_t CategoryBit() const;
    // Colliders are numbered in the order they were created; ties in queries go by it.
    uint64_t CreationOrder() const { return _creationOrder; }
    // The shape in the world as of the last query.
    const ColliderShape& worldShape() const { return _worldShape; }

protected:
    Collider2D();

    // The shape in the object's unscaled local space, before the offset.
    struct LocalShape {
        bool circle = false;
        std::array<Vec2, ColliderShape::MAX_VERTICES> points{};
        int count = 0;
        float radius = 0.0f;
    };
    virtual void GetLocalShape(LocalShape& out) const = 0;
    // Subclasses call it when their shape changes.
    void MarkShapeDirty();

private:
    friend class PhysicsWorld;

    bool NeedsSync(uint64_t version) const { return _shapeDirty || version != _syncedVersion; }
    void Sync(b2DynamicTree& tree, uint64_t version);
    void RebuildShape(Vec2 scale);
    void DetachFromTree(b2DynamicTree& tree);

    Vec2 _offset;
    uint64_t _creationOrder = 0;
    uint64_t _syncedVersion = UINT64_MAX;
    bool _shapeDirty = true;
    Vec2 _syncedScale{NAN, NAN};
    // Scaled shape in the object's frame (its position and rotation).
    bool _bodyCircle = false;
    int _bodyCount = 0;
    std::array<DVec2, ColliderShape::MAX_VERTICES> _bodyPoints{};
    double _bodyRadius = 0.0;
    ColliderShape _worldShape;
    int _proxy = -1; // the tree's handle of the broad-phase box; -1 while it has none
};

} // namespace engine
