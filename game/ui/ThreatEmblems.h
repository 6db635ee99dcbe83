#pragma once
// Tells who threatens which cell: a small emblem of each monster kind on every cell lit as
// threatened, worked out from the cells each living monster marks (its HittableHexes). Only
// presentation: it reads the highlights and never changes them. The Ork's bomb target has its
// own overlay and gets no emblem.
#include <array>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/SpriteRenderer.h"
#include "game/models/Enums.h"

namespace game {

class BaseEnemy;
class Hex;

class ThreatEmblems : public engine::Component {
public:
    static constexpr int MAX_EMBLEMS = 3;
    // Where each emblem sits from the cell's centre, in the order they fill: the left and right
    // corners, then below the feet, clear of the figure standing on the cell's middle. Large
    // enough to read at a glance on a phone-sized board.
    static constexpr std::array<engine::Vec2, MAX_EMBLEMS> PLACES{{{-0.32f, 0.08f}, {0.32f, 0.08f}, {0.0f, -0.33f}}};
    static constexpr float SCALE = 1.55f;

    struct KindLook {
        game::EnemyType Kind = game::EnemyType::Minotaur;
        std::shared_ptr<engine::Sprite> Picture;
        engine::Color Tint = engine::Color::White();
    };
    // The kinds that get an emblem, in the order they line up on a cell.
    std::vector<KindLook> Looks;

    // The kinds shown on the cell now, in their order on it.
    std::vector<game::EnemyType> KindsOn(const Hex* cell) const;
    // The emblems' renderers of a cell (shown or not), for tests and the gallery.
    std::vector<engine::SpriteRenderer*> RenderersOn(const Hex* cell) const;
    // Works every cell's emblems out again from the highlights and the living monsters.
    void Refresh();

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Slot {
        // Cells live as long as the scene.
        Hex* Cell = nullptr;
        std::array<engine::Ref<engine::SpriteRenderer>, MAX_EMBLEMS> Renderers{};
        std::vector<game::EnemyType> Shown;
    };

    void BuildSlots();
    const KindLook* LookOf(game::EnemyType kind) const;
    static bool ShowsThreat(const Hex* cell);
    std::vector<BaseEnemy*> LivingMonsters() const;

    std::vector<Slot> _slots;
    bool _dirty = true;
    int _cellsShowing = 0;
    bool _subscribed = false;
    engine::EventToken _removeViableToken = 0;
    engine::EventToken _removeAttackableToken = 0;
    engine::EventToken _prepareToken = 0;
    engine::EventToken _stateToken = 0;
    engine::EventToken _playerTurnToken = 0;
    engine::EventToken _afterTurnToken = 0;
};

} // namespace game
