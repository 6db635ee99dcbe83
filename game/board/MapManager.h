#pragma once
// Turns the scene's blank board into a level each time the game scene loads: restores the level
// the player left from the run save, or builds a fresh one from the level tables (lava, the hero
// on cell 5, the monsters spread over the board's regions, the rune or the portal and tome far
// off). It copies the run's counters into the scene, applies the kill requirement that locks the
// exit on later levels, and opens the first hero turn.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Prefab.h"
#include "game/board/LevelRange.h"
#include "game/models/Enums.h"
#include "game/models/HexInfo.h"
#include "game/models/PlayerSave.h"
#include "game/models/Quest.h"
#include "game/misc/Session.h"

namespace engine {
class CanvasGroup;
class GameObject;
class Sprite;
class SpriteRenderer;
class Text;
class Transform;
}

namespace game {

class BaseEnemy;
class GameManager;
class Hex;
class Player;
class Portal;
class PowerRune;
class Tome;

class MapManager : public engine::Component {
public:
    static constexpr const char* HIT_COUNT_PROTECTION = "Hit count protection...";
    static constexpr const char* SPAWN_FAILED = "Just tried to find a viable spawn for monster and it failed. Error: ";
    static constexpr const char* BUILD_FAILED = "The level could not be built. Error: ";
    // New runs built in a row that may fail before the scene stops trying.
    static constexpr int MAX_FRESH_BUILD_RETRIES = 3;
    static constexpr int GOAL_HEX_ID = 75;
    static constexpr int START_HEX_ID = 5;
    // Runes, portals and tomes stand beyond this id, far from the start.
    static constexpr int FAR_SIDE_ID = 40;
    static constexpr int EXTRA_MONSTER_SEED = 123;

    static inline SessionState<engine::Ref<MapManager>> Instance{"MapManager::Instance"};
    // Every playable cell in id order; filled when the component is created.
    static inline SessionState<std::vector<Hex*>> Hexes{"MapManager::Hexes"};
    static inline SessionValue<bool> Initialized{"MapManager::Initialized", false};
    // The level is built and about to open its first turn: the caption shows it.
    static inline SessionState<engine::Event<>> LevelReadyEvent{"MapManager::LevelReadyEvent"};
    // A fresh level 15 laid its tome: the interface says what it is for.
    static inline SessionState<engine::Event<>> TomeLaidEvent{"MapManager::TomeLaidEvent"};

    int Level = 1;
    int KillsThisGame = 0;
    bool GoalLocked = false;
    int Above23Index = 0;
    game::Quest Quest;
    std::optional<game::PlayerSave> PlayerSave;
    // Set when a monster could not be given a viable start and the scene was asked to reload.
    bool PlacementFailed = false;

    // Scene references.
    std::vector<engine::Prefab> EnemyList; // indexed by EnemyType
    engine::Prefab PlayerTemplate;
    engine::Prefab PowerRuneTemplate;
    engine::Prefab TomeTemplate;
    engine::Prefab PortalTemplate;
    engine::Ref<engine::GameObject> HexHolder;
    engine::Ref<engine::GameObject> UnitHolder;
    engine::Ref<game::GameManager> GameManager;
    engine::Ref<engine::SpriteRenderer> MapRenderer;
    engine::Ref<engine::CanvasGroup> RequiredKillsObject;
    engine::Ref<engine::Text> RequiredKillsText;
    std::vector<std::shared_ptr<engine::Sprite>> AlternativeHexSprites;
    std::vector<engine::Ref<engine::SpriteRenderer>> DistanceHexPoints;
    std::vector<std::shared_ptr<engine::Sprite>> DistantHexGroups;

    static Hex* GetHex(int hexId);
    // Where units are made: the unit holder, or the scene's root when there is none.
    engine::Transform* UnitParent() const;

    Hex* SelectEmptyHex(int higherIdThan);
    void HandleRequiredKills(bool forceUnlock);
    BaseEnemy* InstantiateEnemy(EnemyType type, int hexId, bool hostile);
    BaseEnemy* InstantiateEnemy(EnemyType type, const HexInfo& info);
    bool IsViableEnemyStartingHex(BaseEnemy* enemy);

    // The lava cells of a fresh level (a random layout of the level's band).
    std::vector<int> GetLevelLayout(int level);
    // The monsters of a fresh run level in placement order; from level 23 on this moves the
    // rotation on.
    std::vector<EnemyType> GetEnemyLayout(int level);
    // The kills that open the exit on this level, never more than its monsters.
    int RequiredKills() const;

    bool IsQuest() const { return _isQuest; }
    bool IsTutorial() const { return _isTutorial; }
    int CurrentHexGroupIndex() const { return _currentHexGroupIndex; }
    Player* GetPlayer() const;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void BuildLevel();
    void RecoverFromFailedBuild(const std::string& error);
    void LoadLevel(const std::vector<HexInfo>& hexInfos);
    void GenerateLevel();
    void CopyRunSave(const game::PlayerSave& save);
    void ApplyNoise(const std::vector<std::shared_ptr<engine::Sprite>>& sprites, int iterationCount);
    void AddDistanceHexes();
    std::vector<EnemyType> _getAbove23Layout(int level);
    void UnlockGoal(bool celebrate);
    void AdvanceHexGroup();

    void InstantiateHex(int hexId, bool isLava);
    Player* InstantiatePlayer(int hexId);
    PowerRune* InstantiateRune(int hexId);
    Tome* InstantiateTome(int hexId);
    Portal* InstantiatePortal(int hexId);
    void InstantiateBomb(int hexId);
    void InstantiateSpear(int hexId);
    BaseEnemy* CloneEnemy(EnemyType type, Hex* hex);

    std::vector<std::vector<int>> _hexGroups;
    std::vector<int> _invalidHexes;
    std::map<LevelRange, std::vector<std::vector<int>>> _levelLayouts;
    std::map<int, std::vector<EnemyType>> _enemyLayouts;
    std::vector<std::vector<EnemyType>> _enemyLayoutsAbove22;
    std::vector<std::vector<EnemyType>> _enemyLayoutsAbove35;
    // Per cell id: the region it belongs to and whether random placement may pick it.
    std::vector<int> _groupOfHex;
    std::vector<bool> _invalidHex;

    static inline SessionValue<int> _failedBuilds{"MapManager::_failedBuilds", 0};
    int _currentHexGroupIndex = 0;
    bool _requiredKillsInitialized = false;
    bool _isQuest = false;
    bool _isTutorial = false;
    engine::Ref<Player> _player;
};

} // namespace game
