#pragma once
// `valkyn sounds`: lists the game's sounds, writes them as WAV files, or plays one.
#include <ostream>
#include <string>
#include <vector>

namespace game {

// argv[0] is the subcommand's name ("sounds"); returns the process exit code.
int RunSoundTool(int argc, char** argv);
int RunSoundTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace game
