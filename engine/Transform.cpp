/*
 * Keeps the tree of transforms and converts between local and world space by walking up the parent
 * chain on each call; no world values are cached. Setters store a local value and call MarkDirty,
 * which stamps the transform from one shared clock. Others compare these stamps to learn whether
 * something moved. World setters first convert into the parent's space, then use the local ones.
 */
#include "engine/Transform.h"

#include <algorithm>
#include <string>

#include "engine/GameObject.h"

namespace engine {

namespace {
uint64_t g_transformClock = 0;
uint64_t g_colliderClock = 0;
} // namespace

// Descendants are not touched; Version finds the change by looking upward. The collider clock
// takes the same stamp, but only for marked transforms.
void Transform::MarkDirty() {
    _version = ++g_transformClock;
    if (_holdsCollider) g_colliderClock = _version;
}

uint64_t Transform::LatestVersion() { return g_transformClock; }

uint64_t Transform::LatestColliderVersion() { return g_colliderClock; }

void Transform::MarkHoldsCollider() {
    // A marked transform's ancestors are all marked: the walk stops at the first.
    for (Transform* t = this; t && !t->_holdsCollider; t = t->_parent) t->_holdsCollider = true;
}

// Stamps come from one rising clock, so the largest in the chain is the latest change: with 5 here
// and 9 on the parent the result is 9.
uint64_t Transform::Version() const {
    uint64_t v = _version;
    for (Transform* p = _parent; p; p = p->_parent) v = std::max(v, p->_version);
    return v;
}

void Transform::SetLocalPosition(Vec2 p) {
    _localPosition = p;
    MarkDirty();
}

void Transform::SetLocalRotation(float degrees) {
    _localRotation = degrees;
    MarkDirty();
}

void Transform::SetLocalScale(Vec2 s) {
    _localScale = s;
    MarkDirty();
}

Vec2 Transform::TransformPoint(Vec2 local) const {
    Vec2 p = Vec2::Rotate(Vec2::Scale(local, _localScale), _localRotation) + _localPosition;
    return _parent ? _parent->TransformPoint(p) : p;
}

// Undoes TransformPoint in reverse order, outermost parent first. With position (10, 0), scale (2,
// 2) and no rotation or parent, (16, 2) becomes (3, 1). An axis scaled by 0 cannot be undone and
// gives 0.
Vec2 Transform::InverseTransformPoint(Vec2 world) const {
    Vec2 p = _parent ? _parent->InverseTransformPoint(world) : world;
    p = Vec2::Rotate(p - _localPosition, -_localRotation);
    return {_localScale.x != 0 ? p.x / _localScale.x : 0.0f, _localScale.y != 0 ? p.y / _localScale.y : 0.0f};
}

Vec2 Transform::position() const {
    return _parent ? _parent->TransformPoint(_localPosition) : _localPosition;
}

float Transform::rotation() const {
    return _parent ? _parent->rotation() + _localRotation : _localRotation;
}

Vec2 Transform::lossyScale() const {
    return _parent ? Vec2::Scale(_parent->lossyScale(), _localScale) : _localScale;
}

void Transform::SetPosition(Vec2 world) {
    SetLocalPosition(_parent ? _parent->InverseTransformPoint(world) : world);
}

void Transform::SetRotation(float worldDegrees) {
    SetLocalRotation(_parent ? worldDegrees - _parent->rotation() : worldDegrees);
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == _parent) return;
    if (newParent && (newParent == this || newParent->IsChildOf(this))) return; // no cycles
    // The world values and active state must be read while the old parent is still linked.
    Vec2 worldPos = position();
    float worldRot = rotation();
    Vec2 worldScale = lossyScale();
    bool wasActive = _gameObject->activeInHierarchy();
    if (_parent) std::erase(_parent->_children, this);
    _parent = newParent;
    if (_parent) _parent->_children.push_back(this);
    // Keeps the rule that a marked transform's ancestors are marked too; otherwise moving the new
    // parent would not advance the collider clock.
    if (_parent && _holdsCollider) _parent->MarkHoldsCollider();
    if (worldPositionStays) {
        _localRotation = _parent ? worldRot - _parent->rotation() : worldRot;
        Vec2 ps = _parent ? _parent->lossyScale() : Vec2{1, 1};
        // World scale 6 under a parent of scale 2 gives 3.
        _localScale = {ps.x != 0 ? worldScale.x / ps.x : 0.0f, ps.y != 0 ? worldScale.y / ps.y : 0.0f};
        _localPosition = _parent ? _parent->InverseTransformPoint(worldPos) : worldPos;
    }
    MarkDirty();
    _gameObject->OnHierarchyChanged(wasActive);
}

Transform* Transform::Find(const std::string& path) const {
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (Transform* c : _children) {
        if (c->_gameObject->name == head) {
            if (slash == std::string::npos) return c;
            // Siblings may share a name: if the first "a" has no "b" below it, the search for
            // "a/b" goes on to the next "a".
            if (Transform* t = c->Find(path.substr(slash + 1))) return t;
        }
    }
    return nullptr;
}

int Transform::GetSiblingIndex() const {
    if (!_parent) return 0;
    auto it = std::find(_parent->_children.begin(), _parent->_children.end(), this);
    return static_cast<int>(it - _parent->_children.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!_parent) return;
    auto& c = _parent->_children;
    std::erase(c, this);
    // The index counts positions without this transform: moving A to 1 in A, B, C gives B, A, C.
    // Larger values end up last, which SetAsLastSibling relies on.
    index = std::clamp(index, 0, static_cast<int>(c.size()));
    c.insert(c.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    if (_parent) SetSiblingIndex(static_cast<int>(_parent->_children.size()));
}

// A transform counts as its own child here, and a null ancestor gives false.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->_parent)
        if (t == ancestor) return true;
    return false;
}

} // namespace engine
