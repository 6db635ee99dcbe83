/*
 * Lets a test play the real game scene by taps and frames, with saves in a data folder of its own.
 * A test either calls Build, which loads the scene with the map manager switched off and places
 * lava, hero and monsters itself, and then BeginFirstTurn, or calls StartLevel, which leaves the
 * level to the game and a save. Each state change is noted with its frame in _states, and the
 * waits for a turn or a passed state read that history. The accessors look up the current scene's
 * objects on each call, so a scene must be loaded before they are of use.
 */
#include "tests/support/GameHarness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <sstream>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/device/Device.h"
#include "engine/ui/RectTransform.h"
#include "game/board/BoardLayout.h"
#include "game/misc/Session.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Helpers.h"
#include "game/models/SaveSystem.h"
#include "game/scenes/GameScene.h"
#include "game/scenes/OutcomePresenter.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/ui/TurnHud.h"
#include "game/units/ClassAbilities.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"

namespace valkyn::test {

using game::GameManager;
using game::Hex;

namespace {
// The process id keeps parallel test processes apart and the counter keeps harnesses within one
// process apart, as in valkyn-game-4242-0 and valkyn-game-4242-1. Process ids are reused, so
// anything already under the name is removed first.
std::filesystem::path FreshFolder() {
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("valkyn-game-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
} // namespace

GameHarness::GameHarness() : _dataFolder(FreshFolder()) {
    // Set before the session begins and before any InitSaves, so that no save is looked for
    // elsewhere.
    engine::Device::SetDataFolder(_dataFolder);
    // Each harness plays a game of its own.
    game::Session::Begin();
    game::GameScene::Register();
    Follow();
}

// Subscribes once per session. Build and StartLevel call it again each time, and without the check
// on the session count every state change would be noted twice.
void GameHarness::Follow() {
    // A test that begins a new session (a relaunch of the app) finds the harness still watching.
    if (_followedSession == game::Session::Count()) return;
    _followedSession = game::Session::Count();
    game::SaveSystem::SyncWrites = false;
    // The handler holds this harness, so it must not outlive it; the destructor unsubscribes it by
    // this token.
    _stateToken = GameManager::ChangeStateEvent.Subscribe([this] {
        if (GameManager* gm = GameManager::Instance.Get()) _states.emplace_back(gm->State, engine::Time::frameCount);
    });
}

// Unsubscribes first, as the handler writes to _states. The error code keeps a folder that can't
// be removed from throwing out of the destructor.
GameHarness::~GameHarness() {
    GameManager::ChangeStateEvent.Unsubscribe(_stateToken);
    std::error_code ec;
    std::filesystem::remove_all(_dataFolder, ec);
}

// Sets up a board but starts no turn, so a test can still change it before BeginFirstTurn. The
// seed and the settings come before the scene is loaded, so that loading already runs under them.
void GameHarness::Build(const GameSetup& setup) {
    Follow();
    game::Helpers::SeedRandom(setup.seed);
    game::SaveSystem::InitSaves();
    game::SaveSystem::CurrentSettingsSave->FatFingerMode = setup.fatFinger;
    game::SaveSystem::CurrentSettingsSave->GearSet = setup.gear;
    // Written, so that a relaunch plays the same class.
    game::SaveSystem::Save(*game::SaveSystem::CurrentSettingsSave);
    LoadScene(game::GameScene::NAME);
    // These tests place the level themselves.
    if (game::MapManager* map = Map()) map->SetEnabled(false);
    for (int id : setup.lava) MakeLava(id);
    GameManager* gm = Gm();
    engine::GameObject* heroObj = engine::Instantiate(game::GameScene::HeroTemplate(), Cell(setup.heroCell)->Pos(), &gm->UnitHolder->transform());
    auto* hero = heroObj->GetComponent<game::Player>();
    hero->SetNewPosition(Cell(setup.heroCell));
    hero->AccruedSkills = setup.skills;
    hero->Health->TotalHealth = setup.totalHearts;
    hero->Health->CurrentHealth = setup.hearts;
    hero->Mana->TotalMana = setup.totalMana;
    hero->Mana->CurrentMana = setup.mana;
    // Both flags are stored the other way round: the setup says what is still to come, the hero
    // what has already been used up. A setup with rise true leaves UsedRessurrection false.
    hero->ClassAbilities->AppliedClassAbilities = !setup.classBonus;
    hero->ClassAbilities->UsedRessurrection = !setup.rise;
    for (auto [type, cell] : setup.monsters) AddMonster(type, cell);
    // Has to follow the monsters, or it would gather from a board without them.
    hero->GatherEnemyAttackHexes();
    // Starts run here: cells subscribe to the board events, the pool makes its clones.
    Step(1);
}

// Unlike Build, this leaves the map manager on and places nothing. The save is set after InitSaves
// and before the scene loads; an empty one starts without a saved run. The history is cleared
// before loading, so states entered while the level starts are kept.
void GameHarness::StartLevel(const std::optional<game::PlayerSave>& save, uint64_t seed) {
    Follow();
    game::Helpers::SeedRandom(seed);
    game::SaveSystem::InitSaves();
    game::SaveSystem::CurrentPlayerSave = save;
    _states.clear();
    LoadScene(game::GameScene::NAME);
    Step(1);
}

game::HexInfo GameHarness::Record(game::HexInfoType type, int hex, game::EnemyType enemy) {
    game::HexInfo info;
    info.HexInfoType = type;
    info.HexId = hex;
    info.EnemyType = enemy;
    return info;
}

game::PlayerSave GameHarness::FreshRun(int level) {
    game::PlayerSave save;
    save.Level = level;
    save.MaxHealth = 2;
    save.CurrentHealth = 2;
    save.MaxMana = 2;
    save.CurrentMana = 2;
    // Present but empty: a run that holds no skills, as opposed to a save with no skill list at
    // all.
    save.Skills.emplace();
    // A run under way: its class bonus was given, and no rise is left to change its outcome.
    save.AppliedClassAbilities = true;
    save.UsedRessurrection = true;
    return save;
}

// A level where the hero at half-row 10 has the rune two half-rows away at 12 and one enemy eight
// away at 2, all in column 0. The offer is written into the save, so the test names the skills.
game::PlayerSave GameHarness::RuneLevel(int hearts, int totalHearts, const std::vector<game::SkillType>& offer,
                                       const std::vector<game::SkillType>& held) {
    game::PlayerSave save = FreshRun(4);
    save.TurnsThisGame = 2;
    save.MaxHealth = totalHearts;
    save.CurrentHealth = hearts;
    save.Skills = held;
    save.TurnsRequiredForRegen = 5;
    save.SelectedSkillsForLevel.emplace();
    for (game::SkillType type : offer) save.SelectedSkillsForLevel->push_back(game::SaveSkill{type});
    save.HexInfos = std::vector<game::HexInfo>{Record(game::HexInfoType::Player, CellAt(0, 10)),
                                               Record(game::HexInfoType::Rune, CellAt(0, 12)),
                                               Record(game::HexInfoType::Enemy, CellAt(0, 2))};
    return save;
}

// Works only on the layout of RuneLevel, whose rune cell is fixed here. It returns false if the
// skill choice never comes up; otherwise it waits slightly longer than the fade, so that the next
// tap meets a finished screen.
bool GameHarness::StepOnTheRune() {
    TapCell(CellAt(0, 12));
    if (!RunUntil([] { return game::GameMenu::AwaitsSkillChoice(); })) return false;
    RunFor(game::GameMenu::SKILL_SCREEN_FADE + 0.05f);
    return true;
}

// False both for an object that isn't found and for one hidden through a parent.
bool GameHarness::Showing(const std::string& name) {
    engine::GameObject* obj = engine::GameObject::Find(name);
    return obj && obj->activeInHierarchy();
}

game::MapManager* GameHarness::Map() const { return game::MapManager::Instance.Get(); }

// Clears the history first, so states from building the board don't count as part of the game.
void GameHarness::BeginFirstTurn() {
    _states.clear();
    Gm()->UpdateState(game::GameState::PlayerTurn);
}

void GameHarness::Start(const GameSetup& setup) {
    Build(setup);
    BeginFirstTurn();
}

GameManager* GameHarness::Gm() const { return GameManager::Instance.Get(); }
game::TurnHud* GameHarness::Hud() const { return game::TurnHud::Instance.Get(); }
game::OutcomePresenter* GameHarness::Outcome() const { return game::OutcomePresenter::Instance.Get(); }
game::Player* GameHarness::Hero() const { return game::Player::Instance.Get(); }

// Finds the cell by its object's name, such as "Hex 12". A missing cell fails the test without
// stopping it and gives nullptr, which the callers here dereference, so the id must be on the
// loaded board.
Hex* GameHarness::Cell(int id) const {
    engine::GameObject* obj = engine::GameObject::Find("Hex " + std::to_string(id));
    Hex* hex = obj ? obj->GetComponent<Hex>() : nullptr;
    if (!hex) ADD_FAILURE() << "no cell " << id;
    return hex;
}

// Reads the layout, not the scene, so it can be used for a save before anything is loaded.
int GameHarness::CellAt(int column, int halfRow) {
    for (const auto& c : game::BoardLayout::Cells())
        if (c.column == column && c.halfRow == halfRow) return c.id;
    ADD_FAILURE() << "no playable cell at column " << column << ", half-row " << halfRow;
    return 0;
}

std::pair<int, int> GameHarness::ColumnRowOf(int id) {
    // Cell ids start at 1 and the list at 0, so id 1 is the first entry. An id of 0 turns into a
    // huge index, for which at() throws.
    const auto& c = game::BoardLayout::Cells().at(static_cast<size_t>(id - 1));
    return {c.column, c.halfRow};
}

// Gives nullptr for an empty cell and also when the occupant is no monster, such as the hero.
game::BaseEnemy* GameHarness::MonsterOn(int cellId) const {
    return dynamic_cast<game::BaseEnemy*>(Cell(cellId)->Occupant());
}

std::vector<game::BaseEnemy*> GameHarness::LivingMonsters() const { return Gm()->GetAllEnemies(); }

// The prefab must carry a BaseEnemy. The object is created at the cell's position and then given
// the cell itself.
game::BaseEnemy* GameHarness::AddMonster(const engine::Prefab& prefab, int cellId) {
    Hex* cell = Cell(cellId);
    engine::GameObject* obj = engine::Instantiate(prefab, cell->Pos(), &Gm()->UnitHolder->transform());
    auto* enemy = obj->GetComponent<game::BaseEnemy>();
    enemy->SetNewPosition(cell);
    return enemy;
}

game::BaseEnemy* GameHarness::AddMonster(game::EnemyType type, int cellId) {
    return AddMonster(game::GameScene::EnemyTemplate(type), cellId);
}

// Changes the rules as well as the looks: the type and the walkable flag have to go together. The
// sprite and the boiling object are changed only where the cell has them.
void GameHarness::MakeLava(int cellId) {
    Hex* cell = Cell(cellId);
    cell->HexType = game::HexType::Lava;
    cell->Walkable = false;
    if (cell->HexRenderer) cell->HexRenderer->sprite = cell->LavaSprite;
    if (cell->Boiling) cell->Boiling->SetActive(true);
}

void GameHarness::TapCell(int id) { TapWorld(Cell(id)->Pos()); }

// Taps the middle of the button instead of calling its handler, so the press takes the same way as
// a player's.
void GameHarness::ClickButton(const std::string& name) {
    engine::GameObject* obj = engine::GameObject::Find(name);
    auto* rect = obj ? obj->GetComponent<engine::RectTransform>() : nullptr;
    if (!rect) {
        ADD_FAILURE() << "no button " << name << " is showing";
        return;
    }
    TapScreen(rect->ScreenCenter());
}

void GameHarness::PressCell(int id) { PressWorld(Cell(id)->Pos()); }

// The text handed to the waits below, ending for instance in "monsters finished 1/3, hero on 40".
// It copes with a missing game manager or hero, since a wait may run while the scene has neither.
std::string GameHarness::DescribeState() const {
    std::ostringstream s;
    GameManager* gm = Gm();
    if (!gm) return "no game manager";
    s << "state " << game::GameStateName(gm->State) << ", monsters finished " << gm->EnemiesFinished() << "/"
      << gm->CurrentEnemyCount();
    if (game::Player* p = Hero(); p && p->CurrentHex) s << ", hero on " << p->CurrentHex->HexId;
    return s.str();
}

// Looks at the state of the moment, so one that is entered and left between two looks is missed;
// RunUntilEntered catches those.
bool GameHarness::RunUntilState(game::GameState state, int maxFrames) {
    return RunUntil([this, state] { return Gm() && Gm()->State == state; }, maxFrames, [this] { return DescribeState(); });
}

// Searches everything since the history was last cleared, so a state entered long ago still counts
// and RunUntilEntered then has nothing to wait for.
bool GameHarness::Entered(game::GameState state) const {
    for (auto& [s, frame] : _states)
        if (s == state) return true;
    return false;
}

bool GameHarness::RunUntilEntered(game::GameState state, int maxFrames) {
    return RunUntil([this, state] { return Entered(state); }, maxFrames, [this] { return DescribeState(); });
}

// Taps a cell and waits until the hero's turn comes round again or the game ends. Only states
// noted after the tap count: with 5 entries before it, a PlayerExecute at index 5 and a PlayerTurn
// at index 7 complete the turn, while a PlayerTurn with no PlayerExecute ahead of it does not.
bool GameHarness::PlayTurn(int cellId, int maxFrames) {
    const size_t before = _states.size();
    TapCell(cellId);
    return RunUntil(
        [this, before] {
            // An end of the game is looked for first, because no further hero turn need follow it
            // and the wait would run out its frames.
            for (size_t i = before; i < _states.size(); ++i) {
                auto s = _states[i].first;
                if (s == game::GameState::Victory || s == game::GameState::Defeat || s == game::GameState::EndGame) return true;
            }
            // A hero turn counts once the tapped action has been committed.
            for (size_t i = before; i < _states.size(); ++i)
                if (_states[i].first == game::GameState::PlayerExecute)
                    for (size_t j = i + 1; j < _states.size(); ++j)
                        if (_states[j].first == game::GameState::PlayerTurn) return true;
            return false;
        },
        maxFrames, [this] { return DescribeState(); });
}

} // namespace valkyn::test
