#pragma once
// The greedy bot's choice at a hero turn: every hop, throw, leap, bash, beam, recall and follow
// the game offers now, each scored from the board by working out the rules' outcome cheaply
// (kills, pushes into lava and over the edge, the cells the survivors will strike next turn, the
// way to the exit, the mana, the spear), and the best of them. Nothing here touches the game:
// the bot plays the choice through the pointer (the ability's button, then the cell).
#include <string>
#include <vector>

#include "game/units/UnitTypes.h"

namespace tools {

enum class GreedyKind { None, Hop, Defend, Throw, Leap, Bash, Judgment, Recall, Follow };

struct GreedyChoice {
    GreedyKind kind = GreedyKind::None;
    // The ability button to press first (empty for a hop), and the mode it switches to.
    std::string button;
    game::PlayerMode mode = game::PlayerMode::Normal;
    // The cell to tap once the mode is on; 0 for the buttons that act at once.
    int cell = 0;
    // Where the hero stands once it is done.
    int heroCell = 0;
    double score = 0.0;
};

const char* GreedyKindName(GreedyKind kind);

// The best action now, given the cells the hero stood on lately; kind None when the game
// offers nothing.
GreedyChoice ChooseGreedyAction(const std::vector<int>& recent);
// Only among the cells the hero's current mode lights (a hop in the normal mode).
GreedyChoice ChooseGreedyInMode(const std::vector<int>& recent);

} // namespace tools
