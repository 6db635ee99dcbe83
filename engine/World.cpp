/*
 * Owns the game objects and drives the callbacks of their components. Register lists a component
 * in creation order; waking it runs Awake and OnEnable and queues its Start, RunStarts empties
 * that queue, and RunUpdates calls Update through a cached list of those that can run. Destroy
 * requests only mark and queue, and FlushDestroyed does the deleting. Callbacks can call back into
 * the World, so queues hold Refs that are checked before use, and loops over lists that may grow
 * go by index. Entries of removed components are set to null first and erased later by
 * CompactUpdateList.
 */
#include "engine/World.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "engine/Log.h"
#include "engine/Routine.h"
#include "engine/Time.h"

namespace engine {

namespace {
World* g_current = nullptr;

// A failing callback is logged and play goes on, as in any frame of the game.
template <class F>
void Guarded(const char* what, Component* c, F&& fn) {
    // The handlers read c after fn has run, so fn must not free it; destroy requests made inside a
    // callback are only queued.
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Error(std::string("Exception in ") + what + " of " + c->gameObject()->name + ": " + e.what());
    } catch (...) {
        Log::Error(std::string("Exception in ") + what + " of " + c->gameObject()->name);
    }
}
} // namespace

World::World() {
    if (g_current) throw std::logic_error("only one World may exist at a time");
    g_current = this;
}

// Teardown runs while g_current is still set, so OnDestroy callbacks can use Current().
World::~World() {
    DestroyAll();
    g_current = nullptr;
}

World& World::Current() {
    if (!g_current) throw std::logic_error("no World exists: create an Engine first");
    return *g_current;
}

bool World::Exists() { return g_current != nullptr; }

GameObject* World::Adopt(std::unique_ptr<GameObject> object) {
    // The object remembers its slot so that DestroyNow can remove it without a search. The
    // returned pointer stays valid when the vector grows, as only the unique_ptrs move.
    object->_worldIndex = _objects.size();
    _objects.push_back(std::move(object));
    return _objects.back().get();
}

void World::Register(Component* c) {
    // Orders only increase, which keeps _behaviours sorted; the binary searches in RunUpdates and
    // ForgetBehaviour depend on it.
    c->_order = _nextOrder++;
    _behaviours.push_back({c, c->_order});
    if (!c->_gameObject->activeInHierarchy()) return; // wakes when its object is activated
    if (_batchDepth > 0) {
        _pendingWake.emplace_back(c);
    } else {
        Wake(c);
    }
}

void World::EndBatch() {
    if (_batchDepth <= 0) return;
    // With nested batches only the outermost end wakes anything.
    if (--_batchDepth > 0) return;
    // Components queued while the batch was open wake in creation order; waking may queue more.
    for (size_t i = 0; i < _pendingWake.size(); ++i) {
        Component* c = _pendingWake[i].Get();
        // Conditions may have changed since queuing. The _awoken test also skips a component that
        // was queued twice.
        if (c && !c->_awoken && !c->_destroyPending && c->_gameObject->activeInHierarchy()) Wake(c);
    }
    _pendingWake.clear();
}

void World::Wake(Component* c) {
    if (_batchDepth > 0) {
        _pendingWake.emplace_back(c);
        return;
    }
    c->_awoken = true;
    Ref<Component> ref(c);
    Guarded("Awake", c, [&] { c->Awake(); });
    // Awake may have disabled the component or requested its destruction, so everything is tested
    // again before OnEnable.
    if (ref && c->_enabled && !c->_destroyPending && c->_gameObject->activeInHierarchy()) CallEnable(c);
}

// _enabledCalled pairs the callbacks: OnEnable is not repeated without an OnDisable between, and
// CallDisable does nothing unless OnEnable came first.
void World::CallEnable(Component* c) {
    if (c->_enabledCalled) return;
    c->_enabledCalled = true;
    // A component that has already started can update again at once, so the cached list is out of
    // date. One that has not started gets there through RunStarts.
    if (c->_started) {
        _runListDirty = true;
        if (_inUpdates) _wokeDuringUpdates = true;
    }
    if (!c->_started) _pendingStart.emplace_back(c);
    Guarded("OnEnable", c, [&] { c->OnEnable(); });
}

void World::StopRoutines(Component* c) {
    if (RoutineScheduler::Exists()) RoutineScheduler::Current().StopOwnedBy(c);
}

void World::CallDisable(Component* c) {
    if (!c->_enabledCalled) return;
    c->_enabledCalled = false;
    Guarded("OnDisable", c, [&] { c->OnDisable(); });
}

void World::RunStarts() {
    // Starts may enable further components; those start in this same pass.
    for (size_t i = 0; i < _pendingStart.size(); ++i) {
        Component* c = _pendingStart[i].Get();
        // A component disabled before its Start is dropped here; enabling it again queues it anew,
        // since _started is still false. The _started test skips duplicates from such toggling.
        if (!c || c->_started || c->_destroyPending || !c->_enabledCalled) continue;
        // Set before the call, so a Start that throws is not tried again and Update still follows.
        c->_started = true;
        _runListDirty = true;
        Guarded("Start", c, [&] { c->Start(); });
    }
    _pendingStart.clear();
}

// Accepts null, because removed components leave null entries behind. It is asked again just
// before each Update, so a component disabled earlier in the pass is skipped without a rebuild.
bool World::CanUpdate(const Component* c) {
    return c && c->_wantsUpdate && c->_started && c->_enabledCalled && !c->_destroyPending;
}

void World::RebuildRunList() {
    _runList.clear();
    for (const Behaviour& b : _behaviours)
        if (CanUpdate(b.component)) _runList.push_back(b);
    _runListDirty = false;
}

// An Update that leaves _wantsUpdate false takes its component out of the lists. With forget,
// entry is a copy in _runList, so the original in _behaviours must be cleared as well; without it,
// entry is the original.
void World::RunUpdate(Behaviour& entry, bool forget) {
    Component* c = entry.component;
    if (!CanUpdate(c)) return;
    Guarded("Update", c, [&] { c->Update(); });
    if (!c->_wantsUpdate) {
        entry.component = nullptr;
        if (forget) ForgetBehaviour(c);
        _updateListDirty = true;
    }
}

void World::RunUpdates() {
    const size_t count = _behaviours.size(); // components created during Update wait a frame
    if (_runListDirty) RebuildRunList();
    _inUpdates = true;
    _wokeDuringUpdates = false;
    uint64_t doneBefore = 0; // entries of a lower creation order have had their turn
    for (size_t i = 0; i < _runList.size() && !_wokeDuringUpdates; ++i) {
        // With orders 2, 3, 5 and 8, where 2 and 5 sleep, the Update of 3 sets this to 4. If it
        // wakes both, the second pass starts at 5 and goes on to 8, while 2 waits for the next
        // frame.
        doneBefore = _runList[i].order + 1;
        RunUpdate(_runList[i], true);
    }
    if (_wokeDuringUpdates) {
        // An Update woke a component that was asleep: the rest of the pass goes over every entry,
        // so a woken one later in creation order still updates this frame.
        auto it = std::lower_bound(_behaviours.begin(), _behaviours.begin() + static_cast<std::ptrdiff_t>(count),
                                   doneBefore, [](const Behaviour& b, uint64_t order) { return b.order < order; });
        for (size_t i = static_cast<size_t>(it - _behaviours.begin()); i < count; ++i) RunUpdate(_behaviours[i], false);
        // The second pass clears only the original entries, so the cached copies must be rebuilt
        // before they are used again.
        _runListDirty = true;
    }
    _inUpdates = false;
}

void World::CompactUpdateList() {
    if (!_updateListDirty) return;
    // Erasing keeps the remaining entries in creation order but shifts their indexes.
    std::erase_if(_behaviours, [](const Behaviour& b) { return !b.component; });
    _updateListDirty = false;
}

void World::ForgetBehaviour(Component* c) {
    // The list is in creation order, so a component's entry is found by its order.
    auto it = std::lower_bound(_behaviours.begin(), _behaviours.end(), c->_order,
                               [](const Behaviour& b, uint64_t order) { return b.order < order; });
    if (it != _behaviours.end() && it->component == c) it->component = nullptr;
    _updateListDirty = true;
    // _runList holds raw pointers, so it must be rebuilt before the next pass reads it.
    _runListDirty = true;
}

// The flag keeps an object from being queued twice. Its components are not marked yet, so they can
// still update until the flush.
void World::RequestDestroy(GameObject* object) {
    if (object->_destroyPending) return;
    object->_destroyPending = true;
    _destroyQueue.emplace_back(object);
}

// The flag stops updates at once, through CanUpdate; OnDisable and OnDestroy wait for the flush.
void World::RequestDestroy(Component* component) {
    if (component->_destroyPending) return;
    component->_destroyPending = true;
    _componentDestroyQueue.emplace_back(component);
}

void World::RequestDestroy(GameObject* object, float delaySeconds) {
    if (delaySeconds <= 0.0f) {
        RequestDestroy(object);
        return;
    }
    // The object is not marked as pending until its time comes. Asked at time 10 with a delay of
    // 2, it goes in the first flush at time 12 or later.
    _delayedDestroy.push_back({Ref<GameObject>(object), Time::time + delaySeconds});
}

void World::FlushDestroyed() {
    if (!_delayedDestroy.empty()) {
        std::erase_if(_delayedDestroy, [this](const Delayed& d) {
            GameObject* go = d.object.Get();
            // Already destroyed in some other way, so only the entry is dropped.
            if (!go) return true;
            if (Time::time + 1e-9 < d.at) return false;
            RequestDestroy(go);
            return true;
        });
    }
    // OnDestroy handlers may destroy more; keep going until nothing is left.
    while (!_destroyQueue.empty() || !_componentDestroyQueue.empty()) {
        // The queue is moved out because callbacks may add to it during the loop; additions are
        // taken in the next round. Each Ref is checked again, since an earlier destruction may
        // have deleted its object.
        auto comps = std::move(_componentDestroyQueue);
        _componentDestroyQueue.clear();
        for (auto& ref : comps)
            if (Component* c = ref.Get()) DestroyComponentNow(c);
        auto objs = std::move(_destroyQueue);
        _destroyQueue.clear();
        for (auto& ref : objs)
            if (GameObject* go = ref.Get()) DestroyNow(go);
    }
    CompactUpdateList();
}

void World::DestroyComponentNow(Component* c) {
    GameObject* go = c->_gameObject;
    CallDisable(c);
    StopRoutines(c);
    // A component that never woke gets no OnDestroy.
    if (c->_awoken) Guarded("OnDestroy", c, [&] { c->OnDestroy(); });
    // Must come before the erase below, which frees c: the lists hold raw pointers to it, and its
    // _order is needed to find the entry.
    ForgetBehaviour(c);
    auto& list = go->_components;
    auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
    if (it != list.end()) list.erase(it);
}

void World::DestroyNow(GameObject* go) {
    go->_destroyPending = true;
    // Callbacks run parent first, then children, as activation does.
    // By index: a callback may add components to the object it is leaving.
    for (size_t i = 0; i < go->_components.size(); ++i) {
        Component* c = go->_components[i].get();
        c->_destroyPending = true;
        CallDisable(c);
    }
    // A second loop, so the components present have had OnDisable before the first OnDestroy runs.
    for (size_t i = 0; i < go->_components.size(); ++i) {
        Component* c = go->_components[i].get();
        c->_destroyPending = true;
        StopRoutines(c);
        if (c->_awoken) Guarded("OnDestroy", c, [&] { c->OnDestroy(); });
    }
    // A copy of the children, because each destroyed child removes itself from this object's list.
    std::vector<Ref<GameObject>> kids;
    for (Transform* t : go->_transform.children()) kids.emplace_back(t->gameObject());
    for (auto& k : kids)
        if (GameObject* g = k.Get()) DestroyNow(g);
    // The object may have been re-parented or gained children during its callbacks.
    for (Transform* t : std::vector<Transform*>(go->_transform.children())) t->SetParent(nullptr, true);
    // The parent keeps raw pointers to its children, so the link must go before the object is
    // freed.
    if (Transform* p = go->_transform.parent()) std::erase(p->_children, &go->_transform);
    go->_transform._parent = nullptr;
    for (auto& c : go->_components) ForgetBehaviour(c.get());
    _updateListDirty = true;
    // Swap-remove from the object list.
    size_t idx = go->_worldIndex;
    // The last object fills the gap: removing slot 2 of 5 moves the object from slot 4 to slot 2
    // and updates its index. The removed object is freed only once the list is consistent again.
    if (idx < _objects.size() && _objects[idx].get() == go) {
        std::unique_ptr<GameObject> owned = std::move(_objects[idx]);
        if (idx != _objects.size() - 1) {
            _objects[idx] = std::move(_objects.back());
            _objects[idx]->_worldIndex = idx;
        }
        _objects.pop_back();
        owned.reset();
    }
}

// Only roots are requested, as DestroyNow takes their children along. Persistence is tested on the
// root alone, so a persistent child of an ordinary root goes with it.
void World::DestroySceneObjects() {
    std::vector<Ref<GameObject>> roots;
    for (auto& o : _objects)
        if (!o->_transform.parent() && !o->_persistent) roots.emplace_back(o.get());
    for (auto& r : roots)
        if (GameObject* g = r.Get()) RequestDestroy(g);
    FlushDestroyed();
}

void World::DestroyAll() {
    // Without this, persistent roots would be passed over by DestroySceneObjects.
    for (auto& o : _objects) o->_persistent = false;
    // OnDestroy may create objects; a few rounds take those too, then the rest goes silently.
    for (int round = 0; round < 8 && !_objects.empty(); ++round) DestroySceneObjects();
    // The links are cut first, because the objects left are freed in list order and not parent by
    // parent.
    for (auto& o : _objects) {
        o->_transform._parent = nullptr;
        o->_transform._children.clear();
    }
    _objects.clear();
    _behaviours.clear();
    _runList.clear();
    _pendingWake.clear();
    _pendingStart.clear();
    _delayedDestroy.clear();
    _destroyQueue.clear();
    _componentDestroyQueue.clear();
}

} // namespace engine
