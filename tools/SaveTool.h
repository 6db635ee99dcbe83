#pragma once
// "valkyn save": the tools players and support use to inspect and repair save files.
//   valkyn save dump FILE         print the record in FILE as canonical JSON
//   valkyn save write JSON FILE   write the record described by JSON to FILE
// A bad file or bad JSON gives one line on the error stream and exit status 2.
#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

// args are the words after "save".
int RunSaveTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The whole command line of the program, argv[1] being "save".
int RunSaveTool(int argc, char** argv);

} // namespace tools
