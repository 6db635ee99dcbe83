/*
 * Runs the scene's level setup in two phases: Awake collects the playable cells and builds lookups
 * by cell id, then Start builds the level and handles a failure. BuildLevel decorates the blank
 * board, places lava and units either from the saved board or from the level tables, copies the
 * run's values onto the hero, and then hands over to the first turn. Order matters throughout,
 * because random placement reads the occupancy and walkability left by earlier steps, and the
 * run's values need a hero to be written to. Problems in the placement code are mostly thrown as
 * exceptions, which Start turns into a scene reload. The cell list and the failure counter are
 * static, so they are shared beyond a single instance.
 */
#include "game/board/MapManager.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/SpriteRenderer.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/board/Hex.h"
#include "game/board/LevelTables.h"
#include "game/enemies/BaseEnemy.h"
#include "game/enemies/Minotaur.h"
#include "game/enemies/Ork.h"
#include "game/misc/Helpers.h"
#include "game/misc/KnuthRandom.h"
#include "game/misc/PoolTags.h"
#include "game/models/SaveSystem.h"
#include "game/progression/AchievementHelper.h"
#include "game/progression/QuestHelper.h"
#include "game/progression/Skills.h"
#include "game/turn/GameManager.h"
#include "game/units/Bomb.h"
#include "game/units/ClassAbilities.h"
#include "game/units/Health.h"
#include "game/units/Leap.h"
#include "game/units/Mana.h"
#include "game/units/ObjectPooler.h"
#include "game/units/Player.h"
#include "game/units/ShieldBash.h"
#include "game/units/Spear.h"
#include "game/units/Portal.h"
#include "game/units/PowerRune.h"
#include "game/units/Throw.h"
#include "game/units/Tome.h"

namespace game {

namespace {

constexpr const char* GAME_SCENE = "GameScene";
// The number of regions SelectEmptyHex tries before it gives up and returns null.
constexpr int HEX_GROUP_ATTEMPTS = 12;
constexpr int MINOTAUR_PATH_RETRIES = 3;
constexpr int VIABLE_START_RETRIES = 10;
constexpr float LAVA_HIGHLIGHT_DROP = 0.238f;
constexpr float GOAL_FADE_SECONDS = 0.3f;
constexpr float LOCKED_MAP_ALPHA = 0.3f;

bool Contains(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

} // namespace

// Scans the cell list and throws for an unknown id instead of returning null, so callers use the
// result unchecked. Border cells are not in the list, so their ids throw too.
Hex* MapManager::GetHex(int hexId) {
    for (Hex* h : Hexes)
        if (h->HexId == hexId) return h;
    throw std::out_of_range("no board cell with id " + std::to_string(hexId));
}

Player* MapManager::GetPlayer() const { return _player.Get(); }

engine::Transform* MapManager::UnitParent() const {
    engine::GameObject* holder = UnitHolder.Get();
    return holder ? &holder->transform() : nullptr;
}

// Prepares the tables and lookups only. Nothing is placed until Start, which relies on all of this
// being filled.
void MapManager::Awake() {
    Instance = this;
    Initialized = false;
    _hexGroups = LevelTables::HexGroups();
    _invalidHexes = LevelTables::InvalidHexes();
    _levelLayouts = LevelTables::LevelLayouts();
    _enemyLayouts = LevelTables::EnemyLayouts();
    _enemyLayoutsAbove22 = LevelTables::EnemyLayoutsAbove22();
    _enemyLayoutsAbove35 = LevelTables::EnemyLayoutsAbove35();

    // The list is static and may still hold cells of an earlier scene, so it is emptied before
    // this scene's cells go in.
    Hexes.clear();
    int maxId = 0;
    if (HexHolder)
        for (Hex* h : HexHolder->GetComponentsInChildren<Hex>(true))
            if (!h->BorderHex) {
                Hexes.push_back(h);
                maxId = std::max(maxId, h->HexId);
            }
    // Random picks index into lists built in this order, so sorting by id makes a given draw
    // independent of how the cells are arranged in the scene.
    std::stable_sort(Hexes.begin(), Hexes.end(), [](const Hex* a, const Hex* b) { return a->HexId < b->HexId; });
    // Indexed directly by cell id, hence the extra slot: a highest id of 75 needs 76 entries. A
    // value of -1 marks a cell that belongs to no region.
    _groupOfHex.assign(static_cast<size_t>(maxId) + 1, -1);
    _invalidHex.assign(static_cast<size_t>(maxId) + 1, false);
    // Table ids beyond the scene's highest cell are skipped. An id listed in two regions ends up
    // in the later one.
    for (size_t g = 0; g < _hexGroups.size(); ++g)
        for (int id : _hexGroups[g])
            if (id >= 0 && id <= maxId) _groupOfHex[static_cast<size_t>(id)] = static_cast<int>(g);
    for (int id : _invalidHexes)
        if (id >= 0 && id <= maxId) _invalidHex[static_cast<size_t>(id)] = true;

    // Starts the rotation at a random region, so placement does not begin in the same part of the
    // board each time.
    _currentHexGroupIndex = Helpers::Random().Range(0, static_cast<int>(_hexGroups.size()));
}

void MapManager::OnDestroy() {
    // A newer manager may already have registered itself and filled the shared list. In that case
    // this one must leave both alone.
    if (Instance.Get() != this) return;
    Instance = nullptr;
    // The cells go with the scene.
    Hexes.clear();
}

// The failure counter goes back to zero after a build that does not throw, so it measures failures
// in a row and not the total.
void MapManager::Start() {
    try {
        BuildLevel();
        _failedBuilds = 0;
    } catch (const std::exception& e) {
        RecoverFromFailedBuild(e.what());
    }
}

// A level that cannot be built must not leave the scene without a turn: the run it came from is
// set aside as damaged and the scene starts again without it, at a new run.
void MapManager::RecoverFromFailedBuild(const std::string& error) {
    engine::Log::Error(std::string(BUILD_FAILED) + error);
    // Clearing the current save is what makes the next load begin a new run. This branch does not
    // touch the failure counter, which is for builds that had no save to blame.
    if (SaveSystem::CurrentPlayerSave) {
        SaveSystem::SetAsideRun(*SaveSystem::CurrentPlayerSave, "the level could not be built: " + error);
        SaveSystem::CurrentPlayerSave.reset();
    } else if (++_failedBuilds.Get() > MAX_FRESH_BUILD_RETRIES) {
        // A new run that fails again and again is a fault of the build, not of a file.
        engine::Log::Error("A new run's first level failed to build " + std::to_string(_failedBuilds) +
                           " times; giving up");
        // With a limit of 3, the first three failures in a row reload the scene and the fourth
        // stops here, which prevents an endless reload loop.
        return;
    }
    engine::SceneManager::Load(GAME_SCENE);
    engine::Destroy(this);
}

// Builds the whole level in one pass. Later steps depend on earlier ones: the units exist before
// the run's values are copied, the monsters are counted before the kill requirement is worked out,
// and the first turn opens after both.
void MapManager::BuildLevel() {
    if (!GameManager) GameManager = game::GameManager::Instance.Get();
    PlayerSave = SaveSystem::CurrentPlayerSave;

    Level = PlayerSave ? PlayerSave->Level : 1;

    // Ground variety first: it picks free cells, so it runs on the blank board.
    const size_t alternatives = AlternativeHexSprites.size();
    // The bounds are clamped to the number of sprites, so a short list is fine. With one sprite
    // this list gets it and the next one is empty, which ApplyNoise ignores.
    const std::vector<std::shared_ptr<engine::Sprite>> firstTwo(AlternativeHexSprites.begin(),
                                                                 AlternativeHexSprites.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(2, alternatives)));
    const std::vector<std::shared_ptr<engine::Sprite>> nextFour(
        AlternativeHexSprites.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(2, alternatives)),
        AlternativeHexSprites.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(6, alternatives)));
    // The upper bound is exclusive, so this paints one to four patches from the first two sprites.
    // The next call adds a single patch from the other four.
    ApplyNoise(firstTwo, Helpers::Random().Range(1, 5));
    ApplyNoise(nextFour, 1);
    AddDistanceHexes();

    _isTutorial = Level < 0;
    _isQuest = QuestHelper::IsQuest();
    if (_isQuest) {
        Quest = PlayerSave->Quest;
        QuestHelper::ComingFromQuestId = Quest.Id;
    } else if (!_isTutorial) {
        // A tutorial level leaves the remembered quest id as it was. Only an ordinary level clears
        // it.
        QuestHelper::ComingFromQuestId = 0;
    }

    // Must be set before GenerateLevel, which reads this index to choose the monsters from level
    // 23 on and then advances it.
    Above23Index = PlayerSave ? PlayerSave->Above23Index : 0;
    // A save with a board resumes that board. A save without one carries the run into a level that
    // still has to be generated.
    if (PlayerSave && PlayerSave->HexInfos) {
        LoadLevel(*PlayerSave->HexInfos);
        if (GameManager && PlayerSave->SelectedSkillsForLevel)
            GameManager->SelectedSkillsForLevel = *PlayerSave->SelectedSkillsForLevel;
    } else {
        GenerateLevel();
    }
    // Everything below uses the hero without checking for null. GenerateLevel either places one or
    // throws, so this catches a saved board without a hero cell.
    if (!_player) throw std::runtime_error("the level has no hero: the saved board lists no Player cell");

    if (PlayerSave) CopyRunSave(*PlayerSave);
    // A new run takes its class's bonus before anything reads the hero's skills (the level's
    // offer must not hold a skill the class gives).
    if (!_isTutorial && GameManager && _player->ClassAbilities && !_player->ClassAbilities->AppliedClassAbilities) {
        // The bonus is applied with a local copy of the save, or with a default record when the
        // run is new.
        game::PlayerSave record = PlayerSave ? *PlayerSave : game::PlayerSave{};
        GameManager->ApplyClassAbilities(record);
    }

    // Inactive monsters are counted too, dead ones are not. The total has to be stored before
    // HandleRequiredKills runs, because RequiredKills uses it as a cap.
    int monsters = 0;
    if (UnitHolder)
        for (BaseEnemy* e : UnitHolder->GetComponentsInChildren<BaseEnemy>(true))
            if (!e->Dead) monsters += 1;
    if (GameManager) GameManager->Counters.TotalMonstersThisLevel = monsters;

    // A saved board on which no turn was played also counts as fresh, so it gets full mana and a
    // new skill offer like a newly generated one.
    const bool fresh = !PlayerSave || PlayerSave->TurnsThisGame == 0;
    if (fresh) {
        KillsThisGame = 0;
        if (GameManager) {
            // Three turns per monster, less the level number, with two more on levels 1 and 2.
            // Four monsters on level 5 give 12 - 5 = 7 turns, and two monsters on level 1 give 6 -
            // 1 + 2 = 7.
            GameManager->Counters.TurnsRequiredForBonus = 3 * monsters - Level + (Level <= 2 ? 2 : 0);
            // A fresh level draws its offer now, from the skills the hero holds at its start;
            // a resumed level with turns played keeps the offer its save restored. Quests give
            // their skills by their own rules.
            if (!_isQuest) {
                // The beam takes the spear's place for the run: the throw's upgrades (and the
                // ways of getting the spear back) would do nothing, so they are not offered.
                // The achievements' reward skills wait until their achievement is begun.
                std::vector<SkillType> withheld = AchievementHelper::WithheldSkills();
                if (_player->HasSkill(SkillType::Judgment))
                    withheld.insert(withheld.end(), QuestHelper::ExcludeForJudgment.begin(), QuestHelper::ExcludeForJudgment.end());
                // A save may already have filled this list further up, so it is emptied first;
                // otherwise the new offer would be added to the old one.
                GameManager->SelectedSkillsForLevel.clear();
                for (const Skill& skill :
                     SkillHelper::GetSkillsForLevel(Level, SkillCatalog::All(), withheld, _player->AccruedSkills))
                    GameManager->SelectedSkillsForLevel.push_back(SaveSkill{skill.SkillType});
            }
        }
        // Comes after CopyRunSave, so the refill goes up to the maximum restored from the save and
        // replaces the saved current mana.
        if (_player->Mana) _player->Mana->CurrentMana = _player->Mana->TotalMana;
        if (_player->Health) _player->Health->BeenHitThisGame = false;
        Mana::ManaChangedEvent.Invoke();
        if (!_isTutorial && _player->ClassAbilities) _player->ClassAbilities->HealerHealAtLevelStart(Level);
    }

    LevelReadyEvent.Invoke();
    // With no monsters on the board there is nothing to take turns against, so the hero may walk
    // freely. Tutorials keep their own mode.
    if (monsters == 0 && !_isTutorial) _player->Mode = PlayerMode::FreeWalk;
    // The first call decides whether the exit starts locked. It needs the monster total and the
    // kill count, both settled by now.
    HandleRequiredKills(false);
    _player->GatherEnemyAttackHexes();
    if (GameManager) GameManager->UpdateState(GameState::PlayerTurn);
    if (GameManager && !_isTutorial) GameManager->SavePlayer(false);
    // Set last, so it stays unset when any step above throws.
    Initialized = true;
}

// Writes the saved run onto the hero and the scene's counters. Each change event fires after its
// values are written, so listeners read the restored numbers. Components the hero lacks are
// skipped.
void MapManager::CopyRunSave(const game::PlayerSave& save) {
    if (GameManager) GameManager->Counters.ReadFrom(save);
    if (Health* health = _player->Health) {
        health->TotalHealth = save.MaxHealth;
        health->CurrentHealth = save.CurrentHealth;
        health->BeenHit = save.BeenHit;
        health->BeenHitThisGame = save.BeenHitThisGame;
    }
    Health::HeartsChangedEvent.Invoke();
    if (Mana* mana = _player->Mana) {
        mana->TotalMana = save.MaxMana;
        mana->CurrentMana = save.CurrentMana;
    }
    Mana::ManaChangedEvent.Invoke();
    // Must come before the shield bash below, whose cooldown length is calculated from these
    // skills. A save without a skill list gives an empty one.
    _player->AccruedSkills = save.Skills ? *save.Skills : std::vector<SkillType>{};
    if (ShieldBash* bash = _player->ShieldBash; bash && save.BashOnCooldown) {
        // The skills just restored set the cooldown's length; the resumed turn start ticks the
        // cooldown again, so step it back by one here.
        bash->CoolDown = bash->CalculateCooldownTime();
        // With a cooldown of 4 and 2 turns remaining this passes 4 - 2 - 1 = 1, and the tick at
        // the turn start brings it to the 2 turns already spent. When the full length remains, the
        // value passed is -1, which that tick brings to 0.
        bash->ToggleBashCooldown(true, bash->CoolDown - save.CooldownRemaining - 1);
    }
    // Resumed in the turn a swift leap bought: the turn start makes it that turn again.
    if (_player->Leap && save.HexInfos && SaveSystem::CurrentRunSide.SwiftLeapExtraTurn)
        _player->Leap->SwiftLeapActivated = true;
    _player->HoldingTome = save.HoldingTome;
    KillsThisGame = save.KillsThisGame;
    if (_player->ClassAbilities) _player->ClassAbilities->ReadFrom(save);
    if (_player->HoldingTome) {
        // Once per level: a board restored from the save was healed when it was first built.
        if (!save.HexInfos && _player->Health) _player->Health->Heal(1);
        Player::HoldingTomeEvent.Invoke();
    }
}

// Walks the board's cells, not the saved entries, so an entry for an id the board lacks is
// ignored. If a cell has several entries, the first one wins.
void MapManager::LoadLevel(const std::vector<HexInfo>& hexInfos) {
    Hex* spearHex = nullptr;
    for (Hex* hex : Hexes) {
        // The goal cell keeps the state the scene gave it, here and in GenerateLevel.
        if (hex->HexId == GOAL_HEX_ID) continue;
        auto it = std::find_if(hexInfos.begin(), hexInfos.end(), [hex](const HexInfo& i) { return i.HexId == hex->HexId; });
        // A cell without an entry is plain grass, so a saved board needs to list only the cells
        // that hold something.
        if (it == hexInfos.end()) {
            InstantiateHex(hex->HexId, false);
            continue;
        }
        switch (it->HexInfoType) {
        case HexInfoType::Lava: InstantiateHex(hex->HexId, true); break;
        case HexInfoType::Enemy: InstantiateEnemy(it->EnemyType, *it); break;
        case HexInfoType::Rune: InstantiateRune(hex->HexId); break;
        case HexInfoType::Player: InstantiatePlayer(hex->HexId); break;
        case HexInfoType::Bomb: InstantiateBomb(hex->HexId); break;
        case HexInfoType::Tome: InstantiateTome(hex->HexId); break;
        case HexInfoType::Portal: InstantiatePortal(hex->HexId); break;
        // Nothing to place here: the spear is restored through the HasSpear flag below, which also
        // covers a spear sharing its cell with something else.
        case HexInfoType::Spear: break;
        }
        // Only one spear is laid. If several entries carry the flag, the cell with the highest id
        // wins.
        if (it->HasSpear) spearHex = hex;
    }
    // The hero must exist before the spear leaves his hand.
    if (spearHex) InstantiateSpear(spearHex->HexId);
}

// Lays the lava first, then the hero, then the monsters, then the level's objects. Monsters draw
// from cells that are still free, and a Minotaur is tested for a path to the hero, so neither can
// come earlier.
void MapManager::GenerateLevel() {
    const std::vector<int> lava = GetLevelLayout(Level);
    for (Hex* hex : Hexes) {
        if (hex->HexId == GOAL_HEX_ID) continue;
        InstantiateHex(hex->HexId, Contains(lava, hex->HexId));
    }
    if (_isQuest) {
        InstantiatePlayer(START_HEX_ID);
        // Stages count from 1 while the lists count from 0, so stage 1 reads element 0. The range
        // check rejects stage 0 and stages past the end.
        const int stage = Quest.CurrentStage;
        if (!Quest.Enemies || stage < 1 || stage > static_cast<int>(Quest.Enemies->size()))
            throw std::runtime_error("the quest in the run save has no monsters for stage " + std::to_string(stage));
        for (const EnemyLocation& e : (*Quest.Enemies)[static_cast<size_t>(stage - 1)]) {
            const auto type = static_cast<EnemyType>(e.EnemyType);
            if (!IsDefined(type)) throw std::runtime_error("the quest names an unknown monster kind " + std::to_string(e.EnemyType));
            // A Minotaur placed before may have moved onto this cell (it had no grass path to
            // the hero): this monster takes a free cell, as that one did.
            int hexId = e.HexId;
            if (const Hex* listed = GetHex(hexId); listed && listed->Occupant()) {
                const Hex* free = SelectEmptyHex(0);
                if (!free) throw std::runtime_error("no free cell left for a monster of quest stage " + std::to_string(stage));
                hexId = free->HexId;
            }
            InstantiateEnemy(type, hexId, true);
        }
        // A quest level ends here, without a rune, portal or tome.
        return;
    }
    InstantiatePlayer(START_HEX_ID);
    // Cells are drawn one monster at a time, so each draw takes account of those already standing
    // on the board.
    for (EnemyType type : GetEnemyLayout(Level)) {
        Hex* hex = SelectEmptyHex(0);
        if (!hex) throw std::runtime_error("no free cell left for a monster of level " + std::to_string(Level));
        InstantiateEnemy(type, hex->HexId, true);
    }
    auto farHex = [this](const char* what) {
        Hex* hex = SelectEmptyHex(FAR_SIDE_ID);
        if (!hex) throw std::runtime_error(std::string("no free cell beyond 40 for the ") + what);
        return hex->HexId;
    };
    // Levels up to 14 get a rune, and later ones a portal. Level 15 gets a tome as well as its
    // portal.
    if (Level <= 14) {
        InstantiateRune(farHex("power rune"));
        return;
    }
    InstantiatePortal(farHex("portal"));
    if (Level == 15) {
        InstantiateTome(farHex("tome"));
        TomeLaidEvent.Invoke();
    }
}

// Throws for a tutorial level, for a quest stage without a layout, and through at() for a level
// whose band is not in the table. Start catches all three.
std::vector<int> MapManager::GetLevelLayout(int level) {
    if (level < 0) throw std::runtime_error("tutorial levels bring their own boards, which this build does not have");
    if (QuestHelper::IsQuest(level)) {
        const int stage = Quest.CurrentStage;
        if (!Quest.Layouts || stage < 1 || stage > static_cast<int>(Quest.Layouts->size()))
            throw std::runtime_error("the quest in the run save has no lava layout for stage " + std::to_string(stage));
        return (*Quest.Layouts)[static_cast<size_t>(stage - 1)];
    }
    const auto& layouts = _levelLayouts.at(LevelTables::RangeOf(level));
    return layouts[static_cast<size_t>(Helpers::Random().Range(0, static_cast<int>(layouts.size())))];
}

std::vector<EnemyType> MapManager::GetEnemyLayout(int level) {
    if (level >= 23) return _getAbove23Layout(level);
    auto it = _enemyLayouts.find(level);
    // Level 0, the debug board, holds no monsters.
    return it == _enemyLayouts.end() ? std::vector<EnemyType>{} : it->second;
}

// Takes the next monster list in the rotation and, from level 27 on, adds extra monsters to a copy
// of it, so the table itself stays unchanged.
std::vector<EnemyType> MapManager::_getAbove23Layout(int level) {
    // Returns to the first list after the last one, and also repairs a negative index read from a
    // save.
    if (Above23Index >= static_cast<int>(_enemyLayoutsAbove22.size()) || Above23Index < 0) Above23Index = 0;
    std::vector<EnemyType> list = level < 35 ? _enemyLayoutsAbove22[static_cast<size_t>(Above23Index)]
                                             : _enemyLayoutsAbove35[static_cast<size_t>(Above23Index)];
    if (level >= 27) {
        const int over = level - 21;
        // Integer division adds one monster for every five levels, up to five: level 27 gives 6 /
        // 5 = 1, level 35 gives 14 / 5 = 2, and level 46 gives 25 / 5 = 5. From level 51 on the
        // fixed 5 applies.
        const int extra = over < 30 ? over / 5 : 5;
        // A fixed seed: every run meets the same extra monsters.
        KnuthRandom rand(EXTRA_MONSTER_SEED);
        // The sequence restarts for each level, so a higher level repeats the extras of a lower
        // one and adds to them. The first of level 35's two is the one level 27 gets.
        for (int i = 0; i < extra; ++i) list.push_back(static_cast<EnemyType>(rand.Next(0, 4)));
    }
    Above23Index += 1;
    return list;
}

void MapManager::AdvanceHexGroup() {
    _currentHexGroupIndex += 1;
    if (_currentHexGroupIndex >= static_cast<int>(_hexGroups.size())) _currentHexGroupIndex = 0;
}

// Picks a random cell that is walkable, unoccupied and not barred from random placement. With 0 it
// works through the board's regions in turn; with any other value it ignores regions and picks
// among the higher ids. It returns null when it finds nothing, so callers must check.
Hex* MapManager::SelectEmptyHex(int higherIdThan) {
    std::vector<Hex*> candidates;
    candidates.reserve(Hexes.size());
    for (Hex* h : Hexes) {
        const auto id = static_cast<size_t>(h->HexId);
        if (h->Walkable && !h->Occupant() && !(id < _invalidHex.size() && _invalidHex[id])) candidates.push_back(h);
    }
    // The limit itself is excluded: with 40, cell 41 qualifies and cell 40 does not. This path
    // leaves the region rotation where it was.
    if (higherIdThan != 0) {
        std::erase_if(candidates, [higherIdThan](const Hex* h) { return h->HexId <= higherIdThan; });
        if (candidates.empty()) return nullptr;
        return candidates[static_cast<size_t>(Helpers::Random().Range(0, static_cast<int>(candidates.size())))];
    }
    Hex* picked = nullptr;
    std::vector<Hex*> inGroup;
    // Moves on from regions with no free cell. If region 3 is full and region 4 is not, the pick
    // comes from 4 and the next call starts at 5. Cells that belong to no region never match here,
    // so null does not prove the board is full.
    for (int attempt = 1; attempt <= HEX_GROUP_ATTEMPTS; ++attempt) {
        inGroup.clear();
        for (Hex* h : candidates) {
            const auto id = static_cast<size_t>(h->HexId);
            if (id < _groupOfHex.size() && _groupOfHex[id] == _currentHexGroupIndex) inGroup.push_back(h);
        }
        if (!inGroup.empty()) {
            picked = inGroup[static_cast<size_t>(Helpers::Random().Range(0, static_cast<int>(inGroup.size())))];
            // Logged even though a cell was found, because this was the last attempt allowed.
            if (attempt == HEX_GROUP_ATTEMPTS) engine::Log::Warning(HIT_COUNT_PROTECTION);
            break;
        }
        AdvanceHexGroup();
        if (attempt == HEX_GROUP_ATTEMPTS) engine::Log::Warning(HIT_COUNT_PROTECTION);
    }
    // Moving on after a successful pick is what spreads successive monsters over different
    // regions.
    AdvanceHexGroup();
    return picked;
}

// Below level 20 no kills are needed. Level 26 asks for 8, but with only 5 monsters the result is
// min(8, 5) = 5, so the exit can still be opened. Without a game manager the monster count is
// taken as 0, and so is the result.
int MapManager::RequiredKills() const {
    int required = 0;
    if (Level >= 36) required = 12;
    else if (Level >= 26) required = 8;
    else if (Level >= 20) required = 5;
    const int monsters = GameManager ? GameManager->Counters.TotalMonstersThisLevel : 0;
    return std::min(required, monsters);
}

// The first call decides whether the goal starts locked and either dims the map or hides the kill
// counter. Later calls refresh the counter, for example to 3/5, and unlock the goal once enough
// kills are made.
void MapManager::HandleRequiredKills(bool forceUnlock) {
    if (forceUnlock && GoalLocked) UnlockGoal(false);
    const int required = RequiredKills();
    if (!_requiredKillsInitialized) {
        _requiredKillsInitialized = true;
        if (KillsThisGame < required) {
            GoalLocked = true;
            if (MapRenderer) MapRenderer->color.a = LOCKED_MAP_ALPHA;
        } else if (RequiredKillsObject) {
            RequiredKillsObject->gameObject()->SetActive(false);
        }
    }
    // Once the goal is open, further kills stop here, so the fades and the effect do not run
    // again.
    if (!GoalLocked) return;
    if (RequiredKillsText) RequiredKillsText->text = std::to_string(KillsThisGame) + "/" + std::to_string(required);
    if (KillsThisGame >= required) UnlockGoal(true);
}

// Fades the map back to full opacity and the kill counter out. Reaching the required kills also
// plays an effect at the counter, while a forced unlock stays quiet.
void MapManager::UnlockGoal(bool celebrate) {
    GoalLocked = false;
    if (engine::SpriteRenderer* map = MapRenderer.Get()) engine::Tweens::DOFade(*map, 1.0f, GOAL_FADE_SECONDS);
    if (engine::CanvasGroup* kills = RequiredKillsObject.Get()) engine::Tweens::DOFade(*kills, 0.0f, GOAL_FADE_SECONDS);
    if (!celebrate || !RequiredKillsText) return;
    ObjectPooler* pool = ObjectPooler::SharedInstance.Get();
    auto* rect = RequiredKillsText->gameObject()->GetComponent<engine::RectTransform>();
    // The effect is optional: without a pool or a free object the goal still opens, just without
    // it.
    if (engine::GameObject* effect = pool ? pool->GetPooledObject(PoolTags::TOME_ACTIVATOR_EFFECT) : nullptr) {
        effect->transform().SetPosition(rect ? Helpers::GetWorldPositionOfCanvasElement(*rect) : engine::Vec2{});
        effect->SetActive(true);
    }
}

// Paints each patch by a random walk from cell to neighbour, using one sprite for the whole patch.
// Only the picture changes, so the cells stay free for placement, and lava laid later replaces it.
void MapManager::ApplyNoise(const std::vector<std::shared_ptr<engine::Sprite>>& sprites, int iterationCount) {
    if (sprites.empty()) return;
    for (int i = 0; i < iterationCount; ++i) {
        const auto& sprite = sprites[static_cast<size_t>(Helpers::Random().Range(0, static_cast<int>(sprites.size())))];
        // This draw also moves the region rotation on, so successive patches tend to start in
        // different parts of the board.
        Hex* hex = SelectEmptyHex(0);
        if (!hex) continue;
        if (hex->HexRenderer) hex->HexRenderer->sprite = sprite;
        // One to six steps. The walk may return to a cell it has painted, so a patch covers
        // between one and seven cells.
        const int steps = Helpers::Random().Range(1, 7);
        for (int s = 0; s < steps && !hex->Neighbors.empty(); ++s) {
            hex = hex->Neighbors[static_cast<size_t>(Helpers::Random().Range(0, static_cast<int>(hex->Neighbors.size())))];
            if (hex->HexRenderer) hex->HexRenderer->sprite = sprite;
        }
    }
}

// Puts five to nine pictures at random background points. Both lists are shuffled and then paired
// by position, so no entry is used twice.
void MapManager::AddDistanceHexes() {
    const int count = Helpers::Random().Range(5, 10);
    auto shuffled = [](auto list) {
        std::vector<std::pair<int, size_t>> keys;
        // Each entry gets a random key and the keys are sorted, which shuffles the list. Entries
        // with equal keys keep their original order.
        for (size_t i = 0; i < list.size(); ++i) keys.emplace_back(Helpers::Random().Range(0, 1 << 30), i);
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        decltype(list) out;
        for (auto& [key, i] : keys) out.push_back(list[i]);
        return out;
    };
    const auto points = shuffled(DistanceHexPoints);
    const auto pictures = shuffled(DistantHexGroups);
    // Stops at the shortest of the count and the two lists. A point missing from the scene still
    // uses up its turn and its picture.
    for (size_t i = 0; i < static_cast<size_t>(count) && i < points.size() && i < pictures.size(); ++i)
        if (points[i]) points[i]->sprite = pictures[i];
}

// Clears the cell's occupant, so it must run before a unit is placed there. Grass returns early
// and keeps the sprite it has, including one painted by ApplyNoise.
void MapManager::InstantiateHex(int hexId, bool isLava) {
    Hex* hex = GetHex(hexId);
    hex->OccupiedUnit = nullptr;
    hex->Walkable = !isLava;
    hex->HexType = isLava ? HexType::Lava : HexType::Grass;
    if (!isLava) return;
    if (hex->HexRenderer) hex->HexRenderer->sprite = hex->LavaSprite;
    if (hex->Boiling) hex->Boiling->SetActive(true);
    if (hex->HighlightRenderer) {
        engine::Transform& t = hex->HighlightRenderer->transform();
        // The shift is relative to the current position, so laying lava twice on the same cell
        // would lower its highlight twice.
        t.SetLocalPosition(t.localPosition() + engine::Vec2{0.0f, -LAVA_HIGHLIGHT_DROP});
    }
}

// Sets the hero reference that the rest of the build depends on; BuildLevel stops with an error if
// it is still empty after placement.
Player* MapManager::InstantiatePlayer(int hexId) {
    if (!PlayerTemplate) throw std::runtime_error("the scene has no hero template");
    Hex* hex = GetHex(hexId);
    engine::GameObject* obj = engine::Instantiate(PlayerTemplate, hex->Pos(), UnitParent());
    auto* player = obj->GetComponent<Player>();
    if (!player) throw std::runtime_error("the hero template has no Player");
    _player = player;
    player->SetNewPosition(hex);
    return player;
}

// The shared first half of both InstantiateEnemy versions. The kind may come from a save, so it is
// checked before it is used as an index into the templates.
BaseEnemy* MapManager::CloneEnemy(EnemyType type, Hex* hex) {
    const auto index = static_cast<size_t>(type);
    if (!IsDefined(type) || index >= EnemyList.size() || !EnemyList[index])
        throw std::runtime_error("the scene has no template for monster kind " + std::to_string(static_cast<int>(type)));
    engine::GameObject* obj = engine::Instantiate(EnemyList[index], hex->Pos(), UnitParent());
    auto* enemy = obj->GetComponent<BaseEnemy>();
    if (!enemy) throw std::runtime_error("a monster template has no monster on it");
    enemy->SetNewPosition(hex);
    return enemy;
}

// Restores a saved monster on exactly its saved cell. It skips the path and starting cell tests of
// the other version, which could move it.
BaseEnemy* MapManager::InstantiateEnemy(EnemyType type, const HexInfo& info) {
    BaseEnemy* enemy = CloneEnemy(type, GetHex(info.HexId));
    enemy->Hostile = true;
    if (info.Stunned) enemy->Stun(true);
    // Only an Ork carries bomb state. The bomb in its hand is shown or hidden to match the
    // restored flag.
    if (auto* ork = dynamic_cast<Ork*>(enemy)) {
        ork->HoldingBomb = info.HoldingBomb;
        ork->TurnsSinceThrow = info.TurnsSinceThrown;
        if (ork->HandBomb) ork->HandBomb->SetEnabled(ork->HoldingBomb);
    }
    enemy->SetSortingLayer();
    return enemy;
}

// Places a monster on a fresh level and may move it off the given cell, so callers must not assume
// it stands there afterwards. It counts as hostile during the tests, and the caller's value is set
// at the end.
BaseEnemy* MapManager::InstantiateEnemy(EnemyType type, int hexId, bool hostile) {
    BaseEnemy* enemy = CloneEnemy(type, GetHex(hexId));
    enemy->Hostile = true;
    auto moveToFreeCell = [this, enemy] {
        Hex* next = SelectEmptyHex(0);
        if (!next) throw std::runtime_error("no free cell to move the monster to");
        enemy->SetNewPosition(next);
    };
    if (type != EnemyType::Ork) {
        if (type == EnemyType::Minotaur && !_isTutorial) {
            // The cast relies on the template at the Minotaur's index really holding a Minotaur,
            // as CloneEnemy only checks for a BaseEnemy.
            auto* minotaur = static_cast<Minotaur*>(enemy);
            // Moves the Minotaur at most three times in search of a grass path to the hero. The
            // cell from the third move is kept without another test.
            for (int i = 0; i < MINOTAUR_PATH_RETRIES && !minotaur->GrassPathToPlayer(); ++i) {
                Hex* next = SelectEmptyHex(0);
                // Without a free cell it keeps the one it has.
                if (!next) break;
                enemy->SetNewPosition(next);
            }
        }
        // Quest monsters have listed cells, so they are not moved for a better start.
        if (!_isQuest) {
            try {
                // Allows at most ten moves and accepts the last cell untested. Running out of free
                // cells throws, and the handler below asks for a new scene.
                for (int moves = 0; moves < VIABLE_START_RETRIES && !IsViableEnemyStartingHex(enemy); ++moves) moveToFreeCell();
            } catch (const std::exception& e) {
                engine::Log::Error(std::string(SPAWN_FAILED) + e.what());
                PlacementFailed = true;
                engine::SceneManager::Load(GAME_SCENE);
                engine::Destroy(this);
            }
        }
    }
    // The clone was created at its first cell's position, so it is moved to wherever the tests
    // above left it.
    enemy->transform().SetPosition(enemy->CurrentHex->Pos());
    enemy->SetSortingLayer();
    enemy->Hostile = hostile;
    return enemy;
}

// Orks, and all monsters below level 14, may start anywhere. For the rest the hittable cells are
// gathered again on each call, because the monster may have moved since the last one.
bool MapManager::IsViableEnemyStartingHex(BaseEnemy* enemy) {
    if (enemy->EnemyType == EnemyType::Ork || Level < 14) return true;
    enemy->GatherAttackHexes();
    return std::none_of(enemy->HittableHexes.begin(), enemy->HittableHexes.end(), [](const Hex* h) { return h->HexId == 1; });
}

PowerRune* MapManager::InstantiateRune(int hexId) {
    if (!PowerRuneTemplate) throw std::runtime_error("the scene has no power rune template");
    Hex* hex = GetHex(hexId);
    auto* rune = engine::Instantiate(PowerRuneTemplate, hex->Pos(), UnitParent())->GetComponent<PowerRune>();
    if (!rune) throw std::runtime_error("the power rune template has no PowerRune");
    rune->SetNewPosition(hex);
    // Set after the rune has taken its cell, so the cell ends up walkable whatever SetNewPosition
    // did. The tome and the portal follow the same order.
    hex->Walkable = true;
    // Gives the game manager its reference to this level's rune; without a manager the rune is
    // still placed.
    if (GameManager) GameManager->LevelRune = rune;
    return rune;
}

Tome* MapManager::InstantiateTome(int hexId) {
    if (!TomeTemplate) throw std::runtime_error("the scene has no tome template");
    Hex* hex = GetHex(hexId);
    auto* tome = engine::Instantiate(TomeTemplate, hex->Pos(), UnitParent())->GetComponent<Tome>();
    if (!tome) throw std::runtime_error("the tome template has no Tome");
    tome->SetNewPosition(hex);
    hex->Walkable = true;
    if (GameManager) GameManager->LevelTome = tome;
    return tome;
}

Portal* MapManager::InstantiatePortal(int hexId) {
    if (!PortalTemplate) throw std::runtime_error("the scene has no portal template");
    Hex* hex = GetHex(hexId);
    auto* portal = engine::Instantiate(PortalTemplate, hex->Pos(), UnitParent())->GetComponent<Portal>();
    if (!portal) throw std::runtime_error("the portal template has no Portal");
    portal->SetNewPosition(hex);
    hex->Walkable = true;
    if (GameManager) GameManager->LevelPortal = portal;
    return portal;
}

// Used only when a saved board is restored. The bomb comes from the object pool and not from a
// template, and a missing pool, an empty one or an object without a Bomb all end in the same
// exception.
void MapManager::InstantiateBomb(int hexId) {
    Hex* hex = GetHex(hexId);
    ObjectPooler* pool = ObjectPooler::SharedInstance.Get();
    engine::GameObject* obj = pool ? pool->GetPooledObject(PoolTags::ORK_BOMB_TEMPLATE) : nullptr;
    Bomb* bomb = obj ? obj->GetComponent<Bomb>() : nullptr;
    if (!bomb) throw std::runtime_error("no bomb in the pool to restore the saved one");
    obj->transform().SetPosition(hex->Pos());
    obj->SetActive(true);
    bomb->SetNewPosition(hex);
}

void MapManager::InstantiateSpear(int hexId) {
    Hex* hex = GetHex(hexId);
    ObjectPooler* pool = ObjectPooler::SharedInstance.Get();
    engine::GameObject* obj = pool ? pool->GetPooledObject(PoolTags::DISPLAY_SPEAR_EFFECT) : nullptr;
    Spear* spear = obj ? obj->GetComponent<Spear>() : nullptr;
    if (!spear) throw std::runtime_error("no lying spear in the pool to restore the saved one");
    spear->LayOn(hex);
    // The hero must stop holding the spear that now lies on the board, in both his state and his
    // animation. A board without a hero passes through here, and BuildLevel then rejects it.
    if (_player && _player->Throw) _player->Throw->HoldingSpear = false;
    if (_player && _player->Animator) _player->Animator->SetBool("HoldingSpear", false);
}

} // namespace game
