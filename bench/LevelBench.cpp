// Building levels: fresh from the tables, restored from a run save, and one monster turn's
// planning on the crowded level 46, on the real game scene in headless frames.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/device/Device.h"
#include "game/board/Hex.h"
#include "game/misc/Session.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/enemies/Ork.h"
#include "game/misc/Helpers.h"
#include "game/models/SaveSystem.h"
#include "game/scenes/GameScene.h"
#include "game/turn/GameManager.h"
#include "game/units/FieldItem.h"

namespace {

// Leaves HexInfos untouched, which makes the level builder work from the tables.
// BM_RestoreSavedLevel fills that field in on the same kind of save to get the restoring path
// instead.
game::PlayerSave FreshRun(int level) {
    game::PlayerSave save;
    save.Level = level;
    save.MaxHealth = save.CurrentHealth = 2;
    save.MaxMana = save.CurrentMana = 2;
    return save;
}

// The saved board of the level on screen, as the run save keeps it.
std::vector<game::HexInfo> SavedBoard() {
    std::vector<game::HexInfo> infos;
    for (game::Hex* hex : game::MapManager::Hexes) {
        game::HexInfo info;
        info.HexId = hex->HexId;
        // Lava is tested before the occupant, so a lava cell gives a Lava record whatever stands
        // on it.
        if (hex->HexType == game::HexType::Lava) {
            info.HexInfoType = game::HexInfoType::Lava;
        } else if (game::FieldItem* item = hex->Occupant()) {
            switch (item->FieldItemType) {
            case game::FieldItemType::Player: info.HexInfoType = game::HexInfoType::Player; break;
            case game::FieldItemType::Rune: info.HexInfoType = game::HexInfoType::Rune; break;
            case game::FieldItemType::Tome: info.HexInfoType = game::HexInfoType::Tome; break;
            case game::FieldItemType::Portal: info.HexInfoType = game::HexInfoType::Portal; break;
            case game::FieldItemType::Bomb: info.HexInfoType = game::HexInfoType::Bomb; break;
            // Every item type without a case above is cast to BaseEnemy unchecked. A new kind of
            // item that is not an enemy needs its own case here, or the cast is undefined
            // behaviour.
            default: {
                auto* enemy = static_cast<game::BaseEnemy*>(item);
                info.HexInfoType = game::HexInfoType::Enemy;
                info.EnemyType = enemy->EnemyType;
                info.Stunned = enemy->Stunned;
                if (auto* ork = dynamic_cast<game::Ork*>(enemy)) {
                    info.HoldingBomb = ork->HoldingBomb;
                    // The record holds one less than the live counter: an ork at 3 is saved as 2.
                    info.TurnsSinceThrown = ork->TurnsSinceThrow - 1;
                }
            }
            }
        } else {
            // Empty cells that are not lava leave no record, so the list is shorter than the board
            // and the "records" counter counts only lava and occupied cells.
            continue;
        }
        infos.push_back(info);
    }
    return infos;
}

// Owns the engine and a temporary data folder for one benchmark run. Call LoadBlank and then
// BuildLevel for each level; the split lets a benchmark time the building without the scene load.
class Scene {
public:
    Scene() {
        engine::Log::SetEnabled(false);
        // The process id keeps two benchmark processes running at once out of each other's folder.
        _folder = std::filesystem::temp_directory_path() / ("valkyn-level-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(_folder);
        // Set before InitSaves, so that the save system starts on the temporary folder.
        engine::Device::SetDataFolder(_folder);
        game::Session::Begin();
        game::SaveSystem::SyncWrites = false;
        game::SaveSystem::InitSaves();
        _engine = std::make_unique<engine::Engine>();
        game::GameScene::Register();
    }
    ~Scene() {
        // The engine goes first, while the session and the folder its objects may still use exist.
        // The folder goes last, through the error_code overload, because an exception must not
        // leave a destructor.
        _engine.reset();
        game::Session::Begin();
        std::error_code ec;
        std::filesystem::remove_all(_folder, ec);
    }

    // The scene with every component started but the level builder, which waits.
    void LoadBlank(const game::PlayerSave& save, uint64_t seed) {
        // The save and the seed must be in place before the builder runs, since together they
        // decide the board it makes.
        game::SaveSystem::CurrentPlayerSave = save;
        game::Helpers::SeedRandom(seed);
        engine::SceneManager::Load(game::GameScene::NAME);
        // Disabled between the load and the first frame, so this frame starts the other components
        // and the builder's start is left for BuildLevel.
        game::MapManager::Instance->SetEnabled(false);
        _engine->Frame();
    }
    // The frame in which the level builder builds the level.
    void BuildLevel() {
        game::MapManager::Instance->SetEnabled(true);
        // A whole engine frame is run, so the timed figure also holds what the other components do
        // in that frame.
        _engine->Frame();
    }

private:
    std::filesystem::path _folder;
    std::unique_ptr<engine::Engine> _engine;
};

void BM_BuildFreshLevel(benchmark::State& state) {
    Scene scene;
    const auto save = FreshRun(static_cast<int>(state.range(0)));
    // The seed rises with each iteration, so the mean covers many different boards. It starts at 1
    // again on each call of the function, which gives repetitions the same sequence of boards.
    uint64_t seed = 1;
    size_t monsters = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.LoadBlank(save, seed++);
        state.ResumeTiming();
        scene.BuildLevel();
        state.PauseTiming();
        // Overwritten each time, so the counter shows the last board's monsters and not a mean.
        monsters = game::GameManager::Instance->GetAllEnemies().size();
        state.ResumeTiming();
    }
    state.counters["monsters"] = static_cast<double>(monsters);
}

void BM_RestoreSavedLevel(benchmark::State& state) {
    Scene scene;
    game::PlayerSave save = FreshRun(46);
    scene.LoadBlank(save, 3);
    scene.BuildLevel();
    // Read while the built level is still loaded; the next LoadBlank replaces the cells it walks.
    // The fixed seed and save then give each iteration the same restoring work.
    save.HexInfos = SavedBoard();
    save.TurnsThisGame = 4;
    for (auto _ : state) {
        state.PauseTiming();
        scene.LoadBlank(save, 3);
        state.ResumeTiming();
        scene.BuildLevel();
    }
    state.counters["records"] = static_cast<double>(save.HexInfos->size());
}

// Planning only (every CalculatePaths), colliders on as after a hero's action; the board is put
// back between iterations.
void BM_MonsterTurnLevel46(benchmark::State& state) {
    Scene scene;
    scene.LoadBlank(FreshRun(46), 5);
    scene.BuildLevel();
    auto* gm = game::GameManager::Instance.Get();
    gm->ToggleFieldItemColliders(true);
    auto monsters = gm->GetAllEnemies();
    std::vector<game::Hex*> home;
    // Kept in the same order as monsters, so home[i] is the cell of monsters[i] when they are put
    // back.
    for (auto* e : monsters) home.push_back(e->CurrentHex);
    for (auto _ : state) {
        for (auto* e : monsters) e->CalculatePaths();
        state.PauseTiming();
        // All monsters go home before the loop below reopens cells, because that loop asks each
        // cell for its occupant.
        for (size_t i = 0; i < monsters.size(); ++i) monsters[i]->SetNewPosition(home[i]);
        // Throw targets were closed while planning.
        for (game::Hex* h : game::MapManager::Hexes)
            h->Walkable = h->HexType == game::HexType::Grass && !h->Occupant();
        state.ResumeTiming();
    }
    state.counters["monsters"] = static_cast<double>(monsters.size());
}

// Each Arg reaches the benchmark as state.range(0), here the level number. Five repetitions are
// run and only their aggregates, such as mean and median, are printed.
BENCHMARK(BM_BuildFreshLevel)->Arg(15)->Arg(46)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RestoreSavedLevel)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MonsterTurnLevel46)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
