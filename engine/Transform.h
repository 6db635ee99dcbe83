#pragma once
// Position, rotation and scale of a game object, relative to its parent.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject* owner) : _gameObject(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject* gameObject() const { return _gameObject; }

    Vec2 localPosition() const { return _localPosition; }
    float localRotation() const { return _localRotation; } // degrees, counter-clockwise
    Vec2 localScale() const { return _localScale; }
    void SetLocalPosition(Vec2 p);
    void SetLocalRotation(float degrees);
    void SetLocalScale(Vec2 s);

    Vec2 position() const;  // world position
    float rotation() const; // world rotation
    // World scale as the product of the scales along the parent chain.
    Vec2 lossyScale() const;
    void SetPosition(Vec2 world);
    void SetRotation(float worldDegrees);

    // Converts between this transform's local space and the world.
    Vec2 TransformPoint(Vec2 local) const;
    Vec2 InverseTransformPoint(Vec2 world) const;

    Transform* parent() const { return _parent; }
    // Re-parents; with worldPositionStays the world position, rotation and scale are kept.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    const std::vector<Transform*>& children() const { return _children; }
    int childCount() const { return static_cast<int>(_children.size()); }
    Transform* GetChild(int index) const { return _children.at(static_cast<size_t>(index)); }
    // A direct child by object name, or a path "a/b/c" below this transform.
    Transform* Find(const std::string& path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    bool IsChildOf(const Transform* ancestor) const;

    // Bumped whenever this transform or one of its ancestors moves; colliders use it to resync.
    uint64_t Version() const;
    // The newest version any transform has been given; unchanged means nothing moved anywhere.
    static uint64_t LatestVersion();
    // The newest version given to a transform with a collider on it or below it. Collider syncs
    // compare this one, so that objects moving with no collider in their subtree (sprites of an
    // animation, the interface) cost the collider queries nothing.
    static uint64_t LatestColliderVersion();
    // Marks this transform and its ancestors as having a collider on or below them. Never
    // undone: a mark that outlives its collider only costs a sync that finds nothing to do.
    void MarkHoldsCollider();

private:
    friend class World;
    void MarkDirty();

    GameObject* _gameObject;
    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
    Vec2 _localPosition;
    float _localRotation = 0.0f;
    Vec2 _localScale{1.0f, 1.0f};
    uint64_t _version = 0;
    // Set with every ancestor's (see MarkHoldsCollider).
    bool _holdsCollider = false;
};

} // namespace engine
