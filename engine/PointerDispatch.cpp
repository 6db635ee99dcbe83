#include "engine/PointerDispatch.h"

#include <exception>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/PhysicsWorld.h"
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

Collider2D* PointerDispatch::Pick(Camera& camera) {
    // What the interface covers is the interface's: the colliders under it see no pointer.
    if (EventSystem::IsPointerOverUI()) return nullptr;
    // The world point, not the screen point, so that a moved or resized camera searches again.
    const Vec2 world = camera.ScreenToWorldPoint(Input::mousePosition());
    PhysicsWorld& physics = PhysicsWorld::Current();
    physics.Sync();
    if (!_searched || !(world == _searchedPoint) || physics.GeometryVersion() != _searchedGeometry) {
        physics.CollidersContaining(world, _underPointer);
        _searchedPoint = world;
        _searchedGeometry = physics.GeometryVersion();
        _searched = true;
    }
    // The topmost that the pointer may pick, as OverlapPoint with every layer but the ignored one.
    const uint32_t mask = ~(1u << IGNORE_POINTER_LAYER);
    for (Collider2D* c : _underPointer)
        if ((c->CategoryBit() & mask) != 0 && c->IsQueryable()) return c;
    return nullptr;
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
    if (!SceneTracksHover && !Input::GetMouseButtonDown() && !Input::GetMouseButtonUp()) return;
    Collider2D* hit = Pick(*camera);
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
