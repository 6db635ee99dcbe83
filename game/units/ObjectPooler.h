#pragma once
// One pool of short-lived effects and reusable board objects, taken by tag and returned by
// being deactivated.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Prefab.h"
#include "game/misc/Session.h"

namespace engine {
class GameObject;
class Transform;
}

namespace game {

struct ObjectPoolItem {
    // The template; every clone carries Tag as its engine tag.
    engine::Prefab ObjectToPool;
    std::string Tag;
    int AmountToPool = 1;
    bool ShouldExpand = false;
};

class ObjectPooler : public engine::Component {
public:
    static inline SessionState<engine::Ref<ObjectPooler>> SharedInstance{"ObjectPooler::SharedInstance"};

    std::vector<ObjectPoolItem> ItemsToPool;
    engine::Ref<engine::GameObject> PooledItemParent;
    std::vector<engine::Ref<engine::GameObject>> PooledObjects;

    // A free clone with the tag, a new one when its entry may grow, or none.
    engine::GameObject* GetPooledObject(const std::string& callTag);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::GameObject* MakeClone(const ObjectPoolItem& item);
    bool _filled = false;
};

} // namespace game
