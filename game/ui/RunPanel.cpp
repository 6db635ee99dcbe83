/*
 * Works out which panels take presses, how they are stacked and which of their buttons a tap would
 * reach. The searches for a top or owning panel walk ShowingPanels, which gathers its list anew
 * from the root canvases on each call. WayOn and WayOut try a panel's button names in turn against
 * PressableObject. Nothing is cached, so an answer holds only for the moment it was asked.
 */
#include "game/ui/RunPanel.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace game {

namespace {

// Searches depth first, leaving out root itself. An inactive object is skipped with its whole
// subtree, so a hidden button cannot stand in for a shown one of the same name.
engine::GameObject* Descendant(engine::GameObject& root, const std::string& name) {
    for (engine::Transform* child : root.transform().children()) {
        engine::GameObject* obj = child->gameObject();
        if (!obj->activeSelf()) continue;
        if (obj->name == name) return obj;
        if (engine::GameObject* found = Descendant(*obj, name)) return found;
    }
    return nullptr;
}

bool PressableObject(engine::GameObject* obj) {
    if (!obj || !obj->activeInHierarchy() || obj->IsDestroyPending()) return false;
    auto* control = obj->GetComponent<engine::Selectable>();
    const auto* rect = obj->GetComponent<engine::RectTransform>();
    if (!control || !rect || !control->enabled() || !control->IsInteractable()) return false;
    // The control found at the centre must be this very one: a button covered there by another
    // fails, though enabled and interactable.
    return engine::EventSystem::SelectableAt(rect->ScreenCenter()) == control;
}

} // namespace

RunPanel* RunPanel::Mark(engine::GameObject* panel, std::vector<std::string> waysOn, std::vector<std::string> waysOut,
                         bool holds) {
    if (!panel) return nullptr;
    auto* ways = panel->AddComponent<RunPanel>();
    ways->WaysOn = std::move(waysOn);
    ways->WaysOut = std::move(waysOut);
    ways->Holds = holds;
    return ways;
}

const std::string& RunPanel::Name() const { return gameObject()->name; }

bool RunPanel::Showing() const {
    const engine::GameObject* obj = gameObject();
    return _begun && isActiveAndEnabled() && !obj->IsDestroyPending() && engine::CanvasGroup::AllowsInteraction(*obj) &&
           engine::CanvasGroup::AllowsRaycasts(*obj);
}

std::vector<std::string> RunPanel::AllWaysOn() const {
    std::vector<std::string> ways = WaysOn;
    // Calling an empty std::function throws, so a panel without changing ways skips this.
    if (MoreWaysOn)
        for (std::string& more : MoreWaysOn()) ways.push_back(std::move(more));
    return ways;
}

// The order of names decides: for {A, B} with A covered and B free, the result is B.
std::string RunPanel::FirstPressable(const std::vector<std::string>& names) const {
    for (const std::string& name : names)
        if (PressableObject(Descendant(*gameObject(), name))) return name;
    return {};
}

std::string RunPanel::WayOn() const { return FirstPressable(AllWaysOn()); }

std::string RunPanel::WayOut() const { return FirstPressable(WaysOut); }

std::vector<RunPanel*> RunPanel::ShowingPanels() {
    std::vector<RunPanel*> panels;
    // Canvases are drawn by sorting order and, inside one, in the order of the hierarchy: the
    // last drawn lies on top.
    for (engine::Canvas* canvas : engine::Canvas::RootCanvases()) {
        if (!canvas->isActiveAndEnabled()) continue;
        for (RunPanel* panel : canvas->gameObject()->GetComponentsInChildren<RunPanel>())
            if (panel->Showing()) panels.push_back(panel);
    }
    // Collected bottom to top as P1, P2, P3, the panels are returned as P3, P2, P1.
    std::reverse(panels.begin(), panels.end());
    return panels;
}

RunPanel* RunPanel::Topmost() {
    const std::vector<RunPanel*> panels = ShowingPanels();
    return panels.empty() ? nullptr : panels.front();
}

RunPanel* RunPanel::TopmostHolding() {
    for (RunPanel* panel : ShowingPanels())
        if (panel->Holds) return panel;
    return nullptr;
}

bool RunPanel::Pressable(const std::string& name) { return PressableObject(engine::GameObject::Find(name)); }

RunPanel* RunPanel::Owning(const std::string& name) {
    // When two panels share a button name, the upper one wins; the button need only be active, not
    // pressable.
    for (RunPanel* panel : ShowingPanels())
        if (Descendant(*panel->gameObject(), name)) return panel;
    return nullptr;
}

} // namespace game
