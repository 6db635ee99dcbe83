/*
 * Finds a board cell by id or an interface element by name and turns it into a screen point. A
 * missing cell, camera, object or RectTransform gives an empty result, which callers must test
 * for.
 */
#include "game/debug/ScreenPoints.h"

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/RectTransform.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"

namespace game {

Hex* CellById(int id) {
    for (Hex* h : MapManager::Hexes)
        if (h->HexId == id) return h;
    return nullptr;
}

std::optional<engine::Vec2> CellScreenPoint(int id) {
    const Hex* hex = CellById(id);
    engine::Camera* camera = engine::Camera::main();
    if (!hex || !camera) return std::nullopt;
    // Holds for the camera's view at this call; ask again after the camera moves.
    return camera->WorldToScreenPoint(hex->transform().position());
}

std::optional<engine::Vec2> ElementScreenPoint(const std::string& name) {
    engine::GameObject* obj = engine::GameObject::Find(name);
    const auto* rect = obj ? obj->GetComponent<engine::RectTransform>() : nullptr;
    if (!rect) return std::nullopt;
    return rect->ScreenCenter();
}

} // namespace game
