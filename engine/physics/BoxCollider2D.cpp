/*
 * Supplies the four corners of a rectangle around the local origin, which the base class then
 * offsets, scales and places in the world.
 */
#include "engine/physics/BoxCollider2D.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace engine {

namespace {
Vec2 CheckedSize(Vec2 size) {
    if (!(std::isfinite(size.x) && std::isfinite(size.y) && size.x >= 0.0f && size.y >= 0.0f))
        throw std::invalid_argument("box collider size must be finite and not negative, got (" + std::to_string(size.x) +
                                    ", " + std::to_string(size.y) + ")");
    return size;
}
} // namespace

BoxCollider2D::BoxCollider2D(Vec2 size) : _size(CheckedSize(size)) {}

void BoxCollider2D::SetSize(Vec2 size) {
    // The check throws before the assignment, so a bad size leaves the old one in force.
    _size = CheckedSize(size);
    MarkShapeDirty();
}

// Counter-clockwise from the lower left: size (2, 1) starts at (-1, -0.5), then (1, -0.5).
void BoxCollider2D::GetLocalShape(LocalShape& out) const {
    const float hx = _size.x * 0.5f, hy = _size.y * 0.5f;
    out.circle = false;
    out.count = 4;
    out.points[0] = {-hx, -hy};
    out.points[1] = {hx, -hy};
    out.points[2] = {hx, hy};
    out.points[3] = {-hx, hy};
}

} // namespace engine
