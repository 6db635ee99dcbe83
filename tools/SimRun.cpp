#include "tools/SimRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Random.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/device/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "game/board/Hex.h"
#include "game/misc/Session.h"
#include "game/board/MapManager.h"
#include "game/debug/InvariantChecker.h"
#include "game/debug/ScreenPoints.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/RunSeeder.h"
#include "game/models/SaveSystem.h"
#include "game/models/SettingsSave.h"
#include "game/progression/QuestHelper.h"
#include "game/scenes/GameScene.h"
#include "game/scenes/MainMenuScene.h"
#include "game/ui/CharacterSelect.h"
#include "game/ui/LevelChanger.h"
#include "game/ui/MainMenu.h"
#include "game/turn/GameManager.h"
#include "game/units/ClassAbilities.h"
#include "game/ui/AudioManager.h"
#include "game/ui/GameMenu.h"
#include "game/ui/RunPanel.h"
#include "game/ui/SelectSkill.h"
#include "game/ui/ToggleBoolAnimator.h"
#include "game/units/Health.h"
#include "game/units/Leap.h"
#include "game/units/Mana.h"
#include "game/units/NormalMode.h"
#include "game/units/Player.h"
#include "game/units/Portal.h"
#include "game/units/ShieldBash.h"
#include "game/units/Spear.h"
#include "game/units/Throw.h"
#include "tools/GreedyPlan.h"

namespace tools {

namespace {

using game::GameManager;
using game::GameState;
using game::MapManager;

// Frames the hero's turn or a panel is given to take up an action before it counts as refused.
constexpr int ACCEPT_FRAMES = 30;
constexpr double BUTTON_ACCEPT_SECONDS = 5.0;
// Refused actions in a row after which the run has stopped advancing.
constexpr int MAX_REFUSALS = 5;
// Simulated seconds the game may spend without changing its turn state while it is not
// waiting for the player (the monsters' turn, an animation), and while it is waiting for a
// monkey that has not found a way on.
constexpr double STALL_SECONDS = 60.0;
constexpr double IDLE_SECONDS = 600.0;
// Frames between two presses on the main menu's screens.
constexpr int64_t MENU_PRESS_FRAMES = 12;

const char* const RANDOM_BUTTONS[] = {"NextLevelBtn", "TryAgainBtn", "DefeatMainMenuBtn", "EndGameTryAgainBtn",
                                      "EndGameMainMenuBtn", "HealthUpBtn", "RegenBtn", "MainMenuBtn",
                                      "QuitConfirmBtn", "QuitCancelBtn", "ResumeBtn", "PauseCloseBtn",
                                      "LaterBtn", "RateCloseBtn", "ClassAbilityConfirmBtn", "ClassAbilityCloseBtn",
                                      "RestartConfirmBtn", "RestartCancelBtn"};
// The bottom band and the pause button, which the monkey aims at often enough to use them all.
const char* const BAND_BUTTONS[] = {"LeapButton", "BashButton", "SpearButton", "FollowBtn",
                                    "RecallBtn",  "JudgmentBtn", "ClassAbilityBtn", "PauseBtn"};

bool AtHeroTurn() {
    const GameManager* gm = GameManager::Instance.Get();
    return gm && MapManager::Initialized && gm->State == GameState::PlayerTurn && !engine::SceneManager::HasPendingLoad();
}

using game::CellById;

bool CellScreenPoint(int id, float& x, float& y) {
    const std::optional<engine::Vec2> p = game::CellScreenPoint(id);
    if (p) x = p->x, y = p->y;
    return p.has_value();
}

bool ButtonScreenPoint(const std::string& name, float& x, float& y) {
    const std::optional<engine::Vec2> p = game::ElementScreenPoint(name);
    if (p) x = p->x, y = p->y;
    return p.has_value();
}

// The button of a mode, which switches it on, or off when it is on.
const char* ModeButton(game::PlayerMode mode) {
    switch (mode) {
    case game::PlayerMode::Leap: return "LeapButton";
    case game::PlayerMode::ShieldBash: return "BashButton";
    case game::PlayerMode::Throw: return "SpearButton";
    case game::PlayerMode::Judgment: return "JudgmentBtn";
    default: return "";
    }
}

// One of the named buttons that shows now, at random.
template <size_t N>
bool AnyButtonPoint(engine::Random& r, const char* const (&names)[N], float& x, float& y) {
    std::array<engine::Vec2, N> shown{};
    size_t count = 0;
    for (const char* name : names)
        if (const std::optional<engine::Vec2> p = game::ElementScreenPoint(name)) shown[count++] = *p;
    if (count == 0) return false;
    const engine::Vec2 p = shown[static_cast<size_t>(r.Range(0, static_cast<int>(count)))];
    x = p.x, y = p.y;
    return true;
}

engine::Key KeyNamed(const std::string& name) { return name == "Q" ? engine::Key::Q : engine::Key::Escape; }

} // namespace

const char* SimPolicyName(SimPolicy policy) { return policy == SimPolicy::Random ? "random" : "greedy"; }

const char* ActionName(int action) {
    static const char* const NAMES[ACTION_COUNT] = {"hop",    "strike", "lunge", "defend",   "throw",       "recall",
                                                    "follow", "leap",   "bash",  "judgment", "classAbility"};
    return action >= 0 && action < ACTION_COUNT ? NAMES[action] : "none";
}

const char* SourceName(int source) {
    static const char* const NAMES[SOURCE_COUNT] = {"Minotaur", "Demon", "Skeleton", "Ork", "bomb", "other"};
    return source >= 0 && source < SOURCE_COUNT ? NAMES[source] : "none";
}

nlohmann::ordered_json SimResult::ToJson() const {
    nlohmann::ordered_json kills = nlohmann::ordered_json::object();
    for (int k = 0; k < 4; ++k) kills[SourceName(k)] = this->kills[static_cast<size_t>(k)];
    nlohmann::ordered_json hearts = nlohmann::ordered_json::object();
    for (int k = 0; k < SOURCE_COUNT; ++k) hearts[SourceName(k)] = heartsLost[static_cast<size_t>(k)];
    nlohmann::ordered_json done = nlohmann::ordered_json::object();
    for (int k = 0; k < ACTION_COUNT; ++k) done[ActionName(k)] = actions[static_cast<size_t>(k)];
    nlohmann::ordered_json taken = nlohmann::ordered_json::object();
    for (const auto& [name, count] : skills) taken[name] = count;
    return {{"seed", seed},          {"end", end},           {"detail", detail},
            {"level", level},        {"turnCycles", turnCycles}, {"frames", frames},
            {"simSeconds", simSeconds}, {"wallSeconds", wallSeconds}, {"kills", kills},
            {"heartsLost", hearts},  {"deathCause", deathCause < 0 ? "" : SourceName(deathCause)},
            {"actions", done},       {"skills", taken},      {"replay", replayFile}};
}

SimResult SimResult::FromJson(const nlohmann::json& j) {
    SimResult r;
    r.seed = j.at("seed").get<uint64_t>();
    r.end = j.at("end").get<std::string>();
    r.detail = j.at("detail").get<std::string>();
    r.level = j.at("level").get<int>();
    r.turnCycles = j.at("turnCycles").get<int>();
    r.frames = j.at("frames").get<int64_t>();
    r.simSeconds = j.at("simSeconds").get<double>();
    r.wallSeconds = j.at("wallSeconds").get<double>();
    for (int k = 0; k < 4; ++k) r.kills[static_cast<size_t>(k)] = j.at("kills").at(SourceName(k)).get<int>();
    for (int k = 0; k < SOURCE_COUNT; ++k)
        r.heartsLost[static_cast<size_t>(k)] = j.at("heartsLost").at(SourceName(k)).get<int>();
    const std::string cause = j.at("deathCause").get<std::string>();
    for (int k = 0; k < SOURCE_COUNT; ++k)
        if (cause == SourceName(k)) r.deathCause = k;
    for (int k = 0; k < ACTION_COUNT; ++k) r.actions[static_cast<size_t>(k)] = j.at("actions").at(ActionName(k)).get<int>();
    // Results written before the skill cards have no skills.
    if (j.contains("skills"))
        for (const auto& [name, count] : j.at("skills").items()) r.skills[name] = count.get<int>();
    r.replayFile = j.at("replay").get<std::string>();
    return r;
}

struct SimRun::State {
    explicit State(uint64_t seed) : seeder(seed), random(RunSeederPolicySeed(seed)) {}
    static uint64_t RunSeederPolicySeed(uint64_t seed) { return game::RunSeeder::Mix(seed, 0x5151, 7); }

    game::RunSeeder seeder;
    engine::Random random;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<game::InvariantChecker> checker;
    engine::EventToken token = 0;
    engine::EventToken skillToken = 0;
    std::function<void()> onStateChanged;
    // Frames played since the run began, across restarts.
    int64_t frame = 0;
    double seconds = 0.0;
    double lastChange = 0.0;
    bool changed = false;
    bool playerTurnEntered = false;
    bool executeEntered = false;
    int turnIndex = 0;
    // An action waits to be taken up until this frame.
    int64_t awaitUntil = -1;
    engine::Ref<GameManager> awaitGm;
    int refusals = 0;
    // Events for frames to come (the release of a press).
    std::map<int64_t, std::vector<SimInput>> later;
    std::vector<engine::InputEvent> events;
    // Releases that come in the frame after their press.
    std::vector<engine::InputEvent> nextFrame;
    int gap = 1;
    engine::Ref<game::Player> hero;
    int hearts = -1;
    int heroCellAtEnemyTurn = 0;
    int lastSource = -1;
    engine::Ref<GameManager> trackedGm;
    engine::Ref<GameManager> stageGm;
    int questStages = 0;
    std::vector<std::pair<engine::Ref<game::BaseEnemy>, game::EnemyType>> monsters;
    std::vector<int> recentCells;
    SimInput pendingAction;
    // A button pressed at a hero turn or on the skill screen is taken up when the hero's mode or
    // the turn's state moves on from what they were at the press.
    bool awaitButtonTurn = false;
    game::PlayerMode awaitMode = game::PlayerMode::Normal;
    GameState awaitState = GameState::PlayerTurn;
    // A button pressed on a panel is taken up when that panel no longer shows on top.
    bool awaitPanel = false;
    engine::Ref<game::RunPanel> awaitPanelRef;
    // The greedy bot's choice whose button is down: its cell is tapped next.
    GreedyChoice plan;
    bool planArmed = false;
    // The hero's action since it was committed, as the game showed it then.
    struct Action {
        bool pending = false;
        bool checkedMove = false;
        bool movedAtOnce = false;
        game::PlayerMode mode = game::PlayerMode::Normal;
        int cell = 0;
        bool holding = true;
        bool leaping = false;
        bool bashing = false;
        int mana = 0;
    } action;
    int manaAtTurnStart = 0;
    bool ended = false;
};

SimRun::SimRun(SimSettings settings, std::filesystem::path dataFolder)
    : _settings(settings), _dataFolder(std::move(dataFolder)), _s(std::make_unique<State>(settings.seed)) {
    _result.seed = settings.seed;
    _s->gap = 1 + static_cast<int>(_s->random.Range(0, 4));
    _s->onStateChanged = [this] {
        const GameManager* gm = GameManager::Instance.Get();
        if (!gm) return;
        _s->changed = true;
        switch (gm->State) {
        case GameState::PlayerTurn: {
            _s->playerTurnEntered = true;
            const game::Player* hero = game::Player::Instance.Get();
            _s->manaAtTurnStart = hero && hero->Mana ? hero->Mana->CurrentMana : 0;
            break;
        }
        case GameState::PlayerExecute:
            _s->executeEntered = true;
            ++_result.turnCycles;
            BeginAction();
            break;
        case GameState::ExecuteClassAbility:
            _s->executeEntered = true;
            ++_result.turnCycles;
            ++_result.actions[static_cast<size_t>(HeroAction::ClassAbility)];
            break;
        case GameState::AfterPlayer: FinishAction(); break;
        case GameState::EnemyTurn: {
            // The rune's screen closed on the blessing that was pressed.
            if (_s->awaitUntil >= 0 && _s->pendingAction.kind == SimInput::Kind::Button) _s->executeEntered = true;
            const game::Player* hero = game::Player::Instance.Get();
            _s->heroCellAtEnemyTurn = hero && hero->CurrentHex ? hero->CurrentHex->HexId : 0;
            break;
        }
        default: break;
        }
    };
}

SimRun::~SimRun() {
    GameManager::ChangeStateEvent.Unsubscribe(_s->token);
    game::SelectSkill::ChosenEvent.Unsubscribe(_s->skillToken);
    _s->checker.reset();
    _s->engine.reset();
}

// Read as the action is committed (before the game's own handlers of the new state run): the
// mode it was committed in and what the commit itself changed.
void SimRun::BeginAction() {
    State::Action& a = _s->action;
    a = {};
    const game::Player* hero = game::Player::Instance.Get();
    if (!hero || !hero->CurrentHex) return;
    a.pending = true;
    a.mode = hero->Mode;
    a.cell = hero->CurrentHex->HexId;
    a.holding = !hero->Throw || hero->Throw->HoldingSpear;
    a.leaping = hero->Leap && hero->Leap->Leaping;
    a.bashing = hero->ShieldBash && hero->ShieldBash->OnCooldown && hero->ShieldBash->TurnsSinceBash == 0;
    a.mana = hero->Mana ? hero->Mana->CurrentMana : 0;
}

// The action has played out: its kind from what it did, and the strikes and lunges of its move.
void SimRun::FinishAction() {
    State::Action& a = _s->action;
    if (!a.pending) return;
    a.pending = false;
    const game::Player* hero = game::Player::Instance.Get();
    if (!hero) return;
    using game::PlayerMode;
    const int cell = hero->CurrentHex ? hero->CurrentHex->HexId : 0;
    const bool holding = !hero->Throw || hero->Throw->HoldingSpear;
    HeroAction kind = HeroAction::ClassAbility;
    bool known = true;
    if (a.leaping) kind = HeroAction::Leap;
    else if (a.mode == PlayerMode::ShieldBash && a.bashing) kind = HeroAction::Bash;
    else if (a.mode == PlayerMode::Throw && a.holding) kind = HeroAction::Throw;
    else if (a.mode == PlayerMode::Judgment && a.mana < _s->manaAtTurnStart) kind = HeroAction::Judgment;
    else if (a.mode == PlayerMode::FreeWalk || a.movedAtOnce) kind = HeroAction::Hop;
    // The follow fades the hero out first; a hop puts him on his new cell at once.
    else if (cell != a.cell) kind = HeroAction::Follow;
    else if (!a.holding && holding) kind = HeroAction::Recall;
    else if (hero->Health && hero->Health->Shielding) kind = HeroAction::Defend;
    // A follow whose spear was taken meanwhile brings the hero back where he stood.
    else if (!a.holding && hero->HasSkill(game::SkillType::Follow)) kind = HeroAction::Follow;
    else known = false;
    if (known) ++_result.actions[static_cast<size_t>(kind)];
    if (hero->NormalMode) {
        _result.actions[static_cast<size_t>(HeroAction::Strike)] += hero->NormalMode->StabKillsThisTurn();
        if (hero->NormalMode->LungeKillsThisTurn() > 0) ++_result.actions[static_cast<size_t>(HeroAction::Lunge)];
    }
}

void SimRun::SetScript(std::vector<SimInput> inputs) {
    _script = std::move(inputs);
    _scriptAt = 0;
    _scripted = true;
}

void SimRun::Begin() {
    _s->checker.reset();
    _s->engine.reset();
    // Every launch is a game of its own; the run follows the turn in it.
    game::Session::Begin();
    _s->token = GameManager::ChangeStateEvent.Subscribe(_s->onStateChanged);
    _s->skillToken = game::SelectSkill::ChosenEvent.Subscribe(
        [this](game::SkillType skill) { ++_result.skills[std::string(game::SkillTypeName(skill))]; });
    _s->seeder.Listen();
    engine::EngineConfig config;
    config.fixedDeltaTime = _settings.step;
    _s->engine = std::make_unique<engine::Engine>(config);
    engine::Device::SetDataFolder(_dataFolder);
    game::SaveSystem::SyncWrites = false;
    game::SaveSystem::InitSaves();
    game::SaveSystem::CurrentSettingsSave->FatFingerMode = _settings.twoTap;
    if (_settings.heroSelection) {
        // The player bought the class; hero selection sets it for the run.
        if (_settings.gear != game::GearSet::Valkyn) {
            game::GeneralSave& general = *game::SaveSystem::CurrentGeneralSave;
            general.Characters = std::vector<std::string>{std::string(game::GearSetName(_settings.gear))};
        }
        game::SaveSystem::CurrentSettingsSave->ShownWelcomeMessage = true;
        game::MainMenuScene::Register();
    } else {
        game::SaveSystem::CurrentSettingsSave->GearSet = _settings.gear;
    }
    engine::SceneManager::Register(game::GameScene::NAME, [this] {
        _s->seeder.SeedLevel();
        game::GameScene::Build();
    });
    if (_settings.quests > 0) {
        StartQuest();
    } else if (_settings.startLevel > 1 && !game::SaveSystem::HasStartedRun()) {
        game::PlayerSave fresh;
        fresh.Level = _settings.startLevel;
        fresh.MaxHealth = fresh.CurrentHealth = 2;
        fresh.MaxMana = fresh.CurrentMana = 2;
        fresh.Skills.emplace();
        game::SaveSystem::CurrentPlayerSave = std::move(fresh);
    }
    if (_settings.check) _s->checker = std::make_unique<game::InvariantChecker>();
    _s->later.clear();
    _s->awaitUntil = -1;
    _s->hearts = -1;
    _s->hero = nullptr;
    _s->trackedGm = nullptr;
    _s->monsters.clear();
    _s->playerTurnEntered = false;
    engine::SceneManager::Load(_settings.heroSelection ? game::MainMenuScene::NAME : game::GameScene::NAME);
}

// The catalogue is made at every launch, as the splash screen makes it; a run not begun yet
// enters its quest, and one resumed goes on with the quest in its run save.
void SimRun::StartQuest() {
    game::QuestHelper::Init(_settings.quests);
    if (game::SaveSystem::HasStartedRun()) return;
    const int id = SimQuestFor(_settings.seed);
    for (const game::Quest& quest : game::QuestHelper::Quests)
        if (quest.Id == id) game::SaveSystem::CurrentPlayerSave = game::QuestHelper::CreateQuestSave(quest);
}

int SimQuestFor(uint64_t seed) {
    const std::vector<game::Quest>& quests = game::QuestHelper::Quests;
    if (quests.empty()) return 0;
    return quests[static_cast<size_t>(seed % quests.size())].Id;
}

void SimRun::End(const std::string& end, const std::string& detail) {
    if (_s->ended) return;
    _s->ended = true;
    _result.end = end;
    _result.detail = detail;
}

SimResult SimRun::Play() {
    const auto start = std::chrono::steady_clock::now();
    try {
        Begin();
        while (!_s->ended) Step();
    } catch (const std::exception& e) {
        End("crash", std::string("exception: ") + e.what());
    }
    _result.frames = _s->frame;
    _result.simSeconds = _s->seconds;
    _result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return _result;
}

void SimRun::Take(const SimInput& taken) {
    using T = engine::InputEvent::Type;
    SimInput input = taken;
    input.frame = _s->frame;
    input.turn = _s->turnIndex;
    const bool action = input.kind == SimInput::Kind::Cell || input.kind == SimInput::Kind::Button;
    // An action is kept once the game has taken it up: one that was refused (a panel still
    // coming in) is tried again, and a replay tries it again by itself.
    if (!action) Commit(input);
    switch (input.kind) {
    case SimInput::Kind::Down: _s->events.push_back({T::PointerDown, {input.x, input.y}}); break;
    case SimInput::Kind::Up: _s->events.push_back({T::PointerUp, {input.x, input.y}}); break;
    case SimInput::Kind::Key: {
        engine::InputEvent down{T::KeyDown, {}};
        down.key = KeyNamed(input.name);
        engine::InputEvent up{T::KeyUp, {}};
        up.key = down.key;
        _s->events.push_back(down);
        _s->nextFrame.push_back(up);
        break;
    }
    case SimInput::Kind::Cell:
    case SimInput::Kind::Button: {
        float x = 0.0f, y = 0.0f;
        const bool found = input.kind == SimInput::Kind::Cell ? CellScreenPoint(input.cell, x, y)
                                                             : ButtonScreenPoint(input.name, x, y);
        if (!found) {
            ++_s->refusals;
            return;
        }
        _s->events.push_back({T::PointerDown, {x, y}});
        _s->nextFrame.push_back({T::PointerUp, {x, y}});
        // A button leads away from the scene after the screen has faded out.
        const int64_t window = input.kind == SimInput::Kind::Cell
                                   ? ACCEPT_FRAMES
                                   : std::max<int64_t>(ACCEPT_FRAMES, static_cast<int64_t>(std::ceil(BUTTON_ACCEPT_SECONDS / _settings.step)));
        _s->awaitUntil = _s->frame + window;
        _s->pendingAction = input;
        _s->awaitGm = GameManager::Instance;
        _s->executeEntered = false;
        _s->awaitButtonTurn = false;
        _s->awaitPanel = false;
        _s->awaitPanelRef = nullptr;
        if (input.kind == SimInput::Kind::Button) {
            if (game::RunPanel* panel = game::RunPanel::Owning(input.name)) {
                _s->awaitPanel = true;
                _s->awaitPanelRef = panel;
            }
            const GameManager* gm = GameManager::Instance.Get();
            const game::Player* hero = game::Player::Instance.Get();
            if (gm && gm->State != GameState::Victory) {
                _s->awaitButtonTurn = true;
                _s->awaitState = gm->State;
                _s->awaitMode = hero ? hero->Mode : game::PlayerMode::Normal;
            }
        }
        break;
    }
    }
}

void SimRun::Step() {
    _s->events.swap(_s->nextFrame);
    _s->nextFrame.clear();
    if (_scripted) {
        ScriptInputs();
    } else if (HeroSelectionInputs()) {
    } else if (_settings.policy == SimPolicy::Random) {
        RandomInputs();
    } else {
        GreedyInputs();
    }
    if (!_s->events.empty()) _s->engine->headlessInput().QueueFrame(_s->events);
    _s->events.clear();
    _s->engine->Frame();
    if (_frameHook) _frameHook();
    ++_s->frame;
    _s->seconds += static_cast<double>(_settings.step);
    if (_s->checker) {
        const std::vector<std::string> faults = _s->checker->Check();
        if (!faults.empty()) {
            std::string detail = "frame " + std::to_string(_s->frame) + ": " + faults.front();
            if (faults.size() > 1) detail += " (and " + std::to_string(faults.size() - 1) + " more)";
            End("violation", detail);
            return;
        }
    }
    Observe();
}

void SimRun::Observe() {
    State& s = *_s;
    GameManager* gm = GameManager::Instance.Get();
    if (s.action.pending && !s.action.checkedMove) {
        s.action.checkedMove = true;
        const game::Player* hero = game::Player::Instance.Get();
        s.action.movedAtOnce = hero && hero->CurrentHex && hero->CurrentHex->HexId != s.action.cell;
    }
    if (s.changed) {
        s.changed = false;
        s.lastChange = s.seconds;
    }
    // A heart lost is put down to the phase of the turn it went in: the monsters' turn to the
    // kinds that had marked the hero's cell, the hero's turn end (where lying bombs go off) to
    // the bomb.
    game::Player* hero = game::Player::Instance.Get();
    if (hero != s.hero.Get()) {
        s.hero = hero;
        s.hearts = -1;
    }
    if (hero && hero->Health) {
        const int hearts = hero->Health->CurrentHealth;
        if (s.hearts >= 0 && hearts < s.hearts && gm) {
            int source = SOURCE_OTHER;
            const GameState state = gm->State;
            if (state == GameState::EnemyTurn || state == GameState::EnemyExecute || state == GameState::AfterEnemy ||
                state == GameState::Defeat) {
                // The monsters that struck this turn: those in attack position, the one whose
                // threat covered the hero's cell first.
                int any = -1;
                for (const game::Hex* h : MapManager::Hexes) {
                    const auto* e = dynamic_cast<const game::BaseEnemy*>(h->Occupant());
                    if (!e || e->Dead || !e->InAttackPosition) continue;
                    if (any < 0) any = static_cast<int>(e->EnemyType);
                    for (const game::Hex* t : e->HittableHexes)
                        if (t && t->HexId == s.heroCellAtEnemyTurn && source == SOURCE_OTHER) source = static_cast<int>(e->EnemyType);
                }
                if (source == SOURCE_OTHER && any >= 0) source = any;
            } else if (state == GameState::AfterPlayer || state == GameState::ChoosingSkill) {
                // Where the lying bombs go off.
                source = SOURCE_BOMB;
            }
            _result.heartsLost[static_cast<size_t>(source)] += s.hearts - hearts;
            s.lastSource = source;
        }
        s.hearts = hearts;
    }
    if (!gm) return;
    if (MapManager* map = MapManager::Instance.Get()) {
        if (map->IsQuest()) {
            // A quest run counts the stages it entered, quest after quest.
            if (s.stageGm.Get() != gm) {
                s.stageGm = gm;
                ++s.questStages;
            }
            _result.level = std::max(_result.level, s.questStages);
        } else {
            _result.level = std::max(_result.level, map->Level);
        }
    }
    // Monsters that were alive and are dead or gone while the same scene lasts were killed.
    if (s.trackedGm.Get() != gm) {
        s.trackedGm = gm;
        s.monsters.clear();
    }
    if (MapManager::Initialized) {
        auto& tracked = s.monsters;
        for (size_t i = 0; i < tracked.size();) {
            const game::BaseEnemy* e = tracked[i].first.Get();
            if (!e || e->Dead) {
                ++_result.kills[static_cast<size_t>(tracked[i].second)];
                tracked[i] = tracked.back();
                tracked.pop_back();
            } else {
                ++i;
            }
        }
        if (s.playerTurnEntered || tracked.empty()) {
            for (game::Hex* h : MapManager::Hexes) {
                auto* e = dynamic_cast<game::BaseEnemy*>(h->Occupant());
                if (!e || e->Dead) continue;
                bool known = false;
                for (const auto& [ref, kind] : tracked)
                    if (ref.Get() == e) known = true;
                if (!known) tracked.emplace_back(e, e->EnemyType);
            }
        }
    }
    switch (gm->State) {
    case GameState::EndGame: End("won"); return;
    case GameState::Defeat:
        // The Valkyn's first fall is no end: he rises into the turn again.
        if (!gm->RunLost()) break;
        _result.deathCause = s.lastSource < 0 ? SOURCE_OTHER : s.lastSource;
        End("defeat");
        return;
    default: break;
    }
    if (s.playerTurnEntered && AtHeroTurn()) {
        s.playerTurnEntered = false;
        const int index = s.turnIndex++;
        if (_recording || _turnCheck) {
            TurnRecord record{index, s.frame, BoardSnapshot()};
            if (_turnCheck && !_turnCheck(record)) {
                End("diverged", "hero turn " + std::to_string(index));
                return;
            }
            if (_recording) _turns.push_back(std::move(record));
        }
        // A walled-in hero with nothing ready has his turn passed by the game itself; a hero who
        // has something to do but for whom the bot finds nothing is a fault of the bot.
        const game::Player* hero = game::Player::Instance.Get();
        if (hero && hero->CurrentHex && hero->HasAnyAction() && hero->Mode == game::PlayerMode::Normal &&
            std::none_of(hero->ViableHexes.begin(), hero->ViableHexes.end(),
                         [hero](const game::Hex* h) { return h != hero->CurrentHex; }) &&
            ChooseGreedyAction(s.recentCells).kind == GreedyKind::None) {
            const game::GameMenu* menu = game::GameMenu::Instance.Get();
            using B = game::GameMenu::AbilityButton;
            auto ready = [menu](B b) { return menu && menu->IsShown(b) && menu->IsUsable(b) ? "ready" : "not ready"; };
            End("boxed", "the hero on cell " + std::to_string(hero->CurrentHex->HexId) + " has no cell to act on (mana " +
                             std::to_string(hero->Mana ? hero->Mana->CurrentMana : 0) + ", leap " + ready(B::Leap) +
                             ", bash " + ready(B::Bash) + ", spear " + ready(B::Spear) + ", " +
                             (hero->Throw && hero->Throw->HoldingSpear ? "spear in hand" : "spear away") + ")");
            return;
        }
        if (index == _restartAfterTurn) {
            _restartAfterTurn = -1;
            // The resumed scene opens this same hero turn again.
            s.turnIndex = index;
            if (_recording) _turns.pop_back();
            Begin();
            return;
        }
    }
    if (_result.turnCycles >= _settings.maxTurns || s.seconds >= _settings.maxSeconds ||
        (_settings.maxFrames > 0 && s.frame >= _settings.maxFrames)) {
        End("cap");
        return;
    }
    const game::RunPanel* holding = game::RunPanel::TopmostHolding();
    const bool waiting = AtHeroTurn() || gm->State == GameState::Victory || game::GameMenu::AwaitsSkillChoice() || holding;
    // Where the run stood: its turn, and the panel that held it.
    const std::string where = std::string(game::GameStateName(gm->State)) + (holding ? " under the panel " + holding->Name() : "");
    if (!waiting && s.seconds - s.lastChange > STALL_SECONDS) {
        End("stall", "no change of the turn for " + std::to_string(static_cast<int>(s.seconds - s.lastChange)) + " s in " + where);
    } else if (waiting && s.seconds - s.lastChange > IDLE_SECONDS) {
        End("stall", std::string("waited ") + std::to_string(static_cast<int>(IDLE_SECONDS)) + " s in " + where);
    } else if (s.refusals >= MAX_REFUSALS) {
        End("stall", std::to_string(s.refusals) + " actions in a row were not taken up in " + where);
    }
}

void SimRun::Commit(const SimInput& input) {
    if (_recording) _inputs.push_back(input);
    if (_inputSink) _inputSink(input);
}

bool SimRun::Awaiting() {
    State& s = *_s;
    if (s.awaitUntil < 0) return false;
    const bool leftScene = s.awaitGm.Get() != GameManager::Instance.Get() || !s.awaitGm.Get();
    bool moved = false;
    if (s.awaitButtonTurn && !leftScene) {
        const game::Player* hero = game::Player::Instance.Get();
        moved = s.awaitGm->State != s.awaitState || (hero && hero->Mode != s.awaitMode);
    }
    if (s.awaitPanel && !leftScene) {
        const game::RunPanel* panel = s.awaitPanelRef.Get();
        moved = moved || !panel || !panel->Showing() || game::RunPanel::Topmost() != panel;
    }
    if (s.executeEntered || leftScene || moved) {
        s.awaitUntil = -1;
        s.refusals = 0;
        Commit(s.pendingAction);
        if (_scripted) ++_scriptAt;
        return false;
    }
    if (s.frame < s.awaitUntil) return true;
    s.awaitUntil = -1;
    ++s.refusals;
    return false;
}

void SimRun::GreedyInputs() {
    if (Awaiting()) return;
    const GameManager* gm = GameManager::Instance.Get();
    if (!gm || engine::SceneManager::HasPendingLoad()) return;
    if (PassPanel()) return;
    // A won quest stage fades to the next one by itself.
    if (gm->State == GameState::Victory) return;
    if (!AtHeroTurn()) return;
    GreedyAtHeroTurn();
}

namespace {
bool IsSkillScreen(const game::RunPanel* panel) {
    const game::GameMenu* menu = game::GameMenu::Instance.Get();
    return menu && menu->SelectSkillCanvas && panel->gameObject() == menu->SelectSkillCanvas->gameObject();
}
} // namespace

bool SimRun::PassPanel() {
    game::RunPanel* panel = game::RunPanel::Topmost();
    if (!panel) return false;
    if (IsSkillScreen(panel) && game::GameMenu::AwaitsSkillChoice()) {
        // Without skills a blessing whenever one can be taken; a card only when none can, so
        // that the screen never holds the run.
        std::string choice = _settings.takeSkills ? ChooseAtSkillScreen() : ChooseFortification();
        if (choice.empty()) choice = ChooseAtSkillScreen();
        if (!choice.empty() && game::RunPanel::Pressable(choice)) PlayButton(choice);
        return true;
    }
    if (const std::string way = panel->WayOn(); !way.empty()) {
        PlayButton(way);
        return true;
    }
    // Only the main menu is left (a quest won with no newer one): the run is over.
    if (const std::string out = panel->WayOut(); !out.empty()) {
        End("won", panel->Name() + " leads only to the main menu (" + out + ")");
        return true;
    }
    // A panel still coming in, or one under the curtain: the bot waits, and a panel that never
    // lets it on is a stall the checker names.
    return panel->Holds;
}

// The choice is played as a player would: its ability's button, then its cell once the mode
// lights it. The chosen cell is tapped without weighing the board again.
bool SimRun::GreedyAtHeroTurn() {
    State& s = *_s;
    const game::Player* hero = game::Player::Instance.Get();
    if (!hero) return false;
    // Walled in with nothing ready: the game passes the turn by itself.
    if (!hero->HasAnyAction()) return false;
    if (s.planArmed) {
        s.planArmed = false;
        if (hero->Mode == s.plan.mode && s.plan.cell != 0) {
            s.recentCells.push_back(s.plan.heroCell);
            if (s.recentCells.size() > 40) s.recentCells.erase(s.recentCells.begin());
            PlayCell(s.plan.cell);
            return true;
        }
    }
    if (GreedyClassAbility()) return true;
    const GreedyChoice choice = ChooseGreedyAction(s.recentCells);
    if (choice.kind == GreedyKind::None) {
        ++s.refusals;
        return false;
    }
    const bool atOnce = choice.kind == GreedyKind::Recall || choice.kind == GreedyKind::Follow;
    if (!atOnce && hero->Mode != choice.mode) {
        const std::string button = choice.button.empty() ? ModeButton(hero->Mode) : choice.button;
        if (button.empty()) {
            ++s.refusals;
            return false;
        }
        s.plan = choice;
        s.planArmed = !choice.button.empty();
        PlayButton(button);
        return true;
    }
    s.recentCells.push_back(choice.heroCell);
    if (s.recentCells.size() > 40) s.recentCells.erase(s.recentCells.begin());
    if (atOnce) PlayButton(choice.button);
    else PlayCell(choice.cell);
    return true;
}

bool SimRun::HeroSelectionInputs() {
    // Only the runs that begin on hero selection wait out the curtain's guard of a new scene.
    if (!_settings.heroSelection) return false;
    if (const game::LevelChanger* curtain = game::LevelChanger::Instance.Get())
        if (const engine::GameObject* guard = curtain->Image.Get(); guard && guard->activeInHierarchy()) return true;
    if (!game::MainMenu::Instance.Get() || engine::SceneManager::HasPendingLoad()) return false;
    if (Awaiting()) return true;
    // A press a moment, so that each lands before the next is chosen.
    if (_s->frame % MENU_PRESS_FRAMES != 0) return true;
    const game::CharacterSelect* select = game::CharacterSelect::Instance.Get();
    if (!select || !select->ScreenOpen()) {
        // The menu's first frames, and the way in.
        if (const engine::GameObject* play = engine::GameObject::Find("PlayBtn"); play && play->activeInHierarchy()) PlayButton("PlayBtn");
        return true;
    }
    if (select->Characters.empty() || select->Starting()) return true;
    if (select->Character().GearSet != _settings.gear) {
        PlayButton("NextBtn");
        return true;
    }
    PlayButton(game::CharacterSelect::Owned(_settings.gear) ? "SelectBtn" : "PurchaseBtn");
    return true;
}

bool SimRun::GreedyClassAbility() {
    const game::Player* hero = game::Player::Instance.Get();
    const GameManager* gm = GameManager::Instance.Get();
    const game::GameMenu* menu = game::GameMenu::Instance.Get();
    const game::ClassAbilities* abilities = hero ? hero->ClassAbilities : nullptr;
    if (!hero || !gm || !menu || !abilities || !hero->CurrentHex || !abilities->AbilityReady() || abilities->Executing()) return false;
    const std::vector<game::BaseEnemy*> monsters = gm->GetAllEnemies();
    if (monsters.empty()) return false;
    const game::GearSet set = game::ClassAbilities::Class();
    const engine::Vec2 at = hero->CurrentHex->Pos();
    int target = 0;
    switch (set) {
    case game::GearSet::Spartan:
    case game::GearSet::Witch:
        // The shield for two monsters or more, the scatter for a crowd.
        if (static_cast<int>(monsters.size()) < (set == game::GearSet::Spartan ? 2 : 3)) return false;
        if (menu->ClassAbilityConfirmationOpen()) {
            PlayButton("ClassAbilityConfirmBtn");
            return true;
        }
        break;
    case game::GearSet::DragonMaster: {
        // The nearest monster.
        float best = std::numeric_limits<float>::max();
        for (const game::BaseEnemy* e : monsters)
            if (e->CurrentHex && (e->CurrentHex->Pos() - at).Length() < best) {
                best = (e->CurrentHex->Pos() - at).Length();
                target = e->CurrentHex->HexId;
            }
        break;
    }
    case game::GearSet::Scavenger: {
        // The free cell nearest the exit, when it saves a good part of the way.
        const game::Hex* exit = nullptr;
        for (const game::Hex* h : MapManager::Hexes)
            if (h->HexId == MapManager::GOAL_HEX_ID) exit = h;
        if (!exit) return false;
        const float now = (exit->Pos() - at).Length();
        float best = now - 3.0f;
        for (const game::Hex* h : abilities->GatherAbilityHexes())
            if ((exit->Pos() - h->Pos()).Length() < best) {
                best = (exit->Pos() - h->Pos()).Length();
                target = h->HexId;
            }
        if (target == 0) return false;
        break;
    }
    default: return false;
    }
    if (hero->Mode != game::PlayerMode::ClassAbility) {
        PlayButton("ClassAbilityBtn");
        return true;
    }
    if (target == 0) return false;
    PlayCell(target);
    return true;
}

void SimRun::PlayCell(int cell) {
    SimInput input;
    input.kind = SimInput::Kind::Cell;
    input.cell = cell;
    Take(input);
}

void SimRun::PlayButton(const std::string& name) {
    SimInput input;
    input.kind = SimInput::Kind::Button;
    input.name = name;
    Take(input);
}

void SimRun::ScriptInputs() {
    State& s = *_s;
    // Frame inputs at their frames.
    while (_scriptAt < _script.size()) {
        const SimInput& next = _script[_scriptAt];
        if (next.kind == SimInput::Kind::Cell || next.kind == SimInput::Kind::Button) break;
        if (next.frame > s.frame) return;
        Take(next);
        ++_scriptAt;
    }
    if (_scriptAt >= _script.size()) {
        // The recording has no more inputs: the run goes on until it waits for one.
        if (Awaiting()) return;
        const GameManager* gm = GameManager::Instance.Get();
        if (gm && !engine::SceneManager::HasPendingLoad() && (AtHeroTurn() || gm->State == GameState::Victory) &&
            _script.size() > 0 && (_script.back().kind == SimInput::Kind::Cell || _script.back().kind == SimInput::Kind::Button))
            End("script end");
        return;
    }
    // Actions when the run waits for one.
    if (Awaiting() || _scriptAt >= _script.size()) return;
    // The main menu's buttons, once they are there to press.
    if (game::MainMenu::Instance.Get() && !engine::SceneManager::HasPendingLoad()) {
        const SimInput& next = _script[_scriptAt];
        const engine::GameObject* button = next.kind == SimInput::Kind::Button ? engine::GameObject::Find(next.name) : nullptr;
        if (button && button->activeInHierarchy() && _s->frame % MENU_PRESS_FRAMES == 0) Take(next);
        return;
    }
    const GameManager* gm = GameManager::Instance.Get();
    if (!gm || engine::SceneManager::HasPendingLoad()) return;
    const SimInput& next = _script[_scriptAt];
    const bool heroTurn = AtHeroTurn();
    if (next.kind == SimInput::Kind::Button) {
        // A panel's buttons come in with it; the hero's are there with his turn.
        const bool panel =
            game::RunPanel::TopmostHolding() || gm->State == GameState::Victory || game::GameMenu::AwaitsSkillChoice();
        // Taken once its panel has come in, as the recording's bot took it: a button pressed
        // while its panel is still arriving would not be seen taken up.
        if (panel && (!game::RunPanel::Pressable(next.name) || !game::RunPanel::Owning(next.name))) return;
        if (!panel && !heroTurn) return;
    } else if (!(next.kind == SimInput::Kind::Cell && heroTurn)) {
        return;
    }
    Take(next);
}

void SimRun::RandomInputs() {
    State& s = *_s;
    engine::Random& r = s.random;
    for (auto it = s.later.begin(); it != s.later.end() && it->first <= s.frame;) {
        for (const SimInput& input : it->second) Take(input);
        it = s.later.erase(it);
    }
    if (s.frame % s.gap != 0) return;
    const GameManager* gm = GameManager::Instance.Get();
    if (!gm) return;
    if (r.Value() > 0.5f) return;
    SimInput input;
    input.kind = SimInput::Kind::Down;
    float x = 0.0f, y = 0.0f;
    const float roll = r.Value();
    const game::Player* hero = game::Player::Instance.Get();
    bool point = false;
    const game::RunPanel* panel = game::RunPanel::Topmost();
    if (panel && roll < 0.3f) {
        // Any card or blessing of the rune's screen, whether it can be taken or not: the screen
        // must refuse the rest. Any way on of another panel (the pause menu's too).
        const std::vector<std::string> choices = IsSkillScreen(panel) ? SkillScreenChoices() : panel->AllWaysOn();
        std::vector<engine::Vec2> shown;
        for (const std::string& name : choices)
            if (const std::optional<engine::Vec2> p = game::ElementScreenPoint(name)) shown.push_back(*p);
        if (!shown.empty()) {
            const engine::Vec2 p = shown[static_cast<size_t>(r.Range(0, static_cast<int>(shown.size())))];
            x = p.x, y = p.y;
            point = true;
        }
    } else if (roll < 0.35f && hero && hero->CurrentHex && !hero->CurrentHex->Neighbors.empty()) {
        // Mostly cells next to the hero, so that turns get played.
        const auto& near = hero->CurrentHex->Neighbors;
        point = CellScreenPoint(near[static_cast<size_t>(r.Range(0, static_cast<int>(near.size())))]->HexId, x, y);
    } else if (roll < 0.50f && hero && !hero->ViableHexes.empty()) {
        const auto& viable = hero->ViableHexes;
        point = CellScreenPoint(viable[static_cast<size_t>(r.Range(0, static_cast<int>(viable.size())))]->HexId, x, y);
    } else if (roll < 0.62f) {
        point = CellScreenPoint(r.Range(1, 80), x, y);
    } else if (roll < 0.74f) {
        x = r.Range(0.0f, static_cast<float>(engine::Screen::width));
        y = r.Range(0.0f, static_cast<float>(engine::Screen::height));
        point = true;
    } else if (roll < 0.90f) {
        point = AnyButtonPoint(r, BAND_BUTTONS, x, y);
    } else if (roll < 0.95f) {
        const size_t count = sizeof(RANDOM_BUTTONS) / sizeof(RANDOM_BUTTONS[0]);
        point = ButtonScreenPoint(RANDOM_BUTTONS[static_cast<size_t>(r.Range(0, static_cast<int>(count)))], x, y);
    } else if (roll < 0.995f) {
        // The back key.
        input.kind = SimInput::Kind::Key;
        input.name = "Escape";
        Take(input);
        return;
    } else if (roll < 0.9955f) {
        // The keyboard's restart shortcut, rarely: it throws the run away.
        input.kind = SimInput::Kind::Key;
        input.name = "Q";
        Take(input);
        return;
    }
    if (!point) return;
    input.x = x;
    input.y = y;
    Take(input);
    // Mostly a tap, sometimes a press held over frames (it inspects a monster).
    SimInput up = input;
    up.kind = SimInput::Kind::Up;
    const int hold = r.Value() < 0.85f ? 1 : static_cast<int>(r.Range(2, 90));
    s.later[s.frame + hold].push_back(up);
}

std::string ChooseFortification() {
    const game::GameMenu* menu = game::GameMenu::Instance.Get();
    if (!menu) return {};
    if (menu->HealthUpBtn && menu->HealthUpBtn->interactable) return "HealthUpBtn";
    if (menu->RegenBtn && menu->RegenBtn->interactable) return "RegenBtn";
    return {};
}

namespace {

// The greedy bot's taste in skills, best first: what makes its throws, leaps and bashes reach
// farther and hit harder, then the rest. A skill not named comes last.
const game::SkillType SKILL_RANKING[] = {
    game::SkillType::ImprovedThrow,  game::SkillType::ImprovedLeap,      game::SkillType::ReinforcedShield,
    game::SkillType::Judgment,       game::SkillType::Efficiency,        game::SkillType::GreaterMana,
    game::SkillType::SuperiorMana,   game::SkillType::Zealotry,          game::SkillType::GreaterZealotry,
    game::SkillType::ImprovedThrow2, game::SkillType::ImprovedLeap2,     game::SkillType::RapidBash,
    game::SkillType::LetThereBeLight, game::SkillType::PiercingLunge,    game::SkillType::CrushingThrow,
    game::SkillType::Recall,         game::SkillType::SwiftLeap,         game::SkillType::AvengersShield,
    game::SkillType::Thunderclap,    game::SkillType::Vengeance,         game::SkillType::RapidBash2,
    game::SkillType::ImprovedThrow3, game::SkillType::ImprovedLeap3,     game::SkillType::ReinforcedShield2,
    game::SkillType::Protection,     game::SkillType::DivineProtection,  game::SkillType::SweepingLunge,
    game::SkillType::SweepingBash,   game::SkillType::WhirlwindBash,     game::SkillType::Pummel,
    game::SkillType::DisruptiveThrow, game::SkillType::CrushingLeap,     game::SkillType::Reaction,
    game::SkillType::BurningResolve, game::SkillType::Follow,            game::SkillType::Defend,
};

int SkillRank(game::SkillType skill) {
    const auto* at = std::find(std::begin(SKILL_RANKING), std::end(SKILL_RANKING), skill);
    return static_cast<int>(at - std::begin(SKILL_RANKING));
}

std::vector<const game::SelectSkill*> OfferedCards() {
    std::vector<const game::SelectSkill*> cards;
    const game::GameMenu* menu = game::GameMenu::Instance.Get();
    const engine::GameObject* holder = menu ? menu->SkillHolder.Get() : nullptr;
    if (!holder) return cards;
    for (engine::Transform* child : holder->transform().children())
        if (const auto* card = child->gameObject()->GetComponent<game::SelectSkill>();
            card && child->gameObject()->activeInHierarchy() && !child->gameObject()->IsDestroyPending())
            cards.push_back(card);
    return cards;
}

} // namespace

std::string ChooseSkillCard() {
    const game::SelectSkill* best = nullptr;
    for (const game::SelectSkill* card : OfferedCards())
        if (!card->Disabled() && (!best || SkillRank(card->Skill.SkillType) < SkillRank(best->Skill.SkillType))) best = card;
    return best ? best->gameObject()->name : std::string();
}

std::string ChooseAtSkillScreen() {
    if (std::string card = ChooseSkillCard(); !card.empty()) return card;
    return ChooseFortification();
}

std::vector<std::string> SkillScreenChoices() {
    std::vector<std::string> names;
    for (const game::SelectSkill* card : OfferedCards()) names.push_back(card->gameObject()->name);
    names.push_back("HealthUpBtn");
    names.push_back("RegenBtn");
    return names;
}

int ChooseGreedyCell(const std::vector<int>& recent) { return ChooseGreedyInMode(recent).cell; }

} // namespace tools
