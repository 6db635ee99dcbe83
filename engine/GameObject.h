#pragma once
// A node of the scene: name, tag, layer, active flag, transform and components.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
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
            if (auto* t = As<T>(c.get()); t && !c->_destroyPending) return t;
        return nullptr;
    }

    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : _components)
            if (auto* t = As<T>(c.get()); t && !c->_destroyPending) out.push_back(t);
        return out;
    }

    // The components GetComponents<T> would list, without building the list (per-frame walks).
    // fn must not add or remove components of this object.
    template <class T, class F>
    void ForEachComponent(F&& fn) const {
        for (auto& c : _components)
            if (auto* t = As<T>(c.get()); t && !c->_destroyPending) fn(t);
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

    // dynamic_cast from Component compares type names base by base, which made component lookups
    // the largest cost of a headless frame. Its answer depends only on the component's dynamic
    // type (a component has one Component base), so each T keeps the answers it has worked out,
    // in a small table searched from the type's hashed slot.
    template <class T>
    static T* As(Component* c) {
        struct Slot {
            const std::type_info* type = nullptr;
            std::int32_t offset = 0;
            bool isT = false;
        };
        constexpr std::size_t SLOTS = 32, PROBES = 4;
        static thread_local Slot slots[SLOTS];
        const std::type_info* type = &typeid(*c);
        const std::size_t home = static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(type) * 0x9E3779B97F4A7C15ull) >> 59);
        for (std::size_t probe = 0; probe < PROBES; ++probe) {
            const Slot& slot = slots[(home + probe) % SLOTS];
            if (slot.type == type)
                return slot.isT ? reinterpret_cast<T*>(reinterpret_cast<char*>(c) + slot.offset) : nullptr;
            if (!slot.type) break;
        }
        T* t = dynamic_cast<T*>(c);
        // A free slot on the probe path, else the home slot gives way.
        Slot* free = &slots[home];
        for (std::size_t probe = 0; probe < PROBES; ++probe)
            if (!slots[(home + probe) % SLOTS].type) {
                free = &slots[(home + probe) % SLOTS];
                break;
            }
        free->type = type;
        free->isT = t != nullptr;
        free->offset = t ? static_cast<std::int32_t>(reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(c)) : 0;
        return t;
    }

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
