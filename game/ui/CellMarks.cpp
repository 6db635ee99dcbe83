#include "game/ui/CellMarks.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "game/board/Hex.h"
#include "game/units/Bomb.h"

namespace game {

namespace {
bool Same(engine::Color a, engine::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

void Show(engine::SpriteRenderer* r, bool on) {
    if (r && r->enabled() != on) r->SetEnabled(on);
}
} // namespace

bool CellMarks::ShowsViableRim(const Hex* cell) {
    if (!cell || !cell->IsViableHex()) return false;
    const engine::Color c = cell->OverlayColor();
    return Same(c, cell->Attack) || Same(c, cell->OrkAttack);
}

bool CellMarks::InBombBlast(const Hex* cell) {
    if (!cell || cell->BorderHex) return false;
    // A bomb blasts every neighbour of the cell it lies on (see Bomb::Detonate); one still in
    // the pool or already blown is not on the board.
    for (const Hex* n : cell->Neighbors) {
        if (n == cell) continue;
        const auto* bomb = dynamic_cast<const Bomb*>(n->Occupant());
        if (bomb && bomb->CurrentHex == n && bomb->gameObject()->activeInHierarchy()) return true;
    }
    return false;
}

float CellMarks::BlastAlpha(double time) {
    const float wave = 0.5f + 0.5f * static_cast<float>(std::sin(time * BLAST_PULSE_SPEED));
    return BLAST_ALPHA_LOW + (BLAST_ALPHA_HIGH - BLAST_ALPHA_LOW) * wave;
}

void CellMarks::Refresh() {
    if (!Cell) return;
    // Over the cell's overlay, under its emblems and figures.
    const int order = (Cell->HighlightRenderer ? Cell->HighlightRenderer->sortingOrder : 0) + 1;
    for (engine::SpriteRenderer* r : {ViableRim.Get(), Inspected.Get(), Blast.Get()})
        if (r) r->sortingOrder = order;
    Show(ViableRim.Get(), ShowsViableRim(Cell));
    Show(Inspected.Get(), Cell->IsSelectedEnemyHex());
    const bool blast = InBombBlast(Cell);
    engine::SpriteRenderer* blastMark = Blast.Get();
    Show(blastMark, blast);
    if (blast && blastMark) blastMark->color = engine::Color{1.0f, 1.0f, 1.0f, BlastAlpha(engine::Time::time)};
}

} // namespace game
