/*
 * Finds the open dialog shown last by scanning the current world's objects and comparing showing
 * numbers taken from one shared counter.
 */
#include "game/ui/Dialog.h"

#include "engine/GameObject.h"
#include "engine/World.h"
#include "engine/ui/CanvasGroup.h"

namespace game {

namespace {
// Orders the showings; only comparisons between live dialogs matter.
unsigned long long g_shown = 0;
} // namespace

bool Dialog::IsOpen() const {
    if (!isActiveAndEnabled() || gameObject()->IsDestroyPending()) return false;
    // A panel with no canvas group counts as open while active; with one, blocksRaycasts decides.
    const engine::CanvasGroup* group = gameObject()->GetComponent<engine::CanvasGroup>();
    return !group || group->blocksRaycasts;
}

Dialog* Dialog::Topmost() {
    if (!engine::World::Exists()) return nullptr;
    Dialog* top = nullptr;
    for (const auto& obj : engine::World::Current().objects()) {
        if (!obj->activeInHierarchy()) continue;
        for (Dialog* d : obj->GetComponents<Dialog>())
            if (d->IsOpen() && (!top || d->_shownAt > top->_shownAt)) top = d;
    }
    return top;
}

void Dialog::Back() {
    if (OnBack) OnBack();
}

// Pre-increment makes the first number 1, above the unshown 0.
void Dialog::MarkShown() { _shownAt = ++g_shown; }

} // namespace game
