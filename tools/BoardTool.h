#pragma once
// "valkyn board --json": the board as the game builds it, each cell with its id, position and
// the ids its circle query finds as neighbours, and the border cells' positions.
#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

// args are the words after "board".
int RunBoardTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The whole command line of the program, argv[1] being "board".
int RunBoardTool(int argc, char** argv);

} // namespace tools
