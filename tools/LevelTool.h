#pragma once
// "valkyn level LEVEL --seed S --json": builds a fresh level of the endless run headless, as the
// game scene does, and prints its lava, its units in placement order, the kill requirement and
// whether the exit starts locked.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tools {

// The level as JSON; throws std::runtime_error, with the builder's log, when the level could
// not be built.
nlohmann::ordered_json BuildLevelJson(int level, uint64_t seed);

// args are the words after "level".
int RunLevelTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The whole command line of the program, argv[1] being "level".
int RunLevelTool(int argc, char** argv);

} // namespace tools
