#include "engine/ui/CanvasGroup.h"

#include "engine/GameObject.h"

namespace engine {

namespace {
// Walks up from the object; each enabled group folds in, and one that ignores its parents ends it.
template <class F>
void ForEachGroup(const GameObject& object, F&& fold) {
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        for (CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            fold(*g);
            if (g->ignoreParentGroups) return;
        }
    }
}
} // namespace

float CanvasGroup::EffectiveAlpha(const GameObject& object) {
    float a = 1.0f;
    ForEachGroup(object, [&](const CanvasGroup& g) { a *= g.alpha; });
    return a;
}

bool CanvasGroup::AllowsInteraction(const GameObject& object) {
    bool on = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { on = on && g.interactable; });
    return on;
}

bool CanvasGroup::AllowsRaycasts(const GameObject& object) {
    bool on = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { on = on && g.blocksRaycasts; });
    return on;
}

} // namespace engine
