#pragma once
// "valkyn content check [FILE]": reads and checks the skill catalogue, the built-in one or the
// given file, as the game would at start-up, and says whether it is sound.
#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

// args are the words after "content".
int RunContentTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The whole command line of the program, argv[1] being "content".
int RunContentTool(int argc, char** argv);

} // namespace tools
