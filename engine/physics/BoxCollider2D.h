#pragma once
// A rectangle centred on the object (plus offset).
#include "engine/physics/Collider2D.h"

namespace engine {

class BoxCollider2D : public Collider2D {
public:
    // Throws std::invalid_argument for a size that is negative or not finite.
    explicit BoxCollider2D(Vec2 size = {1.0f, 1.0f});

    Vec2 size() const { return _size; }
    void SetSize(Vec2 size);

protected:
    void GetLocalShape(LocalShape& out) const override;

private:
    Vec2 _size;
};

} // namespace engine
