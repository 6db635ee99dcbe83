#pragma once
// Opacity and interactability for an interface subtree; nested groups multiply their alpha.
#include "engine/Component.h"

namespace engine {

class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    // When false the pointer passes through the group's elements.
    bool blocksRaycasts = true;
    // When true the group does not combine with the groups above it.
    bool ignoreParentGroups = false;
};

} // namespace engine
