#pragma once
// The marks a cell wears over its highlight, so that a stranger reads the board: the viable rim
// kept over a threat (the hero may still go there), the ring on the inspected monster's cell,
// and the fuse marks on the cells a lying bomb will blast. Only presentation: it reads the
// cell's highlight state and the board and never changes either.
#include "engine/Object.h"
#include <memory>

#include "engine/Component.h"
#include "engine/SpriteRenderer.h"

namespace game {

class Hex;

class CellMarks : public engine::Component {
public:
    // How fast the blast marks pulse (radians per second) and their faintest and fullest alpha.
    static constexpr float BLAST_PULSE_SPEED = 5.0f;
    static constexpr float BLAST_ALPHA_LOW = 0.45f;
    static constexpr float BLAST_ALPHA_HIGH = 1.0f;

    // Cells live as long as the scene.
    Hex* Cell = nullptr;
    engine::Ref<engine::SpriteRenderer> ViableRim;
    engine::Ref<engine::SpriteRenderer> Inspected;
    engine::Ref<engine::SpriteRenderer> Blast;

    // A cell the hero may go to whose overlay now shows a threat instead.
    static bool ShowsViableRim(const Hex* cell);
    // The cell is next to a bomb lying on the board, so its blast will hit it.
    static bool InBombBlast(const Hex* cell);
    // The alpha of the blast marks at that time.
    static float BlastAlpha(double time);

    void Refresh();

protected:
    void Update() override { Refresh(); }
};

} // namespace game
