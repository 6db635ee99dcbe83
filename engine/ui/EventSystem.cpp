#include "engine/ui/EventSystem.h"

#include <exception>
#include <string>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiTraversal.h"

namespace engine {

namespace {

Ref<Selectable> g_pressed;
// The press under way (or released this frame) began over the interface or ended over it.
bool g_pressTaken = false;
bool g_releaseFrame = false;

// A failing handler is logged and the frame goes on.
template <class F>
void Guarded(const char* what, Selectable& s, F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Error(std::string("Exception in ") + what + " of " + s.gameObject()->name + ": " + e.what());
    } catch (...) {
        Log::Error(std::string("Exception in ") + what + " of " + s.gameObject()->name);
    }
}

// Hits in drawing order, over every root canvas (bottom first).
template <class F>
void ForEachHit(Vec2 screen, F&& onHit) {
    for (Canvas* canvas : Canvas::RootCanvases()) {
        UiTraversal::Walk(*canvas, [&](const UiNode& node) {
            if (!node.blocksRaycasts) return;
            // Most elements are not under the pointer: the rectangle is cheaper to test than
            // looking through the components for graphics.
            if (!node.localRect.Contains(node.toScreen.Inverse().Apply(screen))) return;
            node.object->ForEachComponent<Graphic>([&](Graphic* g) {
                if (g->raycastTarget && g->enabled()) onHit(UiHit{g, node.object});
            });
        });
    }
}

} // namespace

std::vector<UiHit> EventSystem::RaycastAll(Vec2 screen) {
    std::vector<UiHit> hits;
    ForEachHit(screen, [&](const UiHit& h) { hits.push_back(h); });
    return {hits.rbegin(), hits.rend()};
}

// Each hit overwrites the one before, which leaves the last drawn without building a list.
Graphic* EventSystem::Raycast(Vec2 screen) {
    Graphic* top = nullptr;
    ForEachHit(screen, [&](const UiHit& h) { top = h.graphic; });
    return top;
}

bool EventSystem::IsPointerOverUI() {
    if (g_pressTaken && (Input::GetMouseButton(0) || g_releaseFrame)) return true;
    return IsPointerOverUI(Input::mousePosition());
}

bool EventSystem::IsPointerOverUI(Vec2 screen) { return Raycast(screen) != nullptr; }

Selectable* EventSystem::SelectableAt(Vec2 screen) {
    Graphic* top = Raycast(screen);
    if (!top) return nullptr;
    // The control is the hit element or the nearest ancestor that is one (a button's label).
    for (Transform* t = &top->transform(); t; t = t->parent()) {
        // A disabled control is passed over in favour of its ancestors, but one that is merely not
        // interactable is returned, so it takes the press and swallows it.
        for (Selectable* s : t->gameObject()->GetComponents<Selectable>())
            if (s->enabled()) return s;
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->IsRoot()) break;
    }
    return nullptr;
}

Selectable* EventSystem::PressedSelectable() { return g_pressed.Get(); }

void EventSystem::Process() {
    const Vec2 p = Input::mousePosition();
    if (g_releaseFrame) g_pressTaken = false;
    g_releaseFrame = Input::GetMouseButtonUp(0);
    // Judged before any handler runs: a click may close the panel that took it.
    if (Input::GetMouseButtonDown(0)) g_pressTaken = IsPointerOverUI(p);
    if (g_releaseFrame && IsPointerOverUI(p)) g_pressTaken = true;
    if (Input::GetMouseButtonDown(0)) {
        if (Selectable* old = g_pressed.Get()) old->_held = old->_inside = false;
        Selectable* s = SelectableAt(p);
        g_pressed = s;
        if (s) {
            s->_held = s->_inside = true;
            if (s->IsInteractable()) Guarded("PointerPressed", *s, [&] { s->PointerPressed(); });
        }
    } else if (Input::GetMouseButton(0)) {
        if (Selectable* s = g_pressed.Get()) s->_inside = SelectableAt(p) == s;
    }
    if (Input::GetMouseButtonUp(0)) {
        Selectable* s = g_pressed.Get();
        g_pressed = nullptr;
        if (!s) return;
        bool inside = SelectableAt(p) == s;
        s->_held = s->_inside = false;
        if (!s->isActiveAndEnabled() || !s->IsInteractable()) return;
        Guarded("PointerReleased", *s, [&] { s->PointerReleased(); });
        // The released handler may have switched it off.
        if (inside && s->isActiveAndEnabled() && s->IsInteractable())
            Guarded("PointerClicked", *s, [&] { s->PointerClicked(); });
    }
}

void EventSystem::Reset() {
    g_pressed = nullptr;
    g_pressTaken = g_releaseFrame = false;
}

} // namespace engine
