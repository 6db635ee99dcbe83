/*
 * Supplies a checked radius as the local shape; the base class adds the offset and the scale.
 */
#include "engine/physics/CircleCollider2D.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace engine {

namespace {
float CheckedRadius(float radius) {
    if (!(std::isfinite(radius) && radius >= 0.0f))
        throw std::invalid_argument("circle collider radius must be finite and not negative, got " + std::to_string(radius));
    return radius;
}
} // namespace

CircleCollider2D::CircleCollider2D(float radius) : _radius(CheckedRadius(radius)) {}

void CircleCollider2D::SetRadius(float radius) {
    // A rejected radius throws here, before the field or the dirty flag changes. Zero is accepted,
    // but queries never see such a circle.
    _radius = CheckedRadius(radius);
    MarkShapeDirty();
}

void CircleCollider2D::GetLocalShape(LocalShape& out) const {
    out.circle = true;
    out.count = 0;
    out.radius = _radius;
}

} // namespace engine
