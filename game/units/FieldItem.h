#pragma once
// Anything that stands on a cell: the hero, the monsters and the board items. Keeps the cells'
// occupancy in step with the item and orders its sprites by their height on screen.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "game/units/UnitTypes.h"

namespace engine {
class BoxCollider2D;
class GameObject;
class SpriteRenderer;
}

namespace game {

class GameManager;
class Hex;

class FieldItem : public engine::Component {
public:
    // On the item's own object.
    engine::BoxCollider2D* Collider = nullptr;
    // Cells live as long as the scene and the monsters' route search reads these in its loop.
    Hex* CurrentHex = nullptr;
    Hex* PreviousHex = nullptr;
    bool Dead = false;
    game::FieldItemType FieldItemType = game::FieldItemType::Player;
    engine::Ref<game::GameManager> GameManager;
    std::vector<engine::Ref<engine::SpriteRenderer>> SpriteRenderers;

    void FieldItemInit();
    // Moves the board bookkeeping to the cell; the picture does not move.
    void SetNewPosition(Hex* newHex);
    void SetSortingLayer();
    // Takes a pooled object by tag, places it at the position, activates it; none when the pool
    // has nothing free.
    engine::GameObject* SpawnTaggedObjectAtSelf(engine::Vec2 position, const std::string& objTag);
    // Fades every sprite to the alpha; the callback runs when the last sprite's fade completes.
    void FadeThenCall(int to, float time, std::function<void()> callback);

protected:
    std::vector<std::pair<engine::Ref<engine::SpriteRenderer>, int>> _defaultSortingLayers;
};

} // namespace game
