/*
 * Checks the words of the level command, builds one board headless in a scratch folder and writes
 * it out as a single line of JSON. The argument words are parsed and range-checked first, then a
 * new save is planted, the random generator seeded, the game scene loaded and one frame run, after
 * which the board is read back from the game's global managers. The order matters: the data folder
 * is set before the saves, and the save and the seed before the frame that builds the level. Bad
 * arguments or scratch folder trouble exit with 2, other failures with 1.
 */
#include "tools/LevelTool.h"

#include <charconv>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/device/Device.h"
#include "game/board/Hex.h"
#include "game/misc/Session.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Helpers.h"
#include "game/models/SaveSystem.h"
#include "game/scenes/GameScene.h"
#include "game/turn/GameManager.h"
#include "game/units/Bomb.h"
#include "game/units/FieldItem.h"
#include "tools/ScratchFolder.h"
#include "tools/ToolFiles.h"

namespace tools {

namespace {

// Runs, quests and tutorials aside, the highest level number a run can have.
constexpr int MAX_LEVEL = 999999;

const char* EnemyKind(game::EnemyType type) {
    switch (type) {
    case game::EnemyType::Minotaur: return "Minotaur";
    case game::EnemyType::Demon: return "Demon";
    case game::EnemyType::Skeleton: return "Skeleton";
    case game::EnemyType::Ork: return "Ork";
    }
    return "Enemy";
}

// The FieldItemType tag alone picks the downcast, so an item tagged Enemy has to be a BaseEnemy.
const char* Kind(const game::FieldItem& item) {
    switch (item.FieldItemType) {
    case game::FieldItemType::Player: return "Player";
    case game::FieldItemType::Enemy: return EnemyKind(static_cast<const game::BaseEnemy&>(item).EnemyType);
    case game::FieldItemType::Bomb: return "Bomb";
    case game::FieldItemType::Spear: return "Spear";
    case game::FieldItemType::Rune: return "Rune";
    case game::FieldItemType::Tome: return "Tome";
    case game::FieldItemType::Portal: return "Portal";
    }
    return "Item";
}


// from_chars accepts no leading space or plus sign, and the end check refuses leftovers: "12x"
// yields 12 but stops at the x, so it fails. On failure out keeps its old value.
bool ParseInt(const std::string& s, int64_t min, int64_t max, int64_t& out) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return false;
    out = v;
    return true;
}

// Unsigned parsing gives the full 64-bit range: a minus sign is refused, and 18446744073709551616
// fails as out of range instead of wrapping to 0.
bool ParseSeed(const std::string& s, uint64_t& out) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return false;
    out = v;
    return true;
}

void Usage(std::ostream& out) {
    out << "Usage: valkyn level LEVEL --seed S --json\n"
           "  build a fresh level (1 to 999999; 0 is the debug board) with the seed and print it as JSON\n";
}

} // namespace

nlohmann::ordered_json BuildLevelJson(int level, uint64_t seed) {
    if (level < 0 || level > MAX_LEVEL) throw std::invalid_argument("level must be from 0 to 999999");
    ScratchFolder folder("valkyn-level");
    // Declaration order carries the cleanup here. The sink writes into this vector, so sinkReset,
    // declared later, removes the sink before the vector dies. The engine, declared after both, is
    // destroyed first, and the folder last.
    std::vector<std::string> log;
    engine::Log::SetSink([&log](engine::LogLevel, std::string_view line) { log.emplace_back(line); });
    struct SinkReset {
        ~SinkReset() { engine::Log::SetSink(nullptr); }
    } sinkReset;

    engine::Device::SetDataFolder(folder.path());
    game::Session::Begin();
    game::SaveSystem::SyncWrites = false;
    game::SaveSystem::InitSaves();
    game::PlayerSave save;
    save.Level = level;
    save.MaxHealth = 2;
    save.CurrentHealth = 2;
    save.MaxMana = 2;
    save.CurrentMana = 2;
    // Set after InitSaves, so that it replaces whatever current save that call left.
    game::SaveSystem::CurrentPlayerSave = save;

    engine::Engine engine;
    // Seeding has to come before the frame below, in which the level is built; otherwise the board
    // would not follow from the seed.
    game::Helpers::SeedRandom(seed);
    game::GameScene::Register();
    engine::SceneManager::Load(game::GameScene::NAME);
    // The level is built when the scene starts, in its first frame.
    engine.Frame();

    game::MapManager* map = game::MapManager::Instance.Get();
    game::GameManager* gm = game::GameManager::Instance.Get();
    // Throws on each call, after adding the collected log lines, so the code below the two checks
    // can use map and gm without testing them again.
    auto fail = [&log](const std::string& what) {
        std::string message = what;
        for (const std::string& line : log) message += "\n  " + line;
        game::Session::Begin();
        throw std::runtime_error(message);
    };
    if (!map || !gm || !game::MapManager::Initialized) fail("the level could not be built");
    if (map->PlacementFailed) fail("a monster found no viable start");

    nlohmann::ordered_json lava = nlohmann::ordered_json::array();
    for (game::Hex* hex : game::MapManager::Hexes)
        if (hex->HexType == game::HexType::Lava) lava.push_back(hex->HexId);
    nlohmann::ordered_json units = nlohmann::ordered_json::array();
    auto add = [&units](const game::FieldItem& item) {
        // Dead items and items standing on no cell are left out of the list.
        if (item.Dead || !item.CurrentHex) return;
        units.push_back({{"hex", item.CurrentHex->HexId}, {"kind", Kind(item)}});
    };
    // Children keep their creation order, which is the order of placement.
    for (game::FieldItem* item : gm->UnitHolder->GetComponentsInChildren<game::FieldItem>())
        add(*item);
    // Bombs hang under a holder of their own, so they come after the units in the list.
    for (game::Bomb* bomb : gm->PooledObjectHolder->GetComponentsInChildren<game::Bomb>()) add(*bomb);

    nlohmann::ordered_json result{{"level", level},
                                  {"lava", lava},
                                  {"units", units},
                                  {"requiredKills", map->RequiredKills()},
                                  {"goalLocked", map->GoalLocked}};
    game::Session::Begin();
    return result;
}

int RunLevelTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        Usage(out);
        return 0;
    }
    int64_t level = 0;
    uint64_t seed = 0;
    // The shape is fixed by position, as in 7 --seed 42 --json: four words, with the options at
    // indexes 1 and 3.
    if (args.size() != 4 || args[1] != "--seed" || args[3] != "--json") {
        err << "valkyn level: expected LEVEL --seed S --json (try valkyn level --help)\n";
        return 2;
    }
    if (!ParseInt(args[0], 0, MAX_LEVEL, level)) {
        err << ErrorLine("valkyn level",
                         "LEVEL must be a whole number from 0 to 999999, not '" + args[0] + "'");
        return 2;
    }
    if (!ParseSeed(args[2], seed)) {
        err << ErrorLine("valkyn level",
                         "the seed must be a whole number from 0 to 18446744073709551615, not '" + args[2] +
                             "'");
        return 2;
    }
    try {
        nlohmann::ordered_json json = BuildLevelJson(static_cast<int>(level), seed);
        out << json.dump() << "\n";
        return 0;
    } catch (const std::filesystem::filesystem_error& e) {
        // filesystem_error derives from std::exception, so it must be caught first to give exit
        // code 2 rather than 1.
        err << ErrorLine("valkyn level", ScratchFolderProblem(e));
        return 2;
    } catch (const std::exception& e) {
        err << ErrorLine("valkyn level", e.what());
        return 1;
    }
}

// Skips the program name and the word "level"; argc must be at least 2.
int RunLevelTool(int argc, char** argv) {
    std::vector<std::string> args(argv + 2, argv + argc);
    return RunLevelTool(args, std::cout, std::cerr);
}

} // namespace tools
