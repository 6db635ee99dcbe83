#pragma once
// Opacity and interactability for an interface subtree; nested groups multiply their alpha.
#include "engine/Component.h"

namespace engine {

class GameObject;

class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    // When false the pointer passes through the group's elements.
    bool blocksRaycasts = true;
    // When true the group does not combine with the groups above it.
    bool ignoreParentGroups = false;

    // What the enabled groups on the object and its ancestors add up to for it.
    static float EffectiveAlpha(const GameObject& object);
    static bool AllowsInteraction(const GameObject& object);
    static bool AllowsRaycasts(const GameObject& object);
};

} // namespace engine
