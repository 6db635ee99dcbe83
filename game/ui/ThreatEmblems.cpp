/*
 * Builds a fixed set of hidden sprite renderers under each non-border cell, then switches them on
 * and off to show which monster kinds threaten a lit cell. The event handlers only raise a dirty
 * flag and Update does the work, so several events in one frame cost a single Refresh. Refresh
 * picks the lit cells, matches them against the living monsters' HittableHexes, and writes the
 * result to the renderers. KindsOn and RenderersOn read the slots as the last Refresh left them.
 */
#include "game/ui/ThreatEmblems.h"

#include <algorithm>
#include <string>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "game/board/Hex.h"
#include "game/enemies/BaseEnemy.h"
#include "game/turn/Common.h"
#include "game/turn/GameManager.h"

namespace game {

// The slots must exist before Refresh walks them. The _subscribed guard matters because a second
// round of subscriptions would overwrite the tokens, and the first handlers could then no longer
// be removed.
void ThreatEmblems::Start() {
    BuildSlots();
    if (!_subscribed) {
        // Any highlight change or turn step may change who threatens what; the work is done
        // once, on the next frame, after every handler of the change has run.
        auto mark = [this] { _dirty = true; };
        _removeViableToken = Common::RemoveViableEvent.Subscribe([this](bool) { _dirty = true; });
        _removeAttackableToken = Common::RemoveAttackableEvent.Subscribe(mark);
        _prepareToken = Common::PrepareHexEvent.Subscribe([this](int) { _dirty = true; });
        _stateToken = GameManager::ChangeStateEvent.Subscribe(mark);
        _playerTurnToken = GameManager::PlayerTurnEvent.Subscribe(mark);
        _afterTurnToken = GameManager::PlayerAfterTurnEvent.Subscribe(mark);
        _subscribed = true;
    }
    Refresh();
}

// The events are static and outlive this component, while the handlers hold a raw this, so each
// one has to be removed here.
void ThreatEmblems::OnDestroy() {
    if (!_subscribed) return;
    Common::RemoveViableEvent.Unsubscribe(_removeViableToken);
    Common::RemoveAttackableEvent.Unsubscribe(_removeAttackableToken);
    Common::PrepareHexEvent.Unsubscribe(_prepareToken);
    GameManager::ChangeStateEvent.Unsubscribe(_stateToken);
    GameManager::PlayerTurnEvent.Unsubscribe(_playerTurnToken);
    GameManager::PlayerAfterTurnEvent.Unsubscribe(_afterTurnToken);
    _subscribed = false;
}

void ThreatEmblems::Update() {
    // A press lights a monster's cells without an event after it, and a monster may die or move
    // while its cells are lit: while any emblem shows, the next frame checks again.
    if (_dirty || _cellsShowing > 0) Refresh();
}

// Does nothing once slots exist, so the renderers are created only once. Renderer i sits at
// PLACES[i] and later draws Shown[i]; the three arrays share that index.
void ThreatEmblems::BuildSlots() {
    if (!_slots.empty()) return;
    for (Hex* cell : gameObject()->GetComponentsInChildren<Hex>(true)) {
        // Border cells get no slot, so KindsOn and RenderersOn return an empty list for them.
        if (cell->BorderHex) continue;
        Slot slot;
        slot.Cell = cell;
        for (int i = 0; i < MAX_EMBLEMS; ++i) {
            engine::GameObject* obj = engine::GameObject::Create("ThreatEmblem " + std::to_string(i + 1), &cell->transform());
            obj->transform().SetLocalPosition(PLACES[static_cast<size_t>(i)]);
            obj->transform().SetLocalScale({SCALE, SCALE});
            auto* r = obj->AddComponent<engine::SpriteRenderer>();
            // Stays off until Refresh has given it a sprite, tint and sorting order.
            r->SetEnabled(false);
            slot.Renderers[static_cast<size_t>(i)] = r;
        }
        _slots.push_back(std::move(slot));
    }
}

// The pointer leads into Looks, so it must not be kept across a change of that vector. Null means
// the kind has no emblem, and Refresh then hides the renderer.
const ThreatEmblems::KindLook* ThreatEmblems::LookOf(game::EnemyType kind) const {
    for (const KindLook& look : Looks)
        if (look.Kind == kind) return &look;
    return nullptr;
}

bool ThreatEmblems::ShowsThreat(const Hex* cell) {
    if (!cell || !cell->IsAttackHex()) return false;
    // Only the plain threat colour: the Ork's target, a prepared cell or a cleared one keep
    // their own look.
    const engine::Color c = cell->OverlayColor();
    const engine::Color a = cell->Attack;
    // The match is exact in all four channels: an overlay that differs even slightly, in alpha
    // too, counts as not threatened.
    return c.r == a.r && c.g == a.g && c.b == a.b && c.a == a.a;
}

// Without a GameManager the list is empty, so lit cells simply show no emblem.
std::vector<BaseEnemy*> ThreatEmblems::LivingMonsters() const {
    if (GameManager* gm = GameManager::Instance.Get()) return gm->GetAllEnemies();
    return {};
}

void ThreatEmblems::Refresh() {
    _dirty = false;
    // These pointers stay valid because nothing is added to _slots during the refresh.
    std::vector<Slot*> lit;
    for (Slot& slot : _slots) {
        slot.Shown.clear();
        if (ShowsThreat(slot.Cell)) lit.push_back(&slot);
    }
    if (!lit.empty()) {
        const std::vector<BaseEnemy*> monsters = LivingMonsters();
        for (Slot* slot : lit) {
            // Walking Looks on the outside fixes the order of the emblems and adds one entry per
            // look, however many monsters match: two Minotaurs reaching the same cell give one
            // emblem. Once MAX_EMBLEMS kinds are found, later ones in Looks are dropped.
            for (const KindLook& look : Looks) {
                if (static_cast<int>(slot->Shown.size()) >= MAX_EMBLEMS) break;
                const bool threatens = std::any_of(monsters.begin(), monsters.end(), [&](const BaseEnemy* e) {
                    return e->EnemyType == look.Kind && !e->Dead &&
                           std::find(e->HittableHexes.begin(), e->HittableHexes.end(), slot->Cell) != e->HittableHexes.end();
                });
                if (threatens) slot->Shown.push_back(look.Kind);
            }
        }
    }
    _cellsShowing = 0;
    for (Slot& slot : _slots) {
        if (!slot.Shown.empty()) ++_cellsShowing;
        // Sorts the emblems above the cell's own picture: a cell at order 10 puts them at 13, and
        // a cell without a renderer at 3.
        const int order = (slot.Cell && slot.Cell->HexRenderer ? slot.Cell->HexRenderer->sortingOrder : 0) + 3;
        for (size_t i = 0; i < slot.Renderers.size(); ++i) {
            engine::SpriteRenderer* r = slot.Renderers[i].Get();
            if (!r) continue;
            // With two kinds shown, renderers 0 and 1 get a look, while index 2 is past the end,
            // gets null and is switched off.
            const KindLook* look = i < slot.Shown.size() ? LookOf(slot.Shown[i]) : nullptr;
            if (!look) {
                if (r->enabled()) r->SetEnabled(false);
                continue;
            }
            r->sprite = look->Picture;
            r->color = look->Tint;
            r->sortingOrder = order;
            if (!r->enabled()) r->SetEnabled(true);
        }
    }
}

// Returns a copy of the last result; after a highlight changes it stays as it was until the next
// Refresh.
std::vector<game::EnemyType> ThreatEmblems::KindsOn(const Hex* cell) const {
    for (const Slot& slot : _slots)
        if (slot.Cell == cell) return slot.Shown;
    return {};
}

// The list keeps the slot order, and an entry is null where its renderer no longer exists.
std::vector<engine::SpriteRenderer*> ThreatEmblems::RenderersOn(const Hex* cell) const {
    for (const Slot& slot : _slots)
        if (slot.Cell == cell) {
            std::vector<engine::SpriteRenderer*> renderers;
            for (const auto& r : slot.Renderers) renderers.push_back(r.Get());
            return renderers;
        }
    return {};
}

} // namespace game
