#pragma once
// Templates: a named factory that fills a fresh root object with its components and children.
#include <functional>
#include <string>

#include "engine/Math.h"

namespace engine {

class GameObject;
class Transform;

struct Prefab {
    std::string name;
    std::function<void(GameObject& root)> build;

    explicit operator bool() const { return static_cast<bool>(build); }
};

// Builds one copy. Awake and OnEnable of all its components run after the whole tree is built.
GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
GameObject* Instantiate(const Prefab& prefab, Vec2 worldPosition, Transform* parent = nullptr);

} // namespace engine
