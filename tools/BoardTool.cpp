/*
 * Builds the game's board in an engine of its own and prints its cells and border as JSON. The
 * arguments are checked first, then the board is built with logging off, and the text is written
 * only once the whole result is ready. Playable cells are sorted by id, while border cells keep
 * the order in which they are found.
 */
#include "tools/BoardTool.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "game/board/Hex.h"
#include "game/scenes/GameScene.h"

namespace tools {

namespace {

// Positions in the shared board's precision, so the two files compare as text too.
double Rounded(float v) { return std::round(static_cast<double>(v) * 1e6) / 1e6; }

nlohmann::ordered_json BoardJson() {
    // Lives until the function returns, so the hexes stay valid while they are read. The JSON
    // holds copies of their values and can outlast it.
    engine::Engine engine;
    engine::GameObject* holder = nullptr;
    {
        // The inner block closes the batch before the loops below read positions and neighbours.
        engine::BatchScope batch;
        holder = game::GameScene::BuildBoard();
    }
    nlohmann::ordered_json cells = nlohmann::ordered_json::array();
    nlohmann::ordered_json border = nlohmann::ordered_json::array();
    std::vector<game::Hex*> playable;
    for (game::Hex* hex : holder->GetComponentsInChildren<game::Hex>()) {
        if (hex->BorderHex) {
            border.push_back({{"x", Rounded(hex->Pos().x)}, {"y", Rounded(hex->Pos().y)}});
            continue;
        }
        playable.push_back(hex);
    }
    // Only the cells are sorted; each neighbour list keeps the order of the hex's own list.
    std::sort(playable.begin(), playable.end(), [](auto* a, auto* b) { return a->HexId < b->HexId; });
    for (game::Hex* hex : playable) {
        nlohmann::ordered_json neighbors = nlohmann::ordered_json::array();
        // The circle query also finds the cell itself; the list names the other cells.
        for (game::Hex* n : hex->Neighbors)
            if (n != hex) neighbors.push_back(n->HexId);
        cells.push_back({{"id", hex->HexId}, {"x", Rounded(hex->Pos().x)}, {"y", Rounded(hex->Pos().y)}, {"neighbors", neighbors}});
    }
    return {{"cells", cells}, {"border", border}};
}

void Usage(std::ostream& out) { out << "Usage: valkyn board --json\n  print the board's cells, neighbours and border as JSON\n"; }

} // namespace

int RunBoardTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        Usage(out);
        return 0;
    }
    if (args.size() != 1 || args[0] != "--json") {
        err << "valkyn board: expected --json (try valkyn board --help)\n";
        return 2;
    }
    // The board's construction logs nothing worth printing; keep stdout pure JSON.
    const bool logging = engine::Log::Enabled();
    engine::Log::SetEnabled(false);
    nlohmann::ordered_json board = BoardJson();
    // Puts back the caller's setting instead of switching logging on, since it may have been off
    // before.
    engine::Log::SetEnabled(logging);
    out << board.dump(1) << "\n";
    return 0;
}

int RunBoardTool(int argc, char** argv) {
    // Skips the program's name and the word "board", so argc must be at least 2.
    std::vector<std::string> args(argv + 2, argv + argc);
    return RunBoardTool(args, std::cout, std::cerr);
}

} // namespace tools
