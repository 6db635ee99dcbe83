/*
 * Finds a board cell's id and neighbours, keeps its highlight flags and overlay colour, and
 * answers which cell lies one step away. Awake reads the scene, through a physics overlap and the
 * label text, and Start then subscribes inner cells to the turn and highlight events. A press on a
 * monster's cell marks the cells it can hit; the remove events clear those marks. A highlight
 * state is a flag plus a colour set through SetOverlay, so a new state needs both.
 */
#include "game/board/Hex.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/ui/Text.h"
#include "game/board/Board.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Constants.h"
#include "game/misc/PoolTags.h"
#include "game/turn/GameManager.h"
#include "game/misc/Sounds.h"
#include "game/units/ObjectPooler.h"

namespace game {

using engine::Vec2;

// The sideways steps point 30 degrees above or below the horizontal: (0.866, 0.5) is stored as
// (0.9, 0.5).
const std::vector<Vec2> Hex::AcceptableDirections{{0.0f, 1.0f}, {0.0f, -1.0f}, {0.9f, 0.5f},
                                                  {0.9f, -0.5f}, {-0.9f, 0.5f}, {-0.9f, -0.5f}};

Vec2 Hex::Pos() const { return transform().position(); }

FieldItem* Hex::Occupant() const { return OccupiedUnit.Get(); }

void Hex::Awake() {
    const Vec2 centre = Pos();
    BoardIndex = Board::Standard().IndexAtPosition(centre);
    // The circle also finds this cell, so _adjacent leaves it out while an inner cell's Neighbors
    // keeps it; border cells go only into _adjacent.
    for (engine::Collider2D* c : engine::Physics2D::OverlapCircleAll(centre, 1.0f, Constants::HEX_LAYERMASK)) {
        Hex* h = c->gameObject()->GetComponent<Hex>();
        if (!h) continue;
        if (h != this) _adjacent.push_back(h);
        if (!h->BorderHex) Neighbors.push_back(h);
    }
    if (!BorderHex) {
        auto* label = DebugText ? DebugText->GetComponent<engine::Text>() : nullptr;
        if (!label) throw std::runtime_error("cell without an id label");
        size_t used = 0;
        // stoi stops at the first non-digit, so 12a gives 12 with used at 2; comparing used with
        // the length rejects it.
        HexId = std::stoi(label->text, &used, 10);
        if (used != label->text.size()) throw std::runtime_error("cell label is not a number: " + label->text);
        gameObject()->name = "Hex " + std::to_string(HexId);
    }
    if (DebugText) {
        engine::Destroy(DebugText.Get());
        DebugText = nullptr;
    }
    // Cells with a smaller y draw in front: y 2 gives -12000 and y -2 gives -8000, with the
    // highlight one above its own ground.
    const int a = static_cast<int>(centre.y * -1000.0f);
    if (HexRenderer) HexRenderer->sortingOrder = a - 10000;
    if (HighlightRenderer) HighlightRenderer->sortingOrder = a - 9999;
    SetOverlay(Inactive);
}

void Hex::Start() {
    if (BorderHex) return;
    _removeViableToken = Common::RemoveViableEvent.Subscribe([this](bool both) { OnRemoveViable(both); });
    _removeAttackableToken = Common::RemoveAttackableEvent.Subscribe([this] { OnRemoveAttackable(); });
    _prepareToken = Common::PrepareHexEvent.Subscribe([this](int id) { OnPrepareHex(id); });
    _playerTurnToken = GameManager::PlayerTurnEvent.Subscribe([this] { OnPlayerTurn(); });
    _subscribed = true;
}

void Hex::OnDestroy() {
    // Border cells never subscribed, so their zero tokens must not reach Unsubscribe.
    if (!_subscribed) return;
    Common::RemoveViableEvent.Unsubscribe(_removeViableToken);
    Common::RemoveAttackableEvent.Unsubscribe(_removeAttackableToken);
    Common::PrepareHexEvent.Unsubscribe(_prepareToken);
    GameManager::PlayerTurnEvent.Unsubscribe(_playerTurnToken);
    _subscribed = false;
}

Hex* Hex::GetHexInDirection(Vec2 direction) const {
    const std::optional<int> d = Board::DirectionOf(direction);
    return d ? Step(*d) : nullptr;
}

// Board supplies the target index and _adjacent turns it into a cell. A neighbour sets its
// BoardIndex in its own Awake, so steps are reliable only after the cells have awakened.
Hex* Hex::Step(int direction) const {
    if (BoardIndex == Board::NONE || direction < 0 || direction >= Board::DIRECTIONS) return nullptr;
    const int target = Board::Standard().Step(BoardIndex, direction);
    if (target == Board::NONE) return nullptr;
    for (Hex* h : _adjacent)
        if (h->BoardIndex == target) return h;
    return nullptr;
}

void Hex::PlayLavaSizzle() {
    if (ObjectPooler* pool = ObjectPooler::SharedInstance.Get()) {
        if (engine::GameObject* flare = pool->GetPooledObject(PoolTags::LAVA_FLARE_EFFECT)) {
            flare->transform().SetParent(&transform(), false);
            flare->transform().SetLocalPosition({0.0f, 0.0f});
            flare->SetActive(true);
        }
    }
    Sounds::Play(LavaSizzle);
}

void Hex::SetOverlay(engine::Color color) {
    _overlay = color;
    if (HighlightRenderer) HighlightRenderer->color = color;
}

engine::Color Hex::OverlayColor() const { return _overlay; }

void Hex::HighlightViable(bool highlight) {
    _isViableHex = highlight;
    Prepared = false;
    SetOverlay(highlight ? Viable : Inactive);
}

void Hex::HighlightAttackable(bool highlight, bool ork) {
    if (highlight) {
        _isAttackHex = true;
        SetOverlay(ork ? OrkAttack : Attack);
        return;
    }
    // Clears only the inspection mark and the colour; _isAttackHex is left to the callers that end
    // the attack display.
    _selectedEnemyHex = false;
    SetOverlay(_isViableHex ? Viable : Inactive);
}

void Hex::OnRemoveViable(bool removeAttackableToo) {
    HighlightViable(false);
    if (removeAttackableToo) {
        HighlightAttackable(false, false);
        _isAttackHex = false;
    }
}

void Hex::OnRemoveAttackable() {
    HighlightAttackable(false, false);
    _isAttackHex = false;
}

// Inner cells all hear the id, so only the matching one stays Prepared; 0 matches none of the
// cells numbered from 1.
void Hex::OnPrepareHex(int hexId) {
    Prepared = hexId == HexId;
    if (Prepared) SetOverlay(Preped);
}

void Hex::OnPlayerTurn() {
    // Closes lava again at the player's turn, undoing a Walkable set in between.
    if (HexType == game::HexType::Lava) Walkable = false;
}

void Hex::OnPointerDown() {
    // Inspection ends when the same monster's cell is pressed again; remember it before the
    // reset below clears the mark.
    const bool wasInspected = _selectedEnemyHex;
    _common.TriggerEvent(EventTriggerType::ResetAttackables, 0);
    FieldItem* occupant = Occupant();
    auto* enemy = dynamic_cast<BaseEnemy*>(occupant);
    // The cast gives null for an empty cell too, so a press on bare ground also ends here.
    if (!enemy || enemy->FieldItemType != FieldItemType::Enemy) return;
    if (wasInspected) return;
    _selectedEnemyHex = true;
    const bool ork = enemy->EnemyType == EnemyType::Ork;
    for (Hex* h : enemy->HittableHexes) h->HighlightAttackable(true, ork);
    if (!Prepared) _common.TriggerEvent(EventTriggerType::PrepareHex, 0);
}

} // namespace game
