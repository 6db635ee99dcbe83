#pragma once
// Owns every game object and drives the component lifecycle.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/GameObject.h"

namespace engine {

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World& Current();
    static bool Exists();

    // While a batch is open, Awake and OnEnable of new components wait until the batch closes,
    // so a whole template or scene is built before any of its components wakes.
    void BeginBatch() { ++_batchDepth; }
    void EndBatch();

    // Start of every component that became enabled since the last call, in creation order.
    void RunStarts();
    // Update of every enabled component on an active object, in creation order.
    void RunUpdates();
    // Destroys what was asked for, children with parents, OnDisable and OnDestroy first.
    void FlushDestroyed();
    // Destroys every object not kept across scene loads (immediately, with callbacks).
    void DestroySceneObjects();
    // Destroys everything (engine shutdown).
    void DestroyAll();

    void RequestDestroy(GameObject* object);
    void RequestDestroy(Component* component);
    void RequestDestroy(GameObject* object, float delaySeconds);

    const std::vector<std::unique_ptr<GameObject>>& objects() const { return _objects; }
    size_t ObjectCount() const { return _objects.size(); }

private:
    friend class GameObject;
    friend class Component;

    GameObject* Adopt(std::unique_ptr<GameObject> object);
    void Register(Component* component);
    void Wake(Component* component);
    void CallEnable(Component* component);
    void CallDisable(Component* component);
    void StopRoutines(Component* component);
    void DestroyNow(GameObject* object);
    void DestroyComponentNow(Component* component);
    void CompactUpdateList();

    std::vector<std::unique_ptr<GameObject>> _objects;
    struct Behaviour {
        Component* component; // null once destroyed or done updating; compacted at end of frame
        uint64_t order;       // the component's creation order, kept so the list stays searchable
    };
    void ForgetBehaviour(Component* component);
    static bool CanUpdate(const Component* c);
    void RebuildRunList();
    void RunUpdate(Behaviour& entry, bool forget);

    std::vector<Behaviour> _behaviours; // creation order
    // The entries of _behaviours that could update, so idle frames skip the sleeping ones
    // (inactive pooled objects, disabled components). Rebuilt when anything may have woken.
    std::vector<Behaviour> _runList;
    bool _runListDirty = true;
    bool _inUpdates = false;
    bool _wokeDuringUpdates = false;
    std::vector<Ref<Component>> _pendingWake;
    std::vector<Ref<Component>> _pendingStart;
    std::vector<Ref<GameObject>> _destroyQueue;
    std::vector<Ref<Component>> _componentDestroyQueue;
    struct Delayed {
        Ref<GameObject> object;
        double at;
    };
    std::vector<Delayed> _delayedDestroy;
    int _batchDepth = 0;
    uint64_t _nextOrder = 0;
    bool _updateListDirty = false;
};

// Opens a construction batch for the scope.
class BatchScope {
public:
    BatchScope() { World::Current().BeginBatch(); }
    ~BatchScope() { World::Current().EndBatch(); }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;
};

} // namespace engine
