#include "engine/physics/Collider2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

namespace {
constexpr double DEG2RAD_D = 3.14159265358979323846 / 180.0;

// Box2D welds vertices closer than half its linear slop and refuses polygons it cannot hull;
// such shapes get a bounding circle as their broad-phase stand-in (the exact test is ours).
bool Box2DCanHull(const DVec2* pts, int n) {
    double area2 = 0.0;
    for (int i = 0; i < n; ++i) area2 += DVec2::Cross(pts[i], pts[(i + 1) % n]);
    if (area2 * 0.5 < 1e-6) return false;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if ((pts[i] - pts[j]).Length() <= b2_linearSlop) return false;
    return true;
}
} // namespace

Collider2D::Collider2D() {
    PhysicsWorld::Current().Add(this);
}

Collider2D::~Collider2D() {
    if (PhysicsWorld::Exists()) PhysicsWorld::Current().Remove(this);
}

void Collider2D::MarkShapeDirty() {
    _shapeDirty = true;
    if (PhysicsWorld::Exists()) PhysicsWorld::Current()._pendingChanges = true;
}

void Collider2D::SetOffset(Vec2 offset) {
    if (offset == _offset) return;
    _offset = offset;
    MarkShapeDirty();
}

bool Collider2D::IsQueryable() const {
    if (!isActiveAndEnabled()) return false;
    for (const Transform* t = &transform(); t; t = t->parent())
        if (t->gameObject()->IsDestroyPending()) return false;
    return true;
}

uint32_t Collider2D::CategoryBit() const {
    int layer = gameObject()->layer;
    return layer >= 0 && layer < 32 ? (1u << layer) : 0u;
}

void Collider2D::Sync(b2World& world, uint64_t version) {
    const Transform& t = transform();
    const Vec2 position = t.position();
    const float rotation = t.rotation();
    const Vec2 scale = t.lossyScale();

    if (!_body) {
        b2BodyDef def;
        def.type = b2_staticBody;
        def.userData.pointer = reinterpret_cast<uintptr_t>(this);
        _body = world.CreateBody(&def);
    }
    if (_shapeDirty || !(scale == _syncedScale)) RebuildFixture(scale);
    _body->SetTransform(b2Vec2(position.x, position.y), rotation * DEG2RAD);

    const double r = static_cast<double>(rotation) * DEG2RAD_D;
    const double c = std::cos(r), s = std::sin(r);
    const DVec2 p(position);
    auto toWorld = [&](DVec2 v) { return DVec2{p.x + c * v.x - s * v.y, p.y + s * v.x + c * v.y}; };
    if (_bodyCircle) {
        _worldShape.SetCircle(toWorld(_bodyPoints[0]), _bodyRadius);
    } else {
        std::array<DVec2, ColliderShape::MAX_VERTICES> world{};
        for (int i = 0; i < _bodyCount; ++i) world[i] = toWorld(_bodyPoints[i]);
        _worldShape.SetPolygon(world.data(), _bodyCount);
    }
    _syncedVersion = version;
}

void Collider2D::RebuildFixture(Vec2 scale) {
    LocalShape local;
    GetLocalShape(local);
    const DVec2 sc(scale);
    const DVec2 off(_offset);
    if (local.circle) {
        _bodyCircle = true;
        _bodyCount = 1;
        _bodyPoints[0] = DVec2{off.x * sc.x, off.y * sc.y};
        _bodyRadius = static_cast<double>(local.radius) * std::max(std::fabs(sc.x), std::fabs(sc.y));
    } else {
        _bodyCircle = false;
        _bodyCount = std::clamp(local.count, 0, ColliderShape::MAX_VERTICES);
        for (int i = 0; i < _bodyCount; ++i) {
            DVec2 v(local.points[i]);
            _bodyPoints[i] = DVec2{(v.x + off.x) * sc.x, (v.y + off.y) * sc.y};
        }
        // Keep the vertices counter-clockwise whatever the points' order or a mirroring scale.
        double area2 = 0.0;
        for (int i = 0; i < _bodyCount; ++i) area2 += DVec2::Cross(_bodyPoints[i], _bodyPoints[(i + 1) % _bodyCount]);
        if (area2 < 0.0) std::reverse(_bodyPoints.begin(), _bodyPoints.begin() + _bodyCount);
        _bodyRadius = 0.0;
    }

    if (_fixture) {
        _body->DestroyFixture(_fixture);
        _fixture = nullptr;
    }
    b2FixtureDef def;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    def.isSensor = true; // nothing is simulated; the world only answers queries
    b2CircleShape circle;
    b2PolygonShape polygon;
    if (_bodyCircle) {
        if (_bodyRadius > 0.0) {
            circle.m_p.Set(static_cast<float>(_bodyPoints[0].x), static_cast<float>(_bodyPoints[0].y));
            circle.m_radius = static_cast<float>(_bodyRadius);
            def.shape = &circle;
        }
    } else if (_bodyCount >= 3) {
        if (Box2DCanHull(_bodyPoints.data(), _bodyCount)) {
            std::array<b2Vec2, ColliderShape::MAX_VERTICES> pts{};
            for (int i = 0; i < _bodyCount; ++i)
                pts[i].Set(static_cast<float>(_bodyPoints[i].x), static_cast<float>(_bodyPoints[i].y));
            polygon.Set(pts.data(), _bodyCount);
            def.shape = &polygon;
        } else {
            DVec2 centroid;
            for (int i = 0; i < _bodyCount; ++i) centroid = centroid + _bodyPoints[i] * (1.0 / _bodyCount);
            double reach = 0.0;
            for (int i = 0; i < _bodyCount; ++i) reach = std::max(reach, (_bodyPoints[i] - centroid).Length());
            circle.m_p.Set(static_cast<float>(centroid.x), static_cast<float>(centroid.y));
            circle.m_radius = static_cast<float>(reach) + b2_linearSlop;
            def.shape = &circle;
        }
    }
    if (def.shape) _fixture = _body->CreateFixture(&def);
    _syncedScale = scale;
    _shapeDirty = false;
}

void Collider2D::DetachFromBox2D(b2World& world) {
    if (_body) world.DestroyBody(_body);
    _body = nullptr;
    _fixture = nullptr;
    _worldShape = ColliderShape{};
    _syncedVersion = UINT64_MAX;
    _shapeDirty = true;
}

} // namespace engine
