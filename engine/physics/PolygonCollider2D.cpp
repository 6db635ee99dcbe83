/*
 * Stores a polygon collider's outline and hands it over as a local shape. Both the constructor
 * that takes points and SetPoints pass them through CheckedPoints, which throws on a bad outline
 * before _points is assigned, so a failed SetPoints keeps the old polygon.
 */
#include "engine/physics/PolygonCollider2D.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace engine {

namespace {
std::vector<Vec2> CheckedPoints(std::vector<Vec2> points) {
    const int n = static_cast<int>(points.size());
    if (n < 3 || n > ColliderShape::MAX_VERTICES)
        throw std::invalid_argument("polygon collider needs 3 to " + std::to_string(ColliderShape::MAX_VERTICES) +
                                    " points, got " + std::to_string(n));
    for (Vec2 p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw std::invalid_argument("polygon collider point is not finite");
    // Convex and simple: every corner turns the same way and the turns add up to one full turn.
    double area2 = 0.0, turning = 0.0;
    int sign = 0;
    for (int i = 0; i < n; ++i) {
        DVec2 a(points[i]), b(points[(i + 1) % n]), c(points[(i + 2) % n]);
        // Adds up to twice the signed area; the unit square gives 2.
        area2 += DVec2::Cross(a, b);
        DVec2 e1 = b - a, e2 = c - b;
        double cross = DVec2::Cross(e1, e2);
        if (e1.Length() == 0.0 || e2.Length() == 0.0) throw std::invalid_argument("polygon collider has repeated points");
        // Corners on a straight edge turn by almost nothing and are left out of the sign check, so
        // a point midway along an edge is accepted.
        if (std::fabs(cross) > 1e-12 * e1.Length() * e2.Length()) {
            int s = cross > 0.0 ? 1 : -1;
            if (sign != 0 && s != sign) throw std::invalid_argument("polygon collider points must form a convex polygon");
            sign = s;
        }
        // A pentagram passes the sign check, as its five corners all turn the same way by 144
        // degrees, but the sum is 720 instead of 360 and the test below rejects it.
        turning += std::atan2(cross, DVec2::Dot(e1, e2));
    }
    if (std::fabs(area2) * 0.5 < 1e-12) throw std::invalid_argument("polygon collider has no area");
    if (std::fabs(std::fabs(turning) - 2.0 * 3.14159265358979323846) > 1e-6)
        throw std::invalid_argument("polygon collider points must form a convex polygon");
    return points;
}
} // namespace

PolygonCollider2D::PolygonCollider2D() : _points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}} {}

PolygonCollider2D::PolygonCollider2D(std::vector<Vec2> points) : _points(CheckedPoints(std::move(points))) {}

void PolygonCollider2D::SetPoints(std::vector<Vec2> points) {
    _points = CheckedPoints(std::move(points));
    MarkShapeDirty();
}

void PolygonCollider2D::GetLocalShape(LocalShape& out) const {
    out.circle = false;
    out.count = static_cast<int>(_points.size());
    for (int i = 0; i < out.count; ++i) out.points[i] = _points[i];
}

} // namespace engine
