#pragma once
// A convex polygon of 3 to 8 points in the object's local space, in either winding.
#include <vector>

#include "engine/physics/Collider2D.h"

namespace engine {

class PolygonCollider2D : public Collider2D {
public:
    // A unit square until points are given.
    PolygonCollider2D();
    // Throws std::invalid_argument unless the points form a convex polygon of 3 to 8 corners
    // with area (Box2D's limit; concave outlines would need splitting, which nothing needs yet).
    explicit PolygonCollider2D(std::vector<Vec2> points);

    const std::vector<Vec2>& points() const { return _points; }
    void SetPoints(std::vector<Vec2> points);

protected:
    void GetLocalShape(LocalShape& out) const override;

private:
    std::vector<Vec2> _points;
};

} // namespace engine
