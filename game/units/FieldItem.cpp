/*
 * Keeps an item's board cell, sprite order and pooled effects in step. FieldItemInit caches the
 * starting sorting orders, and SetSortingLayer works from that cache, so init has to run before
 * the first move for the sprites to be ordered. SetNewPosition is where occupancy passes from cell
 * to cell.
 */
#include "game/units/FieldItem.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "engine/physics/BoxCollider2D.h"
#include "game/board/Hex.h"
#include "game/turn/GameManager.h"
#include "game/units/ObjectPooler.h"

namespace game {

void FieldItem::FieldItemInit() {
    GameManager = GameManager::Instance.Get();
    Collider = gameObject()->GetComponent<engine::BoxCollider2D>();
    // Clearing first keeps a second init from listing a sprite twice.
    _defaultSortingLayers.clear();
    for (const auto& ref : SpriteRenderers)
        if (engine::SpriteRenderer* r = ref.Get()) _defaultSortingLayers.emplace_back(r, r->sortingOrder);
    SetSortingLayer();
}

// Lower on screen draws in front, and the sprite's own order breaks ties within the item. With
// order 3, y 1.5 gives -147 and y 2.0 gives -197, so the higher item lies behind. Working from the
// cached order keeps repeated calls from drifting.
void FieldItem::SetSortingLayer() {
    const float y = transform().position().y;
    for (auto& [ref, order] : _defaultSortingLayers)
        if (engine::SpriteRenderer* r = ref.Get())
            r->sortingOrder = -static_cast<int>(std::trunc(y * 100.0f - static_cast<float>(order)));
}

// The old cell is released before the new one is claimed, so passing the current cell again still
// leaves it occupied. Null takes the item off the board.
void FieldItem::SetNewPosition(Hex* newHex) {
    if (CurrentHex) {
        CurrentHex->OccupiedUnit = nullptr;
        if (CurrentHex->HexType == HexType::Grass) CurrentHex->Walkable = true;
    }
    PreviousHex = CurrentHex;
    CurrentHex = newHex;
    if (newHex) {
        newHex->OccupiedUnit = this;
        newHex->Walkable = false;
    }
    SetSortingLayer();
}

engine::GameObject* FieldItem::SpawnTaggedObjectAtSelf(engine::Vec2 position, const std::string& objTag) {
    ObjectPooler* pool = ObjectPooler::SharedInstance.Get();
    engine::GameObject* obj = pool ? pool->GetPooledObject(objTag) : nullptr;
    if (!obj) return nullptr;
    obj->transform().SetPosition(position);
    obj->SetActive(true);
    return obj;
}

void FieldItem::FadeThenCall(int to, float time, std::function<void()> callback) {
    for (size_t i = 0; i < SpriteRenderers.size(); ++i) {
        engine::SpriteRenderer* r = SpriteRenderers[i].Get();
        if (!r) continue;
        auto tween = engine::Tweens::DOFade(*r, static_cast<float>(to), time);
        if (i + 1 == SpriteRenderers.size() && callback) tween.OnComplete(callback);
    }
}

} // namespace game
