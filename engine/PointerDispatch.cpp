#include "engine/PointerDispatch.h"

#include <exception>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/ui/EventSystem.h"

namespace engine {

void PointerDispatch::Send(const Ref<GameObject>& target, Handler handler, const char* name) {
    GameObject* go = target.Get();
    if (!go) return;
    // Handlers may add, remove or destroy components, or the object itself: walk a snapshot.
    std::vector<Ref<Component>> receivers;
    receivers.reserve(go->components().size());
    for (auto& c : go->components()) receivers.emplace_back(c.get());
    for (auto& ref : receivers) {
        Component* c = ref.Get();
        if (!c || !c->isActiveAndEnabled() || c->gameObject()->IsDestroyPending()) continue;
        try {
            (c->*handler)();
        } catch (const std::exception& e) {
            Log::Error(std::string("Exception in ") + name + " of " + c->gameObject()->name + ": " + e.what());
        } catch (...) {
            Log::Error(std::string("Exception in ") + name + " of " + c->gameObject()->name);
        }
    }
}

void PointerDispatch::Dispatch() {
    Camera* camera = Camera::main();
    if (!camera) {
        // Nothing can be under the pointer; a release still ends the press.
        if (Input::GetMouseButtonUp()) {
            _pressActive = false;
            _pressed = nullptr;
            _pressedObject = nullptr;
        }
        return;
    }
    // What the interface covers is the interface's: the colliders under it see no pointer.
    Collider2D* hit = nullptr;
    if (!EventSystem::IsPointerOverUI()) {
        const Vec2 world = camera->ScreenToWorldPoint(Input::mousePosition());
        hit = Physics2D::OverlapPoint(world, ~(1 << IGNORE_POINTER_LAYER));
    }
    Ref<Collider2D> hitRef(hit);
    Ref<GameObject> hitObject(hit ? hit->gameObject() : nullptr);

    if (!(hitRef == _hovered)) {
        Ref<GameObject> left = _hoveredObject;
        _hovered = hitRef;
        _hoveredObject = hitObject;
        Send(left, &Component::OnPointerExit, "OnPointerExit");
        Send(hitObject, &Component::OnPointerEnter, "OnPointerEnter");
    }

    if (Input::GetMouseButtonDown()) {
        _pressActive = true;
        _pressed = hitRef;
        _pressedObject = hitObject;
        Send(hitObject, &Component::OnPointerDown, "OnPointerDown");
    }

    if (Input::GetMouseButtonUp() && _pressActive) {
        Ref<GameObject> pressedObject = _pressedObject;
        bool asButton = hit && hitRef == _pressed;
        _pressActive = false;
        _pressed = nullptr;
        _pressedObject = nullptr;
        Send(pressedObject, &Component::OnPointerUp, "OnPointerUp");
        if (asButton) Send(pressedObject, &Component::OnPointerUpAsButton, "OnPointerUpAsButton");
    }
}

} // namespace engine
