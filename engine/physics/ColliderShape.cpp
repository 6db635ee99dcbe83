/*
 * Places convex polygons and circles in the world and answers point, distance and ray tests on
 * them. SetPolygon stores each edge as a half-plane, and the tests work from the separation
 * Dot(normal, p) - offset, which is positive outside that edge. A shape of Kind::None contains
 * nothing, is infinitely far away and is hit by no ray.
 */
#include "engine/physics/ColliderShape.h"

#include <algorithm>
#include <limits>

namespace engine {

namespace {
// Edges shorter than this carry no direction worth a normal.
constexpr double MIN_EDGE = 1e-12;
// Polygons with less area than this are flat, and flat colliders are not seen.
constexpr double MIN_AREA = 1e-12;

// Projects p on the segment and clamps to its ends. For p (3, 1) and the segment (0, 0) to (2, 0),
// t is 1.5, clamped to 1, and the result is 2. A segment of no length counts as the point a.
double SegmentDistanceSquared(DVec2 p, DVec2 a, DVec2 b) {
    DVec2 ab = b - a;
    double len2 = DVec2::Dot(ab, ab);
    double t = len2 > 0.0 ? std::clamp(DVec2::Dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    DVec2 d = p - (a + ab * t);
    return DVec2::Dot(d, d);
}
} // namespace

void ColliderShape::SetPolygon(const DVec2* points, int n) {
    kind = Kind::None;
    count = 0;
    if (n < 3 || n > MAX_VERTICES) return;
    double area2 = 0.0;
    for (int i = 0; i < n; ++i) area2 += DVec2::Cross(points[i], points[(i + 1) % n]);
    // Clockwise input has a negative area and is dropped here too.
    if (area2 * 0.5 < MIN_AREA) return;
    for (int i = 0; i < n; ++i) {
        DVec2 a = points[i];
        DVec2 b = points[(i + 1) % n];
        DVec2 edge = b - a;
        double len = edge.Length();
        if (len < MIN_EDGE) continue;
        vertices[count] = a;
        // The edge turned right by 90 degrees, which points outward for counter-clockwise order: a
        // bottom edge (2, 0) gets (0, -1).
        normals[count] = DVec2{edge.y / len, -edge.x / len};
        offsets[count] = DVec2::Dot(normals[count], a);
        // Advances only for kept edges, so the three arrays stay packed and share one index.
        ++count;
    }
    if (count >= 3) kind = Kind::Polygon;
}

void ColliderShape::SetCircle(DVec2 c, double r) {
    count = 0;
    centre = c;
    radius = r;
    kind = r > 0.0 ? Kind::Circle : Kind::None;
}

bool ColliderShape::Contains(DVec2 p, double tolerance) const {
    switch (kind) {
    case Kind::Polygon:
        for (int i = 0; i < count; ++i)
            if (DVec2::Dot(normals[i], p) - offsets[i] > tolerance) return false;
        return true;
    case Kind::Circle: return (p - centre).Length() <= radius + tolerance;
    case Kind::None: break;
    }
    return false;
}

double ColliderShape::DistanceTo(DVec2 p, double limit) const {
    switch (kind) {
    case Kind::Polygon: {
        std::array<double, MAX_VERTICES> separation{};
        double most = -std::numeric_limits<double>::infinity();
        for (int i = 0; i < count; ++i) {
            separation[i] = DVec2::Dot(normals[i], p) - offsets[i];
            most = std::max(most, separation[i]);
        }
        // Not outside any edge, so the point is inside or on the border.
        if (most <= 0.0) return 0.0;
        if (most > limit) return most; // the point is at least this far from the whole polygon
        // The nearest point lies on an edge that faces the point.
        double best2 = std::numeric_limits<double>::infinity();
        // The largest separation alone falls short at corners: for a square from -1 to 1 and the
        // point (2, 2) it is 1, while the distance is the square root of 2.
        for (int i = 0; i < count; ++i)
            if (separation[i] > 0.0) best2 = std::min(best2, SegmentDistanceSquared(p, vertices[i], vertices[(i + 1) % count]));
        return std::sqrt(best2);
    }
    case Kind::Circle: return std::max(0.0, (p - centre).Length() - radius);
    case Kind::None: break;
    }
    return std::numeric_limits<double>::infinity();
}

bool ColliderShape::Raycast(DVec2 origin, DVec2 direction, double length, double tolerance, ShapeRayHit& out) const {
    if (kind == Kind::None) return false;
    // Handled first, so the code below only has to look for an entry from outside.
    if (Contains(origin, tolerance)) {
        out.distance = 0.0;
        out.point = origin;
        out.normal = -direction;
        return true;
    }
    if (DVec2::Dot(direction, direction) == 0.0) return false;

    if (kind == Kind::Circle) {
        // |m + d t| = r with |d| = 1: t = -b - sqrt(b^2 - (m.m - r^2)).
        DVec2 m = origin - centre;
        double b = DVec2::Dot(m, direction);
        double mm = DVec2::Dot(m, m);
        double grown = radius + tolerance;
        double discGrown = b * b - (mm - grown * grown);
        if (discGrown < 0.0) return false;
        double t = -b - std::sqrt(discGrown);
        if (t < 0.0 || t > length) return false;
        double disc = b * b - (mm - radius * radius);
        // A ray that only grazes the tolerance band keeps the grown distance. With radius 1,
        // tolerance 0.1 and a ray along y = 1.05 from x = -3, disc is negative and t stays about
        // 2.67.
        if (disc >= 0.0) {
            double exact = -b - std::sqrt(disc);
            if (exact >= 0.0 && exact <= length) t = exact;
        }
        out.distance = t;
        out.point = origin + direction * t;
        DVec2 n = out.point - centre;
        double len = n.Length();
        out.normal = len > 0.0 ? n * (1.0 / len) : -direction;
        return true;
    }

    // Clip the segment against each edge's half-plane, for the grown polygon (decides the hit)
    // and for the true one (gives the distance where it is reached).
    double lowerGrown = 0.0, upperGrown = length, lowerExact = 0.0, upperExact = length;
    int enterGrown = -1, enterExact = -1;
    bool exactMissed = false;
    for (int i = 0; i < count; ++i) {
        double num = offsets[i] - DVec2::Dot(normals[i], origin);
        double numGrown = num + tolerance;
        double den = DVec2::Dot(normals[i], direction);
        // Parallel to this edge: the ray stays on one side of it, so the edge either rules out the
        // hit or sets no bound.
        if (den == 0.0) {
            if (numGrown < 0.0) return false;
            if (num < 0.0) exactMissed = true;
            continue;
        }
        double tGrown = numGrown / den;
        double tExact = num / den;
        // Against the normal the ray enters the half-plane, otherwise it leaves. For a square from
        // -1 to 1, a ray from (-3, 0) along (1, 0) enters the left edge at 2 and leaves the right
        // one at 4, so without tolerance it hits at 2.
        if (den < 0.0) {
            if (tGrown > lowerGrown) {
                lowerGrown = tGrown;
                enterGrown = i;
            }
            if (tExact > lowerExact) {
                lowerExact = tExact;
                enterExact = i;
            }
        } else {
            upperGrown = std::min(upperGrown, tGrown);
            upperExact = std::min(upperExact, tExact);
        }
        // Leaving before entering means the grown polygon is missed. The true polygon is judged
        // only after the loop, since missing it alone does not end the search.
        if (upperGrown < lowerGrown) return false;
    }
    if (enterGrown < 0) return false; // the origin is outside yet nothing is entered: not a hit
    int edge = enterGrown;
    double t = lowerGrown;
    // The true polygon's entry is preferred; a ray that passes only through the tolerance band
    // keeps the grown one.
    if (!exactMissed && enterExact >= 0 && lowerExact <= upperExact) {
        edge = enterExact;
        t = lowerExact;
    }
    out.distance = t;
    out.point = origin + direction * t;
    out.normal = normals[edge];
    return true;
}

} // namespace engine
