/*
 * Passes each collider query straight to the one live PhysicsWorld, so game code can query without
 * holding a world. Nothing is cached here: the world is looked up again on each call, and
 * PhysicsWorld::Current throws std::logic_error if none has been created or it is already gone.
 */
#include "engine/physics/Physics2D.h"

#include "engine/physics/PhysicsWorld.h"

namespace engine {

std::vector<Collider2D*> Physics2D::OverlapCircleAll(Vec2 centre, float radius, int layerMask) {
    return PhysicsWorld::Current().OverlapCircleAll(centre, radius, layerMask);
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(Vec2 origin, Vec2 direction, float distance, int layerMask) {
    return PhysicsWorld::Current().RaycastAll(origin, direction, distance, layerMask);
}

RaycastHit2D Physics2D::Raycast(Vec2 origin, Vec2 direction, float distance, int layerMask) {
    return PhysicsWorld::Current().Raycast(origin, direction, distance, layerMask);
}

Collider2D* Physics2D::OverlapPoint(Vec2 point, int layerMask) {
    return PhysicsWorld::Current().OverlapPoint(point, layerMask);
}

std::vector<Collider2D*> Physics2D::OverlapPointAll(Vec2 point, int layerMask) {
    return PhysicsWorld::Current().OverlapPointAll(point, layerMask);
}

} // namespace engine
