#pragma once
// The monsters' breadth-first route search over walkable cells.
#include <vector>

namespace game {

class Hex;

class Pathing {
public:
    // Searches outwards from start over walkable cells, leaving each reached cell's Parent on
    // the way it was first reached. Returns the first of targets, in their order, that the
    // search reaches (start itself never counts), or none. One search answers for every target
    // and gives the same parents as a search stopped at that target would.
    static Hex* FirstReached(Hex* start, const std::vector<Hex*>& targets);
};

} // namespace game
