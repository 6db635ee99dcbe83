/*
 * Spreads breadth-first from one cell, then checks the targets in the caller's order, so that
 * order and not the distance decides the answer.
 */
#include "game/enemies/Pathing.h"

#include <array>

#include "game/board/Hex.h"

namespace game {

namespace {
// Cell ids run from 1 to 79; room for a larger board costs nothing.
constexpr int MAX_ID = 256;
}

Hex* Pathing::FirstReached(Hex* start, const std::vector<Hex*>& targets) {
    if (!start || targets.empty()) return nullptr;
    std::array<bool, MAX_ID> seen{};
    std::array<Hex*, MAX_ID> queue{};
    // Ids outside 1 to 255 map to 0, which is refused both as a neighbour and as a target, so the
    // arrays are not overrun.
    auto index = [](const Hex* h) { return h->HexId > 0 && h->HexId < MAX_ID ? h->HexId : 0; };
    int head = 0, tail = 0;
    queue[tail++] = start;
    seen[index(start)] = true;
    while (head < tail) {
        Hex* front = queue[head++];
        for (Hex* n : front->Neighbors) {
            const int i = index(n);
            if (i == 0 || !n->Walkable || seen[i]) continue;
            seen[i] = true;
            n->Parent = front;
            if (tail < MAX_ID) queue[tail++] = n;
        }
    }
    for (Hex* t : targets)
        if (t && t != start && index(t) != 0 && seen[index(t)]) return t;
    return nullptr;
}

} // namespace game
