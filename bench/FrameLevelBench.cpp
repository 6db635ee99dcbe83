// One frame of a crowded level as the window plays it: the game scene with its art, restored from
// a run save with 21 monsters of all four kinds, and pooled effects (hits, deaths, missile bursts,
// lava flares) taken from the pool every few frames so that about fifteen flip-books are playing
// at any time; either the hero's turn waiting with its highlights, or played turn after turn.
// Each iteration is the window's frame: the window's events, the engine's update, the draw
// submission and the present (no vsync wait).
//
// The figure against the 4 ms goal is the main thread's CPU time (Google Benchmark's CPU time is
// the calling thread's). With the hardware renderer under Xvfb and no GPU, Mesa's llvmpipe
// rasterises in threads of its own, which that figure leaves out; the frame's wait for them shows
// in the wall time beside it. The main thread's part of the present (Mesa's command setup and
// binning, and handing the finished picture to the X server) is included. Counters split the mean
// frame's main-thread CPU into the engine's update, the draw submission and the present, and give
// the slowest frame's.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchWindow.h"
#include "engine/Engine.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/device/Device.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screenshot.h"
#include "engine/render/SpriteSource.h"
#include "engine/render/Viewport.h"
#include "engine/render/Window.h"
#include "game/board/Hex.h"
#include "game/misc/Session.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Helpers.h"
#include "game/misc/PoolTags.h"
#include "game/models/SaveSystem.h"
#include "game/scenes/GameScene.h"
#include "game/turn/GameManager.h"
#include "game/turn/GameState.h"
#include "game/units/Health.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"

namespace {

const std::filesystem::path ART = VALKYN_ART_DIR;
constexpr int WIDTH = 540, HEIGHT = 960;
constexpr int MONSTERS = 21;
const std::vector<int> LAVA = {10, 28, 46, 64};
constexpr int PORTAL_CELL = 78;

// Hero on the start cell, 21 monsters cycling through the four kinds on every third cell from 14
// to 74 (the exit, 75, stays free), four lava cells and the portal.
game::PlayerSave CrowdedRun(int hearts) {
    game::PlayerSave save;
    save.Level = 30;
    save.MaxHealth = save.CurrentHealth = hearts;
    save.MaxMana = save.CurrentMana = 2;
    save.Skills.emplace();
    save.TurnsThisGame = 3;
    std::vector<game::HexInfo> board;
    auto record = [&](game::HexInfoType type, int id, game::EnemyType kind = game::EnemyType::Minotaur) {
        game::HexInfo info;
        info.HexInfoType = type;
        info.HexId = id;
        info.EnemyType = kind;
        board.push_back(info);
    };
    record(game::HexInfoType::Player, game::MapManager::START_HEX_ID);
    const game::EnemyType kinds[] = {game::EnemyType::Minotaur, game::EnemyType::Skeleton, game::EnemyType::Demon,
                                     game::EnemyType::Ork};
    for (int i = 0; i < MONSTERS; ++i) record(game::HexInfoType::Enemy, 14 + 3 * i, kinds[i % 4]);
    for (int id : LAVA) record(game::HexInfoType::Lava, id);
    record(game::HexInfoType::Portal, PORTAL_CELL);
    save.HexInfos = board;
    return save;
}

// This thread's CPU time, for the frame's parts.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The level on a renderer, with the effects' schedule; the scene's art must go before the source.
class Level {
public:
    // When playing, the hero hops to a cell of his at every turn of his.
    Level(SDL_Renderer* sdl, bool play) : _sdl(sdl), _play(play), _art(ART), _renderer(sdl) {
        engine::Log::SetEnabled(false);
        _folder = std::filesystem::temp_directory_path() / ("valkyn-frame-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(_folder);
        engine::Device::SetDataFolder(_folder);
        game::Session::Begin();
        game::SaveSystem::SyncWrites = false;
        _art.SetRenderer(sdl);
        _renderer.SetArt(&_art);
        _renderer.SetViewport(engine::Viewport::Fit(WIDTH, HEIGHT));
        game::GameScene::Register(_art);
        game::SaveSystem::InitSaves();
        Load();
    }
    // The saved level again; the first time every texture and text is made too.
    void Load() {
        game::SaveSystem::CurrentPlayerSave = CrowdedRun(_play ? 12 : 3);
        game::Helpers::SeedRandom(static_cast<uint64_t>(7 + _loads++));
        engine::SceneManager::Load(game::GameScene::NAME);
        _warming = true;
        for (int i = 0; i < 30; ++i) Frame();
        _warming = false;
        _tappedTurn = -1;
        _lastTurns = game::GameManager::Instance ? game::GameManager::Instance->Counters.TotalTurns : 0;
        _sinceTurn = 0;
        _cornered = false;
    }
    ~Level() {
        game::GameScene::ForgetArt();
        game::Session::Begin();
        engine::Log::SetEnabled(true);
        std::error_code ec;
        std::filesystem::remove_all(_folder, ec);
    }

    // What the window does each frame, with effects started on the schedule.
    void Frame() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        SpawnEffects();
        if (_play && !_warming) Tap();
        const double t0 = ThreadCpuSeconds();
        _engine.Frame();
        const double t1 = ThreadCpuSeconds();
        _renderer.Draw();
        const double t2 = ThreadCpuSeconds();
        SDL_RenderPresent(_sdl);
        const double t3 = ThreadCpuSeconds();
        if (!_warming) {
            Update += t1 - t0;
            Draw += t2 - t1;
            Present += t3 - t2;
        }
        ++_frame;
    }
    // Main-thread CPU seconds spent in each part of the frames since the level was made.
    double Update = 0, Draw = 0, Present = 0;

    // A level played down (monsters killed, hearts lost, the hero cornered, the level won or lost,
    // or no turn for ten seconds, as when a panel waits for a choice) is loaded again, outside the
    // timing.
    bool PlayedDown() const {
        auto* gm = game::GameManager::Instance.Get();
        auto* hero = game::Player::Instance.Get();
        if (!gm || !hero || !hero->Health) return true;
        const auto state = gm->State;
        return Monsters() < MONSTERS - 6 || hero->Health->CurrentHealth < 4 || state == game::GameState::Victory ||
               state == game::GameState::Defeat || state == game::GameState::EndGame || _cornered || _sinceTurn > 600;
    }
    int Turns() const { return _turns; }

    size_t Monsters() const { return game::GameManager::Instance ? game::GameManager::Instance->GetAllEnemies().size() : 0; }
    bool HeroTurn() const { return game::GameManager::Instance && game::GameManager::Instance->State == game::GameState::PlayerTurn; }
    int ActiveEffects() const {
        int n = 0;
        if (game::ObjectPooler* pool = game::ObjectPooler::SharedInstance.Get())
            for (auto& ref : pool->PooledObjects)
                if (engine::GameObject* obj = ref.Get(); obj && obj->activeInHierarchy()) ++n;
        return n;
    }
    const engine::RenderStats& Stats() const { return _renderer.stats(); }
    // The frame as drawn, to look at what was measured.
    void SavePicture(const std::filesystem::path& file) {
        _renderer.Draw();
        engine::SurfacePtr shot = engine::Screenshot::Capture(_sdl);
        engine::Screenshot::SavePng(shot.get(), file);
    }

private:
    // A tap on one of the hero's cells once per hero turn (another one if the turn did not move
    // on); a hero with no cell left is cornered, and the level is played down.
    void Tap() {
        auto* gm = game::GameManager::Instance.Get();
        auto* hero = game::Player::Instance.Get();
        if (!gm || !hero) return;
        if (gm->Counters.TotalTurns != _lastTurns) {
            _lastTurns = gm->Counters.TotalTurns;
            _sinceTurn = 0;
            ++_turns;
        } else {
            ++_sinceTurn;
        }
        if (gm->State != game::GameState::PlayerTurn) return;
        if (gm->Counters.TotalTurns == _tappedTurn && _sinceTurn % 60 != 0) return;
        std::vector<game::Hex*> cells;
        for (game::Hex* h : hero->ViableHexes)
            if (h != hero->CurrentHex && h->HexId != game::MapManager::GOAL_HEX_ID) cells.push_back(h);
        if (cells.empty()) {
            _cornered = true;
            return;
        }
        game::Hex* target = cells[static_cast<size_t>(_taps++) % cells.size()];
        const engine::Vec2 screen = engine::Camera::main()->WorldToScreenPoint(target->Pos());
        auto& input = _engine.headlessInput();
        input.QueueFrame({engine::InputEvent{engine::InputEvent::Type::PointerDown, screen}});
        input.QueueFrame({engine::InputEvent{engine::InputEvent::Type::PointerUp, screen}});
        _tappedTurn = gm->Counters.TotalTurns;
    }
    void Spawn(const char* tag, engine::Vec2 at) {
        game::ObjectPooler* pool = game::ObjectPooler::SharedInstance.Get();
        if (engine::GameObject* obj = pool ? pool->GetPooledObject(tag) : nullptr) {
            obj->transform().SetPosition(at);
            obj->SetActive(true);
        }
    }
    void SpawnEffects() {
        auto* gm = game::GameManager::Instance.Get();
        if (!gm) return;
        const auto monsters = gm->GetAllEnemies();
        if (monsters.empty()) return;
        auto at = [&](int k) { return monsters[static_cast<size_t>(k) % monsters.size()]->transform().position(); };
        if (_frame % 6 == 0) Spawn(game::PoolTags::MELEE_HIT_EFFECT, at(_frame / 6));
        if (_frame % 10 == 0) Spawn(game::PoolTags::FIRE_DEATH_EFFECT, at(_frame / 10 + 5));
        if (_frame % 12 == 0) Spawn(game::PoolTags::SKELETON_MISSILE_EXPLOSION_EFFECT, at(_frame / 12 + 11));
        if (_frame % 15 == 0)
            if (game::Hex* lava = game::MapManager::GetHex(LAVA[static_cast<size_t>(_frame / 15) % LAVA.size()]))
                lava->PlayLavaSizzle();
    }

    std::filesystem::path _folder;
    SDL_Renderer* _sdl;
    bool _play;
    bool _warming = false;
    int _loads = 0;
    int _tappedTurn = -1;
    int _lastTurns = 0;
    int _sinceTurn = 0;
    int _taps = 0;
    int _turns = 0;
    bool _cornered = false;
    engine::Engine _engine;
    engine::SpriteSource _art;
    engine::Renderer _renderer;
    int _frame = 0;
};

// VALKYN_FRAME_BENCH_PNG=prefix saves each variant's last frame as prefix-<variant>.png.
void Run(benchmark::State& state, SDL_Renderer* sdl, const char* variant, bool play) {
    Level level(sdl, play);
    if (level.Monsters() != MONSTERS || !level.HeroTurn()) {
        state.SkipWithError(("the level did not build as saved: " + std::to_string(level.Monsters()) + " monsters").c_str());
        return;
    }
    double effects = 0, monsters = 0, worst = 0;
    int loads = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        level.Frame();
        const double spent = ThreadCpuSeconds() - start;
        state.PauseTiming();
        worst = std::max(worst, spent);
        effects += level.ActiveEffects();
        monsters += static_cast<double>(level.Monsters());
        if (play && level.PlayedDown()) {
            level.Load();
            ++loads;
        }
        state.ResumeTiming();
    }
    const double n = std::max<double>(1.0, static_cast<double>(state.iterations()));
    state.counters["monsters"] = monsters / n;
    state.counters["effects"] = effects / n;
    state.counters["sprites"] = level.Stats().sprites;
    // The slowest frame's main-thread CPU, and the mean frame's parts, in milliseconds.
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["update_ms"] = level.Update * 1e3 / n;
    state.counters["draw_ms"] = level.Draw * 1e3 / n;
    state.counters["present_ms"] = level.Present * 1e3 / n;
    if (play) {
        state.counters["turns"] = level.Turns();
        state.counters["levels"] = loads + 1;
    }
    if (const char* prefix = std::getenv("VALKYN_FRAME_BENCH_PNG"); prefix && *prefix) {
        try {
            level.SavePicture(std::string(prefix) + "-" + variant + ".png");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
}

void OnWindow(benchmark::State& state, const char* variant, bool play) {
    // Shown, as the game's window is: the present hands every frame to the X server.
    std::unique_ptr<engine::Window> window = valkyn::bench::OpenBenchWindow(state, WIDTH, HEIGHT, false);
    if (!window) return;
    Run(state, window->renderer(), variant, play);
    state.SetLabel(window->RendererName());
    window.reset();
    SDL_Quit();
}

// The hero's turn waiting for a tap while the monsters stand in their idle clips.
void BM_FrameLevel21Hardware(benchmark::State& state) { OnWindow(state, "hardware", false); }
BENCHMARK(BM_FrameLevel21Hardware)->Unit(benchmark::kMillisecond);

// Frames of play: the hero hops at each of his turns, so the frames include his actions, the
// monsters' turns (planning, moving, shooting, throwing, striking) and the deaths, besides the
// scheduled effects; a level played down is loaded again outside the timing.
void BM_FramePlayLevel21Hardware(benchmark::State& state) { OnWindow(state, "play-hardware", true); }
BENCHMARK(BM_FramePlayLevel21Hardware)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same frame drawn by SDL's software renderer into memory (no display needed).
void BM_FrameLevel21Software(benchmark::State& state) {
    engine::OffscreenTarget target(WIDTH, HEIGHT);
    Run(state, target.renderer(), "software", false);
    state.SetLabel("software");
}
BENCHMARK(BM_FrameLevel21Software)->Unit(benchmark::kMillisecond);

} // namespace
