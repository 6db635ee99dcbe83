#pragma once
// The harness with the game scene: builds the board with a hero and monsters on given cells,
// taps and presses cells by id, and runs until the turn reaches a state.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Prefab.h"
#include "game/models/Enums.h"
#include "game/models/HexInfo.h"
#include "game/models/PlayerSave.h"
#include "game/turn/GameState.h"
#include "tests/support/Harness.h"

namespace game {
class BaseEnemy;
class GameManager;
class MapManager;
class Hex;
class OutcomePresenter;
class Player;
class TurnHud;
}

namespace valkyn::test {

struct GameSetup {
    int heroCell = 5;
    std::vector<std::pair<game::EnemyType, int>> monsters{};
    std::vector<int> lava{};
    std::vector<game::SkillType> skills{};
    int hearts = 2;
    int totalHearts = 2;
    int mana = 2;
    int totalMana = 2;
    bool fatFinger = false;
    uint64_t seed = 1;
    // The hero's class. Unless asked, the run's class bonus counts as taken and the Valkyn's
    // rise as spent, so that a setup plays the hearts and skills it names.
    game::GearSet gear = game::GearSet::Valkyn;
    bool classBonus = false;
    bool rise = false;
};

class GameHarness : public Harness {
public:
    GameHarness();
    ~GameHarness();

    // Loads the game scene, places the level and opens the first hero turn.
    void Start(const GameSetup& setup);
    // The scene and the level without the first hero turn (for tests that drive the turn).
    void Build(const GameSetup& setup);
    void BeginFirstTurn();
    // Loads the game scene with this run save (none: a new run at level 1) and lets the level
    // builder make the level and open the first hero turn, as a player's game does.
    void StartLevel(const std::optional<game::PlayerSave>& save, uint64_t seed = 1);
    // A run save for a fresh level of the endless run.
    static game::PlayerSave FreshRun(int level);
    // A resumed level (turns played) with the power rune two cells above the hero, a monster far
    // off, this offer on the rune and these skills held.
    static game::PlayerSave RuneLevel(int hearts, int totalHearts, const std::vector<game::SkillType>& offer = {},
                                      const std::vector<game::SkillType>& held = {});
    // Steps onto that rune and waits until its screen takes presses.
    bool StepOnTheRune();
    // The named object is in the scene and active in it.
    static bool Showing(const std::string& name);
    // One entry of a run save's board list.
    static game::HexInfo Record(game::HexInfoType type, int hex, game::EnemyType enemy = game::EnemyType::Minotaur);

    game::GameManager* Gm() const;
    // The interface parts that show the turn and the level's end.
    game::TurnHud* Hud() const;
    game::OutcomePresenter* Outcome() const;
    game::Player* Hero() const;
    game::MapManager* Map() const;
    game::Hex* Cell(int id) const;
    // The id of the playable cell at (column, halfRow); fails the test when there is none.
    static int CellAt(int column, int halfRow);
    static std::pair<int, int> ColumnRowOf(int id);
    game::BaseEnemy* MonsterOn(int cellId) const;
    std::vector<game::BaseEnemy*> LivingMonsters() const;
    game::BaseEnemy* AddMonster(game::EnemyType type, int cellId);
    game::BaseEnemy* AddMonster(const engine::Prefab& prefab, int cellId);
    void MakeLava(int cellId);

    void TapCell(int id);
    void PressCell(int id);
    bool RunUntilState(game::GameState state, int maxFrames = 600);
    // Runs until the turn passes through the state (it may have moved on already).
    bool RunUntilEntered(game::GameState state, int maxFrames = 600);
    bool Entered(game::GameState state) const;
    // Taps the cell and runs until the next hero turn (or the run leaves the cycle).
    bool PlayTurn(int cellId, int maxFrames = 900);
    // Clicks the named interface button (it must be showing) at its centre on the screen.
    void ClickButton(const std::string& name);
    std::string DescribeState() const;

    // Every state entered since the level began, with the frame it was entered in.
    const std::vector<std::pair<game::GameState, int64_t>>& States() const { return _states; }

private:
    void Follow();
    uint64_t _followedSession = UINT64_MAX;
    std::filesystem::path _dataFolder;
    std::vector<std::pair<game::GameState, int64_t>> _states;
    uint64_t _stateToken = 0;
};

} // namespace valkyn::test
