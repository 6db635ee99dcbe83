/*
 * Turns command line words into a quest catalogue and prints it as JSON, whole or one quest at a
 * time. The words pass through Parse, which either yields a consistent Options or throws
 * BadArguments, so the printing code can rely on an amount being set and on an id lying inside the
 * catalogue. The catalogue itself is static state in QuestHelper: the session must begin and Init
 * must run before Quests is read.
 */
#include "tools/QuestTool.h"

#include <charconv>
#include <iostream>
#include <optional>
#include <ostream>

#include "game/progression/QuestHelper.h"
#include "game/misc/Session.h"
#include "tools/ToolFiles.h"

namespace {

// Some 270 years of daily quests; far beyond any real catalogue, and it keeps a mistyped number
// from filling the memory.
constexpr int32_t MAX_AMOUNT = 100000;

constexpr const char* USAGE = "usage: valkyn quests --amount N (--json | --id K)";

// Thrown by ParseCount and Parse and caught in RunQuestTool, which adds the usage text and returns
// 2.
struct BadArguments {
    std::string message;
};

// The whole text must be digits with an optional minus: from_chars stops at the first other
// character, so "12x" leaves ptr short of end, and a number too large for 32 bits sets ec. Both
// bounds are inclusive.
int32_t ParseCount(const std::string& option, const std::string& text, int32_t min, int32_t max) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) {
        throw BadArguments{option + " takes a whole number from " + std::to_string(min) + " to " +
                           std::to_string(max) + ", got '" + text + "'"};
    }
    return value;
}

struct Options {
    std::optional<int32_t> amount;
    std::optional<int32_t> id;
    bool json = false;
    bool help = false;
};

// Help skips the checks for missing options, but the loop still runs to the end first, so "--help
// --foo" is an error. A repeated --amount or --id is refused, while a repeated --json is harmless.
Options Parse(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--amount" || arg == "--id") {
            if (i + 1 >= args.size()) throw BadArguments{arg + " needs a number"};
            std::optional<int32_t>& slot = arg == "--amount" ? options.amount : options.id;
            if (slot) throw BadArguments{arg + " is given twice"};
            // Quests are numbered from 1, so an id of 0 is refused, while an amount of 0 is a
            // valid request for an empty catalogue.
            slot = ParseCount(arg, args[++i], arg == "--amount" ? 0 : 1, MAX_AMOUNT);
        } else {
            throw BadArguments{"unknown option '" + arg + "'"};
        }
    }
    if (options.help) return options;
    if (!options.amount) throw BadArguments{"--amount is missing"};
    if (!options.json && !options.id)
        throw BadArguments{"say --json for the catalogue or --id K for one quest"};
    // The amount is one more than the last quest: with --amount 5 the ids 1 to 4 exist and --id 5
    // is refused.
    if (options.id && *options.id >= *options.amount) {
        throw BadArguments{"there is no quest " + std::to_string(*options.id) +
                           " in a catalogue of --amount " + std::to_string(*options.amount) +
                           " (it holds quests 1 to " + std::to_string(*options.amount - 1) + ")"};
    }
    return options;
}

} // namespace

// A missing name becomes null, while missing layouts, enemies and skills become empty arrays, so a
// reader can loop over them without a null check.
nlohmann::ordered_json QuestToJson(const game::Quest& quest) {
    // Members in the record's own order.
    using Json = nlohmann::ordered_json;
    Json enemies = Json::array();
    if (quest.Enemies) {
        for (const std::vector<game::EnemyLocation>& stage : *quest.Enemies) {
            Json monsters = Json::array();
            for (const game::EnemyLocation& monster : stage) {
                monsters.push_back({{"enemyType", monster.EnemyType}, {"hexId", monster.HexId}});
            }
            enemies.push_back(std::move(monsters));
        }
    }
    Json json;
    json["id"] = quest.Id;
    json["name"] = quest.Name ? Json(*quest.Name) : Json(nullptr);
    json["level"] = quest.Level;
    json["totalLevels"] = quest.TotalLevels;
    json["stage"] = quest.Stage;
    json["currentStage"] = quest.CurrentStage;
    json["layouts"] = quest.Layouts ? Json(*quest.Layouts) : Json::array();
    json["enemies"] = std::move(enemies);
    json["skills"] = quest.Skills ? Json(*quest.Skills) : Json::array();
    return json;
}

int RunQuestTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options;
    try {
        options = Parse(args);
    } catch (const BadArguments& bad) {
        err << tools::ErrorLine("valkyn quests", bad.message + "; " + USAGE);
        return 2;
    }
    if (options.help) {
        out << USAGE << "\n"
            << "  --amount N  the number of quests unlocked: the catalogue holds quests 1 to N - 1\n"
            << "  --json      print the whole catalogue as a JSON array\n"
            << "  --id K      print quest K alone as a JSON object\n";
        return 0;
    }

    // Quest K depends only on the quests before it, so one quest needs no more than K of them.
    game::Session::Begin();
    // Init takes an amount, not an id: for --id 4 it gets 5, which builds quests 1 to 4 and leaves
    // the wanted one last, where back() finds it. When --json is given too, --id wins.
    game::QuestHelper::Init(options.id ? *options.id + 1 : *options.amount);
    const std::vector<game::Quest>& quests = game::QuestHelper::Quests;

    if (options.id) {
        out << QuestToJson(quests.back()).dump(2) << "\n";
        return 0;
    }
    // One quest per line keeps a long catalogue readable and easy to filter.
    out << "[";
    for (std::size_t i = 0; i < quests.size(); ++i) {
        out << (i == 0 ? "\n" : ",\n") << QuestToJson(quests[i]).dump();
    }
    // An empty catalogue closes the bracket on the same line and prints [].
    out << (quests.empty() ? "]\n" : "\n]\n");
    return 0;
}

int RunQuestTool(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return RunQuestTool(args, std::cout, std::cerr);
}
