#pragma once
// `valkyn quests`: prints the quest catalogue as JSON.
//
//   valkyn quests --amount N --json   the catalogue (quests 1 to N - 1) as a JSON array
//   valkyn quests --amount N --id K   quest K of that catalogue as a JSON object
//
// Bad arguments print one line to standard error and give exit status 2.
#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/models/Quest.h"

// argv[0] is the subcommand's name ("quests"); the options follow.
int RunQuestTool(int argc, char** argv);
// The same with the options alone and the streams to write to.
int RunQuestTool(const std::vector<std::string>& options, std::ostream& out, std::ostream& err);

// One quest with the member names in lower camel case.
nlohmann::ordered_json QuestToJson(const game::Quest& quest);
