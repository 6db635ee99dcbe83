#pragma once
// A node of the scene: name, tag, layer, active flag, transform and components.
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Transform.h"

namespace engine {

class World;

class GameObject final : public Object {
public:
    ~GameObject() override;

    // Creates an active object at the world origin (or at its parent's origin).
    static GameObject* Create(std::string name, Transform* parent = nullptr);

    std::string name;
    std::string tag = "Untagged";
    int layer = 0; // 0..31; collider queries use 1 << layer as the category bit

    Transform& transform() { return _transform; }
    const Transform& transform() const { return _transform; }

    bool activeSelf() const { return _activeSelf; }
    bool activeInHierarchy() const { return _activeInHierarchy; }
    void SetActive(bool active);
    bool CompareTag(const std::string& t) const { return tag == t; }
    // Destroy() was called and the object goes away at the end of the frame.
    bool IsDestroyPending() const { return _destroyPending; }

    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto owned = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = owned.get();
        Attach(std::move(owned));
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->_destroyPending) return t;
        return nullptr;
    }

    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->_destroyPending) out.push_back(t);
        return out;
    }

    // Depth first, this object first; inactive objects only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) {
        if (!includeInactive && !_activeInHierarchy) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* c : _transform.children())
            if (T* t = c->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }

    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }

    template <class T>
    T* GetComponentInParent() {
        for (Transform* t = &_transform; t; t = t->parent())
            if (T* c = t->gameObject()->GetComponent<T>()) return c;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return _components; }

    // First active object with the name or tag, searching every loaded object.
    static GameObject* Find(const std::string& name);
    static GameObject* FindWithTag(const std::string& tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag);

private:
    friend class World;
    friend class Transform;
    friend void DontDestroyOnLoad(GameObject*);

    explicit GameObject(std::string n);
    void Attach(std::unique_ptr<Component> component);
    void OnHierarchyChanged(bool wasActiveInHierarchy);
    void RefreshActive(bool parentActive);

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) {
        if (!includeInactive && !_activeInHierarchy) return;
        for (T* t : GetComponents<T>()) out.push_back(t);
        for (Transform* c : _transform.children()) c->gameObject()->CollectInChildren(out, includeInactive);
    }

    Transform _transform{this};
    std::vector<std::unique_ptr<Component>> _components;
    bool _activeSelf = true;
    bool _activeInHierarchy = true;
    bool _destroyPending = false;
    bool _persistent = false; // survives scene loads
    size_t _worldIndex = 0;
};

// Takes effect at the end of the frame; children go with their parent.
void Destroy(GameObject* object);
void Destroy(Component* component);
// Destroys after a delay in scaled seconds.
void Destroy(GameObject* object, float delaySeconds);
// Keeps a root object (and its children) alive across scene loads.
void DontDestroyOnLoad(GameObject* object);

} // namespace engine
