// The monsters' planning and a whole turn cycle, on the real game scene in headless frames.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/device/Device.h"
#include "game/board/BoardLayout.h"
#include "game/misc/Session.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Helpers.h"
#include "game/models/SaveSystem.h"
#include "game/scenes/GameScene.h"
#include "game/turn/GameManager.h"
#include "game/units/Health.h"
#include "game/units/Player.h"

namespace {

using game::EnemyType;

// Scans the layout from the start and returns 0 when no cell has these coordinates. The two cell
// lists below ask IsPlayable before they call it.
int At(int column, int halfRow) {
    for (const auto& c : game::BoardLayout::Cells())
        if (c.column == column && c.halfRow == halfRow) return c.id;
    return 0;
}

// Finds the hex by its object name and uses the result at once, so the game scene must be loaded
// and the id must be one of its cells.
game::Hex* Cell(int id) {
    return engine::GameObject::Find("Hex " + std::to_string(id))->GetComponent<game::Hex>();
}

// 16 monsters, Minotaurs and Skeletons alternating, spread over the far part of the board.
std::vector<int> MonsterCells() {
    std::vector<int> cells;
    // h goes 11, 13, 15, 17, 19, and each column offers one cell from the pair h and h + 1, so
    // neighbours in a column are not both taken. Filling stops at 16; a board with fewer playable
    // cells gives a shorter list.
    for (int h = 11; h <= 19 && cells.size() < 16; h += 2)
        for (int c = -4; c <= 4 && cells.size() < 16; ++c)
            if (game::BoardLayout::IsPlayable(c, h) || game::BoardLayout::IsPlayable(c, h + 1)) {
                int id = game::BoardLayout::IsPlayable(c, h) ? At(c, h) : At(c, h + 1);
                if (std::find(cells.begin(), cells.end(), id) == cells.end()) cells.push_back(id);
            }
    return cells;
}

// Lava on every other cell of the middle rows, leaving winding routes.
std::vector<int> LavaCells() {
    std::vector<int> lava;
    // Two of three columns burn, and the gap moves with the row. At h = 6, h / 2 is 3, so columns
    // -3, 0 and 3 stay open while column 1 gives 4 % 3 = 1 and burns. At h = 8 the open columns
    // are -4, -1 and 2. A negative sum leaves a negative remainder, which still counts as not
    // zero.
    for (int h = 6; h <= 10; ++h)
        for (int c = -4; c <= 4; ++c)
            if (game::BoardLayout::IsPlayable(c, h) && (c + h / 2) % 3 != 0 && !(c == 0 && h == 6)) lava.push_back(At(c, h));
    return lava;
}

// Owns a running engine with the game scene, one hero and the monsters, plus the scratch folder
// its saves go to. The folder is named after the process, so two levels alive at once would share
// it.
class Level {
public:
    explicit Level(bool lavaHeavy) {
        engine::Log::SetEnabled(false);
        _folder = std::filesystem::temp_directory_path() / ("valkyn-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(_folder);
        // The data folder is chosen before the session and the engine start, so they find the
        // scratch folder in place.
        engine::Device::SetDataFolder(_folder);
        game::Session::Begin();
        game::SaveSystem::SyncWrites = false;
        _engine = std::make_unique<engine::Engine>();
        // Seeded before the scene loads, so random draws made while loading also repeat from level
        // to level.
        game::Helpers::SeedRandom(42);
        game::GameScene::Register();
        engine::SceneManager::Load(game::GameScene::NAME);
        // This benchmark lays out its own level.
        if (auto* map = game::MapManager::Instance.Get()) map->SetEnabled(false);
        if (lavaHeavy)
            for (int id : LavaCells()) {
                Cell(id)->HexType = game::HexType::Lava;
                Cell(id)->Walkable = false;
            }
        auto* gm = game::GameManager::Instance.Get();
        auto* hero = engine::Instantiate(game::GameScene::HeroTemplate(), Cell(At(0, 4))->Pos(), &gm->UnitHolder->transform())
                         ->GetComponent<game::Player>();
        hero->SetNewPosition(Cell(At(0, 4)));
        // Enough hearts for a few turns of blows; the cycle benchmark builds a new level before they run out.
        hero->Health->TotalHealth = hero->Health->CurrentHealth = 24;
        const auto cells = MonsterCells();
        // Even places in the list get a Minotaur and odd ones a Skeleton.
        for (size_t i = 0; i < cells.size(); ++i) {
            const auto& prefab = i % 2 ? game::GameScene::SkeletonTemplate() : game::GameScene::MinotaurTemplate();
            auto* e = engine::Instantiate(prefab, Cell(cells[i])->Pos(), &gm->UnitHolder->transform())->GetComponent<game::BaseEnemy>();
            e->SetNewPosition(Cell(cells[i]));
        }
        // Comes after the loop because it concerns the enemies' hexes, which are settled only once
        // the monsters stand on the board.
        hero->GatherEnemyAttackHexes();
        _engine->Frame();
    }
    ~Level() {
        // The engine goes first, while its data folder still exists. The removal takes an error
        // code because an exception must not leave a destructor.
        _engine.reset();
        game::Session::Begin();
        std::error_code ec;
        std::filesystem::remove_all(_folder, ec);
    }
    engine::Engine& engine() { return *_engine; }

private:
    std::filesystem::path _folder;
    std::unique_ptr<engine::Engine> _engine;
};

void PlanMonsterTurn(benchmark::State& state, bool lavaHeavy) {
    Level level(lavaHeavy);
    auto* gm = game::GameManager::Instance.Get();
    // The colliders are on while monsters plan, as after a hero's action.
    gm->ToggleFieldItemColliders(true);
    // These are plain pointers into the scene, good only while `level` lives.
    auto monsters = gm->GetAllEnemies();
    std::vector<game::Hex*> home;
    for (auto* e : monsters) home.push_back(e->CurrentHex);
    for (auto _ : state) {
        for (auto* e : monsters) e->CalculatePaths();
        state.PauseTiming();
        // Puts the monsters back on their starting hexes with the clock stopped, so each iteration
        // plans from the same positions.
        for (size_t i = 0; i < monsters.size(); ++i) monsters[i]->SetNewPosition(home[i]);
        state.ResumeTiming();
    }
    state.counters["monsters"] = static_cast<double>(monsters.size());
}

void BM_PlanMonsterTurnOpenBoard(benchmark::State& state) { PlanMonsterTurn(state, false); }
void BM_PlanMonsterTurnLavaBoard(benchmark::State& state) { PlanMonsterTurn(state, true); }

// Tap to the next hero turn: the hop, the strikes, 16 monsters planning, moving and striking.
void BM_TurnCycle(benchmark::State& state) {
    std::unique_ptr<Level> level;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* gm = game::GameManager::Instance.Get();
        // The first test short-circuits, so `gm` is not touched before a level exists. A fresh
        // level is also built when fewer than 8 monsters are left or the hero, who starts with 24,
        // is below 8.
        if (!level || gm->GetAllEnemies().size() < 8 || game::Player::Instance->Health->CurrentHealth < 8) {
            // The old level must be gone before the new one is built: both use the same folder,
            // and a later destructor would delete it under the new level.
            level.reset();
            level = std::make_unique<Level>(false);
            gm = game::GameManager::Instance.Get();
            gm->UpdateState(game::GameState::PlayerTurn);
        }
        auto* hero = game::Player::Instance.Get();
        game::Hex* target = nullptr;
        // The last viable hex other than the hero's own becomes the target.
        for (game::Hex* h : hero->ViableHexes)
            if (h != hero->CurrentHex) target = h;
        const engine::Vec2 screen = engine::Camera::main()->WorldToScreenPoint(target->Pos());
        auto& input = level->engine().headlessInput();
        // Press and release are queued as two frames at the same point, which makes a tap.
        input.QueueFrame({engine::InputEvent{engine::InputEvent::Type::PointerDown, screen}});
        input.QueueFrame({engine::InputEvent{engine::InputEvent::Type::PointerUp, screen}});
        const int before = gm->Counters.TotalTurns;
        state.ResumeTiming();
        int guard = 0;
        // A cycle is over when the turn counter has moved and the state is back at PlayerTurn;
        // either one alone can hold midway. The guard ends the wait after 2000 frames if that does
        // not happen.
        while ((gm->Counters.TotalTurns == before || gm->State != game::GameState::PlayerTurn) && guard++ < 2000) {
            level->engine().Frame();
            ++frames;
        }
    }
    state.counters["frames/turn"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_PlanMonsterTurnOpenBoard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanMonsterTurnLavaBoard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TurnCycle)->Unit(benchmark::kMillisecond);

} // namespace
