#include "tools/RunRecorder.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/models/SaveFormat.h"
#include "game/models/SaveSystem.h"
#include "game/scenes/GameScene.h"
#include "game/turn/Common.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/ui/SelectSkill.h"

namespace tools {

namespace {

using game::GameManager;
using game::GameState;

// Picks the cell whose centre is nearest the pointer, not one that contains it, so a pointer
// beyond the board still yields a cell. Null when the pointer has no world position or no inner
// cell exists.
game::Hex* CellUnderPointer() {
    engine::Vec2 world;
    if (!game::Common::PointerWorld(world)) return nullptr;
    game::Hex* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (game::Hex* h : game::MapManager::Hexes) {
        if (h->BorderHex) continue;
        const engine::Vec2 p = h->transform().position();
        const float d = std::hypot(p.x - world.x, p.y - world.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = h;
        }
    }
    return best;
}

} // namespace

RunRecorder::RunRecorder(std::filesystem::path dataFolder, uint64_t newRunSeed)
    : _dataFolder(std::move(dataFolder)), _path(_dataFolder / FILE_NAME), _seeder(newRunSeed), _nextSeed(newRunSeed) {
    // A run resumed from its save goes on in its replay; a replay without a run save is stale.
    if (game::SaveSystem::CurrentPlayerSave && std::filesystem::exists(_path)) {
        try {
            _file = ReadReplay(_path);
            _seeder.SetSeed(_file.settings.seed);
            _active = true;
        } catch (const ReplayError& e) {
            engine::Log::Warning("The run's replay cannot be read and starts again: " + std::string(e.what()));
        }
    }
    _token = GameManager::ChangeStateEvent.Subscribe([this] {
        const GameManager* gm = GameManager::Instance.Get();
        if (!gm) return;
        if (gm->State == GameState::PlayerTurn) _playerTurnEntered = true;
        if (gm->State == GameState::PlayerExecute || gm->State == GameState::ExecuteClassAbility) _executeEntered = true;
    });
    // A blessing or a skill of the rune's screen is an action of the run like a tapped cell.
    auto chosen = [this](const std::string& button) {
        if (!_active) return;
        SimInput input;
        input.kind = SimInput::Kind::Button;
        input.name = button;
        input.turn = static_cast<int>(_file.turns.size());
        _file.inputs.push_back(input);
    };
    _fortificationToken = game::GameMenu::FortificationChosenEvent.Subscribe(chosen);
    // So is an ability's button: the cell tapped after it is a leap, a bash or a throw.
    _abilityToken = game::GameMenu::AbilityChosenEvent.Subscribe(chosen);
    _skillCardToken = game::SelectSkill::ChosenEvent.Subscribe(
        [chosen](game::SkillType skill) { chosen(game::SelectSkill::CardName(skill)); });
    engine::SceneManager::Register(game::GameScene::NAME, [this] {
        OnLevelBuilt();
        _seeder.SeedLevel();
        game::GameScene::Build();
    });
}

RunRecorder::~RunRecorder() {
    GameManager::ChangeStateEvent.Unsubscribe(_token);
    game::GameMenu::FortificationChosenEvent.Unsubscribe(_fortificationToken);
    game::GameMenu::AbilityChosenEvent.Unsubscribe(_abilityToken);
    game::SelectSkill::ChosenEvent.Unsubscribe(_skillCardToken);
}

void RunRecorder::OnLevelBuilt() {
    const auto& save = game::SaveSystem::CurrentPlayerSave;
    // No run save, or one at the very start of the endless run: a new run begins.
    const bool fresh = !save || (save->Level <= 1 && save->TotalTurns == 0);
    // An active file with no turn or input yet is kept, so building the first level twice does not
    // use up a seed.
    if (fresh && !(_active && _file.turns.empty() && _file.inputs.empty())) StartFile();
    if (!_active) StartFile();
    if (_leftByVictory) {
        SimInput input;
        input.kind = SimInput::Kind::Button;
        input.name = "NextLevelBtn";
        input.turn = static_cast<int>(_file.turns.size());
        _file.inputs.push_back(input);
        _leftByVictory = false;
    }
}

void RunRecorder::StartFile() {
    _file = ReplayFile{};
    _seeder.SetSeed(_nextSeed);
    // The first new run uses newRunSeed itself; each later one gets a seed mixed from the one
    // before, so the sequence still follows from newRunSeed.
    _nextSeed = game::RunSeeder::Mix(_nextSeed, 0x77, 1);
    _file.settings.seed = _seeder.Seed();
    _file.settings.policy = SimPolicy::Greedy;
    _file.settings.maxTurns = 100000000;
    _file.settings.maxSeconds = 1e12;
    // The files the run begins from (the settings, the general save, a resumed run's save).
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(_dataFolder, ec)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (name.rfind(FILE_NAME, 0) == 0 || name.find(".tmp") != std::string::npos ||
            !IsReplaySaveName(name) || entry.file_size() > game::SaveFormat::MAX_FILE_BYTES)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        _file.saves.emplace_back(name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    _leftByVictory = false;
    _active = true;
    _playerTurnEntered = false;
    Write();
}

void RunRecorder::AfterFrame() {
    GameManager* gm = GameManager::Instance.Get();
    if (!gm || !_active) return;
    // The scene that loads after a won level was reached through its NextLevel button.
    _leftByVictory = gm->State == GameState::Victory;
    // Handled before the snapshot below, so an action and the turn it leads to share a number even
    // when both fall in one frame.
    if (_executeEntered) {
        _executeEntered = false;
        if (game::Hex* cell = CellUnderPointer()) {
            SimInput input;
            input.kind = SimInput::Kind::Cell;
            input.cell = cell->HexId;
            input.turn = static_cast<int>(_file.turns.size());
            _file.inputs.push_back(input);
        }
    }
    const bool heroTurn = game::MapManager::Initialized && gm->State == GameState::PlayerTurn && !engine::SceneManager::HasPendingLoad();
    // The flag stays set until the board is ready and no load is pending, so the snapshot is
    // delayed rather than lost.
    if (_playerTurnEntered && heroTurn) {
        _playerTurnEntered = false;
        nlohmann::ordered_json snapshot = BoardSnapshot();
        // A resumed run opens the hero turn it was left at, already in the file.
        if (!_file.turns.empty() && _file.turns.back().snapshot == snapshot) return;
        _file.turns.push_back({static_cast<int>(_file.turns.size()), 0, std::move(snapshot)});
        Write();
    }
}

// A ReplayError costs only this attempt: everything stays in _file and the next new snapshot
// writes it whole again. Inputs added since the last call exist in memory only.
void RunRecorder::Write() {
    try {
        WriteReplay(_file, _path);
    } catch (const ReplayError& e) {
        engine::Log::Warning(std::string("The run's replay was not written: ") + e.what());
    }
}

} // namespace tools
