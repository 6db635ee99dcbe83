#pragma once
// One cell of the board: id, kind, walkability, occupant, neighbours, highlight state and the
// scratch values of the monsters' route searches.
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/SpriteRenderer.h"
#include "engine/audio/AudioClip.h"
#include "game/board/HexType.h"
#include "game/turn/Common.h"

namespace engine {
class GameObject;
}

namespace game {

class FieldItem;

class Hex : public engine::Component {
public:
    static constexpr const char* TAG = "Hex";
    // The six step directions of the flat-topped board, rounded to one decimal.
    static const std::vector<engine::Vec2> AcceptableDirections;

    int HexId = 0;
    game::HexType HexType = game::HexType::Grass;
    bool BorderHex = false;
    bool Walkable = true;
    engine::Ref<FieldItem> OccupiedUnit;
    bool HasSpear = false;
    // Found once when the cell is created; contains the cell itself.
    std::vector<Hex*> Neighbors;
    // The cell's place on the board (Board::Standard()), found from its position when created.
    int BoardIndex = -1;
    // Geometry worked out once per cell (the board never moves): the straight lines from the
    // cell, and the rings around it by count.
    std::vector<Hex*> LineHexesCache;
    bool LineHexesCached = false;
    std::vector<std::vector<Hex*>> CircularHexesCache;
    float GCost = 0.0f;
    float HCost = 0.0f;
    // Cells live as long as the scene and the route search reads this in its inner loop.
    Hex* Parent = nullptr;
    bool Prepared = false;

    engine::Color Viable{0.45f, 0.85f, 0.45f, 0.55f};
    engine::Color Select{0.9f, 0.9f, 0.9f, 0.45f};
    engine::Color Attack{0.9f, 0.2f, 0.2f, 0.55f};
    engine::Color Inactive{0.0f, 0.0f, 0.0f, 0.0f};
    engine::Color Preped{0.95f, 0.8f, 0.2f, 0.65f};
    engine::Color OrkAttack{0.95f, 0.5f, 0.1f, 0.55f};

    // On the cell's own object.
    engine::SpriteRenderer* HexRenderer = nullptr;
    engine::Ref<engine::SpriteRenderer> HighlightRenderer;
    std::shared_ptr<engine::Sprite> GrassSprite;
    std::shared_ptr<engine::Sprite> LavaSprite;
    engine::Ref<engine::GameObject> Boiling;
    // Carries the cell's id as its label text until the cell is created.
    engine::Ref<engine::GameObject> DebugText;
    engine::AudioClipPtr LavaSizzle;

    engine::Vec2 Pos() const;
    float FCost() const { return GCost + HCost; }
    FieldItem* Occupant() const;

    // The cell one step away in one of the six directions, or none. May be a border cell.
    Hex* GetHexInDirection(engine::Vec2 direction) const;
    // The cell one step away in direction 0..5 of Board::STEPS, or none. May be a border cell.
    Hex* Step(int direction) const;
    void PlayLavaSizzle();

    void HighlightViable(bool highlight);
    void HighlightAttackable(bool highlight, bool ork);

    bool IsViableHex() const { return _isViableHex; }
    bool IsAttackHex() const { return _isAttackHex; }
    bool IsSelectedEnemyHex() const { return _selectedEnemyHex; }
    // The colour the overlay shows now.
    engine::Color OverlayColor() const;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnPointerDown() override;

private:
    void SetOverlay(engine::Color color);
    void OnRemoveViable(bool removeAttackableToo);
    void OnRemoveAttackable();
    void OnPrepareHex(int hexId);
    void OnPlayerTurn();

    // Every cell next to this one, border cells too: the steps are looked up here.
    std::vector<Hex*> _adjacent;
    bool _isViableHex = false;
    bool _isAttackHex = false;
    bool _selectedEnemyHex = false;
    engine::Color _overlay{0.0f, 0.0f, 0.0f, 0.0f};
    Common _common;
    bool _subscribed = false;
    engine::EventToken _removeViableToken = 0;
    engine::EventToken _removeAttackableToken = 0;
    engine::EventToken _prepareToken = 0;
    engine::EventToken _playerTurnToken = 0;
};

} // namespace game
