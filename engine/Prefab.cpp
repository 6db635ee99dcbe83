/*
 * Creates a root object, lets the template's builder fill it and returns it, all inside one batch,
 * so its components wake only once the tree is complete.
 */
#include "engine/Prefab.h"

#include <stdexcept>

#include "engine/GameObject.h"
#include "engine/World.h"

namespace engine {

GameObject* Instantiate(const Prefab& prefab, Transform* parent) {
    if (!prefab) throw std::invalid_argument("Instantiate: template '" + prefab.name + "' has no builder");
    BatchScope batch;
    GameObject* root = GameObject::Create(prefab.name, parent);
    prefab.build(*root);
    return root;
}

GameObject* Instantiate(const Prefab& prefab, Vec2 worldPosition, Transform* parent) {
    if (!prefab) throw std::invalid_argument("Instantiate: template '" + prefab.name + "' has no builder");
    BatchScope batch;
    GameObject* root = GameObject::Create(prefab.name, parent);
    prefab.build(*root);
    // Overrides any position the builder gave the root, still before the batch closes.
    root->transform().SetPosition(worldPosition);
    return root;
}

} // namespace engine
