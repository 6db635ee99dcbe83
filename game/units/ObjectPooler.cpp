/*
 * Clones made at start wait inactive until asked for by tag; activating one takes it out of the
 * pool, and deactivating it gives it back.
 */
#include "game/units/ObjectPooler.h"

#include "engine/GameObject.h"
#include "engine/Transform.h"

namespace game {

void ObjectPooler::Awake() { SharedInstance = this; }

void ObjectPooler::OnDestroy() {
    if (SharedInstance.Get() == this) SharedInstance = nullptr;
}

void ObjectPooler::Start() {
    if (_filled) return;
    _filled = true;
    for (const ObjectPoolItem& item : ItemsToPool)
        for (int i = 0; i < item.AmountToPool; ++i) MakeClone(item);
}

engine::GameObject* ObjectPooler::MakeClone(const ObjectPoolItem& item) {
    engine::GameObject* parent = PooledItemParent.Get();
    engine::GameObject* clone = engine::Instantiate(item.ObjectToPool, parent ? &parent->transform() : nullptr);
    clone->tag = item.Tag;
    clone->SetActive(false);
    PooledObjects.emplace_back(clone);
    return clone;
}

// The clone comes back still inactive and nothing is reserved: until the caller activates it,
// another call with the same tag returns the same one. A lone entry of 2 that may not expand gives
// null while both are active.
engine::GameObject* ObjectPooler::GetPooledObject(const std::string& callTag) {
    for (auto& ref : PooledObjects) {
        engine::GameObject* obj = ref.Get();
        if (obj && !obj->activeInHierarchy() && !obj->IsDestroyPending() && obj->tag == callTag) return obj;
    }
    for (const ObjectPoolItem& item : ItemsToPool)
        if (item.Tag == callTag && item.ShouldExpand) return MakeClone(item);
    return nullptr;
}

} // namespace game
