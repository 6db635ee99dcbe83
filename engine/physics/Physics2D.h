#pragma once
// Collider queries: circle overlaps, ray casts and point picks over every queryable collider.
#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace engine {

class Collider2D;

struct RaycastHit2D {
    Collider2D* collider = nullptr;
    Vec2 point;
    float distance = 0.0f;
    Vec2 normal;

    explicit operator bool() const { return collider != nullptr; }
};

class Physics2D {
public:
    static constexpr int ALL = ~0;
    // Shapes closer than this count as touching, and a point this close to a shape is inside it.
    // Far below the board's spacing (cells two apart are 0.155 beyond a radius-1 circle) and
    // above float rounding at board coordinates.
    static constexpr float TOLERANCE = 1e-5f;
    // Distances that round to the same multiple of this are equal for ordering; creation order
    // then decides, so neighbours on shared edges come in a stable order.
    static constexpr float ORDER_RESOLUTION = 1e-4f;

    // Every collider whose shape meets the circle, nearest first (distance from the centre to the
    // shape, 0 inside), then in creation order.
    static std::vector<Collider2D*> OverlapCircleAll(Vec2 centre, float radius, int layerMask = ALL);
    // Every collider the segment from the origin along the direction crosses, nearest first. A
    // collider that contains the origin comes first, at distance 0 with point = origin. A zero
    // direction (or distance) finds only those. An infinite distance reaches everything ahead.
    static std::vector<RaycastHit2D> RaycastAll(Vec2 origin, Vec2 direction, float distance, int layerMask = ALL);
    // The first hit of RaycastAll, or a hit with no collider.
    static RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance, int layerMask = ALL);
    // The topmost collider containing the point: the most recently created one.
    static Collider2D* OverlapPoint(Vec2 point, int layerMask = ALL);
    // Every collider containing the point, topmost (most recently created) first.
    static std::vector<Collider2D*> OverlapPointAll(Vec2 point, int layerMask = ALL);
};

} // namespace engine
