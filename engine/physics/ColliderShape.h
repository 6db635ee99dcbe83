#pragma once
// A collider's shape placed in the world, and the exact tests the queries run on it.
// Box2D finds the candidates; these tests decide, in doubles and with a tolerance we choose,
// because Box2D's polygon skin would let a shape reach b2_polygonRadius beyond its edges.
#include <array>
#include <cmath>
#include <limits>

#include "engine/Math.h"

namespace engine {

struct DVec2 {
    double x = 0.0;
    double y = 0.0;

    constexpr DVec2() = default;
    constexpr DVec2(double x_, double y_) : x(x_), y(y_) {}
    constexpr explicit DVec2(Vec2 v) : x(v.x), y(v.y) {}

    constexpr DVec2 operator+(DVec2 o) const { return {x + o.x, y + o.y}; }
    constexpr DVec2 operator-(DVec2 o) const { return {x - o.x, y - o.y}; }
    constexpr DVec2 operator-() const { return {-x, -y}; }
    constexpr DVec2 operator*(double s) const { return {x * s, y * s}; }
    double Length() const { return std::sqrt(x * x + y * y); }
    static constexpr double Dot(DVec2 a, DVec2 b) { return a.x * b.x + a.y * b.y; }
    static constexpr double Cross(DVec2 a, DVec2 b) { return a.x * b.y - a.y * b.x; }
    Vec2 ToVec2() const { return {static_cast<float>(x), static_cast<float>(y)}; }
};

struct ShapeRayHit {
    double distance = 0.0;
    DVec2 point;
    DVec2 normal;
};

struct ColliderShape {
    static constexpr int MAX_VERTICES = 8; // Box2D's b2_maxPolygonVertices

    enum class Kind { None, Polygon, Circle };
    Kind kind = Kind::None;

    // Polygon: counter-clockwise vertices; edge i runs from vertex i to i + 1 with outward unit
    // normal normals[i], and the polygon is where Dot(normals[i], p) <= offsets[i] for every i.
    int count = 0;
    std::array<DVec2, MAX_VERTICES> vertices{};
    std::array<DVec2, MAX_VERTICES> normals{};
    std::array<double, MAX_VERTICES> offsets{};

    // Circle.
    DVec2 centre;
    double radius = 0.0;

    // Sets the polygon from counter-clockwise, convex vertices. Edges of no length are dropped;
    // a polygon with no area left becomes Kind::None (a collider scaled to nothing is not seen).
    void SetPolygon(const DVec2* points, int n);
    void SetCircle(DVec2 c, double r);

    // Whether the point lies in the shape grown by the tolerance.
    bool Contains(DVec2 p, double tolerance) const;
    // Distance from the point to the shape; 0 when inside. Beyond `limit` the value returned is
    // only a lower bound, which is all an overlap test needs and saves the exact search.
    double DistanceTo(DVec2 p, double limit = std::numeric_limits<double>::infinity()) const;
    // Where the segment origin + direction * t, t in [0, length], first meets the shape grown by
    // the tolerance. A segment that starts inside hits at 0 with the normal against the direction.
    // The direction is a unit vector. The distance reported is that to the true shape where the
    // segment reaches it, so shared edges of neighbouring cells read as equal distances.
    bool Raycast(DVec2 origin, DVec2 direction, double length, double tolerance, ShapeRayHit& out) const;
};

} // namespace engine
