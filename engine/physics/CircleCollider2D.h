#pragma once
// A circle centred on the object (plus offset); under a non-uniform scale the larger axis wins.
#include "engine/physics/Collider2D.h"

namespace engine {

class CircleCollider2D : public Collider2D {
public:
    // Throws std::invalid_argument for a radius that is negative or not finite.
    explicit CircleCollider2D(float radius = 0.5f);

    float radius() const { return _radius; }
    void SetRadius(float radius);

protected:
    void GetLocalShape(LocalShape& out) const override;

private:
    float _radius;
};

} // namespace engine
