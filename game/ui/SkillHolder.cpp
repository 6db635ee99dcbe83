#include "game/ui/SkillHolder.h"

#include "engine/GameObject.h"
#include "engine/Object.h"

namespace game {

void SkillHolder::Awake() {
    if (Instance && Instance != this) {
        // The scene that made the first holder was loaded again: the first one stays.
        _duplicate = true;
        engine::Destroy(gameObject());
        return;
    }
    Instance = this;
    Skills = SkillCatalog::All();
    engine::DontDestroyOnLoad(gameObject());
}

void SkillHolder::OnDestroy() {
    if (!_duplicate && Instance == this) Instance = nullptr;
}

} // namespace game
