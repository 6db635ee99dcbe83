/*
 * Creates scene objects, attaches components and spreads changes of the active state down the
 * hierarchy. An object is active in the hierarchy only if its own flag and its parent's state both
 * are; the result is cached, and a change to it wakes, enables or disables the components before
 * the children follow. The current world owns the objects and carries out destroy requests, so one
 * must exist.
 */
#include "engine/GameObject.h"

#include "engine/World.h"

namespace engine {

GameObject::GameObject(std::string n) : name(std::move(n)) {}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
    World& world = World::Current();
    // The constructor is private, which rules out make_unique. The world becomes the owner;
    // callers get a plain pointer that they must not delete.
    GameObject* go = world.Adopt(std::unique_ptr<GameObject>(new GameObject(std::move(name))));
    if (parent) {
        go->_transform.SetParent(parent, false);
    }
    return go;
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    Component* c = component.get();
    // Set before Register, so that the component already knows its object when the world first
    // handles it.
    c->_gameObject = this;
    _components.push_back(std::move(component));
    World::Current().Register(c);
}

void GameObject::SetActive(bool active) {
    if (_activeSelf == active) return;
    _activeSelf = active;
    Transform* p = _transform.parent();
    // A root counts as having an active parent. Under an inactive parent only activeSelf changes,
    // and RefreshActive returns early.
    RefreshActive(p ? p->gameObject()->activeInHierarchy() : true);
}

void GameObject::OnHierarchyChanged(bool wasActiveInHierarchy) {
    Transform* p = _transform.parent();
    bool parentActive = p ? p->gameObject()->activeInHierarchy() : true;
    if ((parentActive && _activeSelf) != wasActiveInHierarchy) RefreshActive(parentActive);
}

void GameObject::RefreshActive(bool parentActive) {
    bool now = parentActive && _activeSelf;
    if (now == _activeInHierarchy) return;
    // Stored before any callback runs, so that callbacks read the new state and a nested SetActive
    // compares against it.
    _activeInHierarchy = now;
    World& world = World::Current();
    // Callbacks may add components or children; walk what was there when the change began.
    std::vector<Ref<Component>> comps;
    comps.reserve(_components.size());
    for (auto& c : _components) comps.emplace_back(c.get());
    for (auto& ref : comps) {
        Component* c = ref.Get();
        if (!c || c->_destroyPending) continue;
        if (now) {
            // A component that has not awoken goes to Wake whether or not it is enabled; later
            // activations skip disabled ones.
            if (!c->_awoken) {
                world.Wake(c);
            } else if (c->_enabled) {
                world.CallEnable(c);
            }
        } else {
            world.CallDisable(c);
            world.StopRoutines(c);
        }
    }
    std::vector<Ref<GameObject>> kids;
    for (Transform* t : _transform.children()) kids.emplace_back(t->gameObject());
    // Passes the member, not the local result: if a callback toggled this object again, the
    // children follow the latest state.
    for (auto& k : kids)
        if (GameObject* g = k.Get()) g->RefreshActive(_activeInHierarchy);
}

GameObject* GameObject::Find(const std::string& name) {
    for (auto& o : World::Current().objects())
        if (o->_activeInHierarchy && !o->_destroyPending && o->name == name) return o.get();
    return nullptr;
}

GameObject* GameObject::FindWithTag(const std::string& tag) {
    for (auto& o : World::Current().objects())
        if (o->_activeInHierarchy && !o->_destroyPending && o->tag == tag) return o.get();
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(const std::string& tag) {
    std::vector<GameObject*> out;
    for (auto& o : World::Current().objects())
        if (o->_activeInHierarchy && !o->_destroyPending && o->tag == tag) out.push_back(o.get());
    return out;
}

void Destroy(GameObject* object) {
    if (object) World::Current().RequestDestroy(object);
}

void Destroy(Component* component) {
    if (component) World::Current().RequestDestroy(component);
}

void Destroy(GameObject* object, float delaySeconds) {
    if (object) World::Current().RequestDestroy(object, delaySeconds);
}

void DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    // Only whole trees survive: keep the root.
    Transform* t = &object->transform();
    while (t->parent()) t = t->parent();
    t->gameObject()->_persistent = true;
}

} // namespace engine
