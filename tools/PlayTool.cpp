/*
 * Plays the endless run without a window from a text script and prints the outcome as one line of
 * JSON. The script is parsed into commands first, then a session builds the engine and plays them
 * in order, acting on the game through queued pointer presses and never by calling its rules. Time
 * moves only when a frame is run, so each action queues its press and then runs frames until a
 * condition holds or a frame limit is spent. Those conditions rest largely on a log of game
 * states, filled by a subscription and emptied whenever a scene is left or loaded. A step that
 * cannot be done throws, which ends the script, but the outcome reached so far is still printed.
 */
#include "tools/PlayTool.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/device/Device.h"
#include "engine/ui/RectTransform.h"
#include "game/board/Hex.h"
#include "game/misc/Session.h"
#include "game/board/MapManager.h"
#include "game/enemies/BaseEnemy.h"
#include "game/debug/ScreenPoints.h"
#include "game/enemies/Ork.h"
#include "game/misc/Helpers.h"
#include "game/models/SaveSystem.h"
#include "game/progression/QuestHelper.h"
#include "game/scenes/GameScene.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/ui/AudioManager.h"
#include "game/ui/RunPanel.h"
#include "game/units/Bomb.h"
#include "game/units/Health.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "game/units/Throw.h"
#include "tools/ScratchFolder.h"
#include "tools/SimRun.h"
#include "tools/ToolFiles.h"

namespace tools {

namespace {

using game::GameManager;
using game::GameState;
using game::MapManager;

constexpr int EXIT_CELL = 75;
// Frames the hero's turn is given to take up a tap before the tap counts as refused.
constexpr int TAP_ACCEPT_FRAMES = 30;
// Far beyond any script written by hand or by a tool.
constexpr size_t MAX_SCRIPT_BYTES = 16u << 20;
constexpr const char* TOOL = "valkyn play";

// The words a snapshot uses for units. The cast relies on items of type Enemy being BaseEnemy
// objects. An enemy type without a case falls out of the inner switch to "Enemy", and an item type
// without one gives "Item".
const char* Kind(const game::FieldItem& item) {
    switch (item.FieldItemType) {
    case game::FieldItemType::Player: return "Player";
    case game::FieldItemType::Enemy:
        switch (static_cast<const game::BaseEnemy&>(item).EnemyType) {
        case game::EnemyType::Minotaur: return "Minotaur";
        case game::EnemyType::Demon: return "Demon";
        case game::EnemyType::Skeleton: return "Skeleton";
        case game::EnemyType::Ork: return "Ork";
        }
        return "Enemy";
    case game::FieldItemType::Bomb: return "Bomb";
    case game::FieldItemType::Spear: return "Spear";
    case game::FieldItemType::Rune: return "Rune";
    case game::FieldItemType::Tome: return "Tome";
    case game::FieldItemType::Portal: return "Portal";
    }
    return "Item";
}

// Accepts the text only when all of it is one number within the bounds: "", "12a", "+5" and a
// value too large for an int all fail. On failure out keeps its old value.
bool ParseNumber(const std::string& s, int min, int max, int& out) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return false;
    out = v;
    return true;
}

void Usage(std::ostream& out) {
    out << "Usage: valkyn play --headless --seed S --script FILE [--data DIR]\n"
           "  play the endless run headless from a script and print the outcome as JSON\n"
           "  (level reached, kills, stars, gold, turns, cells tapped)\n"
           "  --data DIR  keep the saves in DIR (default: a scratch folder removed afterwards)\n"
           "Script lines: tap CELL | auto N | button NAME | restart   (# starts a comment)\n";
}

} // namespace

// Blank and comment lines are skipped but still counted, so the number in an error matches the
// line in the script. A # opens a comment only at the start of the first word: in "tap 12 # go" it
// is an extra word and the script is refused.
std::vector<PlayCommand> ParsePlayScript(std::istream& in) {
    std::vector<PlayCommand> script;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#') continue;
        std::string argument, extra;
        words >> argument;
        if (words >> extra) throw std::invalid_argument("line " + std::to_string(number) + ": too many words");
        PlayCommand command;
        // A missing argument arrives here as an empty string, which ParseNumber refuses, so "tap"
        // alone gets the same message as "tap x".
        auto needNumber = [&](int min, int max) {
            if (!ParseNumber(argument, min, max, command.number))
                throw std::invalid_argument("line " + std::to_string(number) + ": '" + word + "' needs a whole number from " +
                                            std::to_string(min) + " to " + std::to_string(max));
        };
        if (word == "tap") {
            command.kind = PlayCommand::Kind::Tap;
            // Only the range is checked here; whether the board has the cell, and whether the hero
            // can act on it, is known when Tap plays the line.
            needNumber(1, 79);
        } else if (word == "auto") {
            command.kind = PlayCommand::Kind::Auto;
            needNumber(1, 100000);
        } else if (word == "button") {
            if (argument.empty()) throw std::invalid_argument("line " + std::to_string(number) + ": 'button' needs a name");
            command.kind = PlayCommand::Kind::Button;
            command.name = argument;
        } else if (word == "restart") {
            if (!argument.empty()) throw std::invalid_argument("line " + std::to_string(number) + ": 'restart' takes nothing");
            command.kind = PlayCommand::Kind::Restart;
        } else {
            throw std::invalid_argument("line " + std::to_string(number) + ": unknown command '" + word + "'");
        }
        script.push_back(command);
    }
    return script;
}

// Only stores its arguments. There is no engine until Begin, which must run before any command.
PlaySession::PlaySession(uint64_t seed, std::filesystem::path dataFolder)
    : _seeder(seed), _dataFolder(std::move(dataFolder)) {}

// The state callback holds this session's pointer, so it is dropped first; states changed while
// the engine is torn down then no longer reach it.
PlaySession::~PlaySession() {
    GameManager::ChangeStateEvent.Unsubscribe(_stateToken);
    _engine.reset();
}

// Keeps the announced states in order, which lets the waits below notice a state that came and
// went between two checks. The two counters are not cleared with the log, and a Defeat counts even
// when the hero then rises from it.
void PlaySession::Listen() {
    _stateToken = GameManager::ChangeStateEvent.Subscribe([this] {
        GameManager* gm = GameManager::Instance.Get();
        if (!gm) return;
        _states.push_back(gm->State);
        if (gm->State == GameState::Victory) ++_levelsWon;
        if (gm->State == GameState::Defeat) ++_defeats;
    });
    _seeder.Listen();
}

// The old engine goes before the new session begins, and the data folder is set before the saves
// are initialised, so that they are looked for in the right place. The seeder, the taps and the
// counters are not reset.
void PlaySession::Begin() {
    _engine.reset();
    // Every launch, the first and every restart, is a game of its own.
    game::Session::Begin();
    Listen();
    _engine = std::make_unique<engine::Engine>();
    engine::Device::SetDataFolder(_dataFolder);
    game::SaveSystem::SyncWrites = false;
    game::SaveSystem::InitSaves();
    // Every level is built from a generator seeded by the run's place in it, however it was
    // reached: played on to, or resumed from the save.
    engine::SceneManager::Register(game::GameScene::NAME, [this] {
        _seeder.SeedLevel();
        game::GameScene::Build();
    });
    LoadGameScene();
}

// The data folder stays the same, so the new launch finds the saves the last one left. Outcome
// still lists the taps and wins from before the restart.
void PlaySession::Restart() { Begin(); }

// The log is emptied before the load, so it holds only states announced from here on.
void PlaySession::LoadGameScene() {
    _states.clear();
    engine::SceneManager::Load(game::GameScene::NAME);
    WaitForHeroTurn();
}

void PlaySession::Frame() { _engine->Frame(); }

// The condition is tested before each frame and once more after the last, so one that already
// holds costs no frame, and a limit of 30 runs at most 30 frames. The caller must look at the
// result to tell success from running out.
bool PlaySession::RunUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        Frame();
    }
    return done();
}

// The pending load is checked too, because the scene about to be left may still stand at
// PlayerTurn while the next one waits to be built.
bool PlaySession::AtHeroTurn() const {
    const GameManager* gm = GameManager::Instance.Get();
    return gm && MapManager::Initialized && gm->State == GameState::PlayerTurn && !engine::SceneManager::HasPendingLoad();
}

bool PlaySession::LeftCycle() const {
    GameManager* gm = GameManager::Instance.Get();
    // A Valkyn who falls for the first time rises into the turn again.
    return gm && (gm->State == GameState::Victory || gm->RunLost() || gm->State == GameState::EndGame);
}

// Also returns when the run has left its turn cycle by a win, a loss or the end, so a caller about
// to act must still check AtHeroTurn.
void PlaySession::WaitForHeroTurn() {
    if (!RunUntil([this] { return AtHeroTurn() || LeftCycle(); }))
        throw std::runtime_error("the run did not reach a hero turn");
}

// Press and release are queued as two separate frames. Nothing happens until the caller runs
// frames, and it takes two to deliver the whole tap.
void PlaySession::TapScreen(float x, float y) {
    _engine->headlessInput().QueueFrame({engine::InputEvent{engine::InputEvent::Type::PointerDown, {x, y}}});
    _engine->headlessInput().QueueFrame({engine::InputEvent{engine::InputEvent::Type::PointerUp, {x, y}}});
}

// Returns once the turn has been played out: at the hero's next turn, at the end of the level or
// run, or at the rune's screen. A tap counts as accepted only when the game enters PlayerExecute
// within the short limit.
void PlaySession::Tap(int cellId) {
    if (!AtHeroTurn()) throw std::runtime_error("tap " + std::to_string(cellId) + ": it is not the hero's turn (" + Status() + ")");
    const std::optional<engine::Vec2> screen = game::CellScreenPoint(cellId);
    if (!screen) throw std::runtime_error("tap " + std::to_string(cellId) + ": no such cell on the board");
    // Taken before the press, to show the board the hero acted on. A refused tap removes it again,
    // which keeps the snapshots in step with the entries of _taps.
    _turnSnapshots.push_back(Snapshot());
    const size_t before = _states.size();
    TapScreen(screen->x, screen->y);
    // Looks only at states logged since the tap, so an earlier turn's PlayerExecute cannot pass
    // for this one. The start is an index into the log, so the log must not be cleared while this
    // is in use.
    auto entered = [this, before](GameState state) {
        return std::find(_states.begin() + static_cast<std::ptrdiff_t>(before), _states.end(), state) != _states.end();
    };
    if (!RunUntil([&] { return entered(GameState::PlayerExecute); }, TAP_ACCEPT_FRAMES)) {
        _turnSnapshots.pop_back();
        throw std::runtime_error("tap " + std::to_string(cellId) + ": the hero cannot act on that cell");
    }
    _taps.push_back(cellId);
    // The power rune's screen holds the turn until a blessing is pressed.
    if (!RunUntil([&] { return LeftCycle() || (AtHeroTurn() && entered(GameState::PlayerTurn)) || game::GameMenu::AwaitsSkillChoice(); }))
        throw std::runtime_error("tap " + std::to_string(cellId) + ": the turn did not come back to the hero");
}

// Gives each cell the hero may go to a score and returns the id of the lowest, or 0 when there is
// no hero on the board or no cell to go to. It looks one move ahead and only chooses; AutoTap
// makes the move.
int PlaySession::ChooseWalkerCell() const {
    const game::Player* hero = game::Player::Instance.Get();
    if (!hero || !hero->CurrentHex) return 0;
    const game::Hex* exit = game::CellById(EXIT_CELL);
    // When the board lacks the exit cell, distances are measured from the world's origin, so a
    // choice is still made.
    const engine::Vec2 goal = exit ? exit->transform().position() : engine::Vec2{};
    std::vector<game::Hex*> candidates;
    // In free walk the whole board is searched for walkable, unoccupied cells; in the other modes
    // the hero's own list of viable cells decides.
    if (hero->Mode == game::PlayerMode::FreeWalk) {
        for (game::Hex* h : MapManager::Hexes)
            if (h->Walkable && !h->Occupant() && h != hero->CurrentHex) candidates.push_back(h);
    } else {
        for (game::Hex* h : hero->ViableHexes)
            if (h != hero->CurrentHex) candidates.push_back(h);
    }
    // Two sources are joined: the mark on the cell itself, and the lists of attacked cells the
    // hero keeps for each kind of enemy. Either is enough.
    auto threatened = [hero](const game::Hex* h) {
        if (h->IsAttackHex()) return true;
        for (const auto& [kind, cells] : hero->EnemyAttackHexs)
            if (std::find(cells.begin(), cells.end(), h) != cells.end()) return true;
        return false;
    };
    // The hop strikes every monster next to the hero both before and after it.
    auto strikes = [hero](const game::Hex* h) {
        // Counts living enemies that neighbour both the hero's present cell and the target. An
        // enemy next to only one of the two adds nothing.
        int count = 0;
        for (const game::Hex* n : h->Neighbors) {
            if (n == h) continue;
            const auto* enemy = dynamic_cast<const game::BaseEnemy*>(n->Occupant());
            if (enemy && !enemy->Dead &&
                std::find(hero->CurrentHex->Neighbors.begin(), hero->CurrentHex->Neighbors.end(), n) != hero->CurrentHex->Neighbors.end())
                ++count;
        }
        return count;
    };
    int best = 0;
    double bestScore = std::numeric_limits<double>::max();
    for (const game::Hex* h : candidates) {
        const engine::Vec2 p = h->transform().position();
        const double distance = std::hypot(static_cast<double>(p.x - goal.x), static_cast<double>(p.y - goal.y));
        // Lower is better. A cell 6 away with two strikes scores 6 - 8 = -2 and beats one 3 away
        // with none. A threatened cell 1 away scores 101, so it loses to an unthreatened one 9
        // away that scores 9.
        const double score = distance + (threatened(h) ? 100.0 : 0.0) - 4.0 * strikes(h);
        // Scores within 1e-9 of each other count as equal and the smaller id wins, so the order of
        // the candidates does not decide: with 31 and 24 both at 5.0, the choice is 24 whichever
        // comes first.
        if (score < bestScore - 1e-9 || (std::abs(score - bestScore) <= 1e-9 && h->HexId < best)) {
            bestScore = score;
            best = h->HexId;
        }
    }
    return best;
}

int PlaySession::AutoTap() {
    if (!AtHeroTurn()) throw std::runtime_error("auto: it is not the hero's turn (" + Status() + ")");
    const int cell = ChooseWalkerCell();
    if (cell == 0) throw std::runtime_error("auto: the hero has no cell to go to");
    Tap(cell);
    return cell;
}

// Presses the centre of the named button, then works out from what changed how long to wait: a
// blessing or a committed action plays the turn out, a mode switch or a closed panel returns at
// once, and anything else must lead out of the scene.
void PlaySession::ClickButton(const std::string& name) {
    engine::GameObject* obj = engine::GameObject::Find(name);
    auto* rect = obj ? obj->GetComponent<engine::RectTransform>() : nullptr;
    if (!rect) throw std::runtime_error("button " + name + ": no such button is showing");
    const engine::Vec2 screen = rect->ScreenCenter();
    if (game::GameMenu::AwaitsSkillChoice()) {
        // A blessing of the rune's screen: the turn goes on to the monsters and back.
        TapScreen(screen.x, screen.y);
        if (!RunUntil([] { return !game::GameMenu::AwaitsSkillChoice(); }, TAP_ACCEPT_FRAMES))
            throw std::runtime_error("button " + name + ": the blessing was not taken");
        WaitForHeroTurn();
        return;
    }
    // The outcome panels' buttons leave the scene (the controller of this one goes); the HUD's
    // ability buttons switch the hero's mode, or commit an action (recall, follow).
    const engine::Ref<GameManager> before = GameManager::Instance;
    const game::Player* hero = game::Player::Instance.Get();
    // Stays empty when there is no hero, and modeChanged is then false whatever happens.
    const std::optional<game::PlayerMode> modeBefore = hero ? std::optional(hero->Mode) : std::nullopt;
    const size_t statesBefore = _states.size();
    auto committed = [this, statesBefore] {
        return std::find(_states.begin() + static_cast<std::ptrdiff_t>(statesBefore), _states.end(),
                         GameState::PlayerExecute) != _states.end();
    };
    auto modeChanged = [&modeBefore] {
        const game::Player* p = game::Player::Instance.Get();
        return p && modeBefore && p->Mode != *modeBefore;
    };
    // A panel's button that closes it (the rate prompt's "Later", the pause menu's "Resume")
    // leaves the run where it was, with whatever lay under the panel.
    const engine::Ref<game::RunPanel> panel = game::RunPanel::Owning(name);
    // Whether a panel owned the button is noted before the press; otherwise a button without a
    // panel would look like one whose panel had gone. A panel counts as gone when it is destroyed,
    // hidden or no longer on top.
    auto panelGone = [&panel, hadPanel = panel.Get() != nullptr] {
        const game::RunPanel* p = panel.Get();
        return hadPanel && (!p || !p->Showing() || game::RunPanel::Topmost() != p);
    };
    TapScreen(screen.x, screen.y);
    // The result is ignored on purpose: a button that leaves the scene may take longer than this
    // limit, and the last wait below gives it more frames.
    RunUntil([&] { return !before.Get() || committed() || modeChanged() || panelGone(); }, TAP_ACCEPT_FRAMES);
    if (before.Get()) {
        // Asked before the mode check, because a press that starts an action may change the mode
        // as well, and the turn must then be played out before returning.
        if (committed()) {
            if (!RunUntil([&] { return LeftCycle() || AtHeroTurn(); }))
                throw std::runtime_error("button " + name + ": the turn did not come back to the hero");
            return;
        }
        if (modeChanged() || panelGone()) return;
        if (!RunUntil([&before] { return !before.Get(); })) throw std::runtime_error("button " + name + ": it led nowhere");
    }
    // The old controller is gone, so the logged states belong to a scene that no longer exists.
    _states.clear();
    WaitForHeroTurn();
}

// Plays the commands in order; the first that throws ends the script. Stopping an auto early is no
// error, and the next command follows.
void PlaySession::Run(const std::vector<PlayCommand>& script) {
    for (const PlayCommand& command : script) {
        switch (command.kind) {
        case PlayCommand::Kind::Tap: Tap(command.number); break;
        case PlayCommand::Kind::Button: ClickButton(command.name); break;
        case PlayCommand::Kind::Restart: Restart(); break;
        case PlayCommand::Kind::Auto:
            // The number limits rounds, not taps. Taking a blessing uses up a round, so "auto 5"
            // that meets one rune screen taps at most four cells.
            for (int i = 0; i < command.number; ++i) {
                AwaitOutcome();
                if (game::GameMenu::AwaitsSkillChoice()) {
                    const std::string blessing = ChooseFortification();
                    if (blessing.empty()) throw std::runtime_error("auto: the rune's screen offers nothing to take");
                    ClickButton(blessing);
                    continue;
                }
                // The run is won, or its panel leads only to the main menu: auto stops there.
                if (Status() == "endgame" || !PassPanels()) break;
                // AutoTap needs the hero's turn, so a state still showing a win or a loss after
                // the panels ends the command here instead of throwing there.
                if (Status() != "playing") break;
                AutoTap();
            }
            break;
        }
    }
}

// Does nothing unless the level was won or the run lost. Otherwise it runs frames until a panel is
// up, the status changes or the scene is replaced, so that PassPanels does not look before the
// panel has come.
void PlaySession::AwaitOutcome() {
    const std::string status = Status();
    if (status != "victory" && status != "defeat") return;
    // The outcome's panel comes in; a won quest stage fades to the next one without any, and a
    // hero raised from the dead plays on.
    const engine::Ref<GameManager> before = GameManager::Instance;
    if (!RunUntil([this, &before, &status] { return !before.Get() || game::RunPanel::TopmostHolding() || Status() != status; }))
        throw std::runtime_error("auto: the " + status + " shows no panel and leads nowhere");
    // The next level came without a panel, so its first hero turn is awaited here, as ClickButton
    // does when a button leads to a new scene.
    if (!before.Get()) {
        _states.clear();
        WaitForHeroTurn();
    }
}

// True means no panel is left, or the rune's screen is waiting for a choice; false means the top
// panel offers only a way out of the run, which is not pressed. A panel that offers neither way
// throws.
bool PlaySession::PassPanels() {
    // Panels over panels (the rate prompt over a won level's) are passed top first.
    constexpr int MAX_PANELS = 16;
    for (int passed = 0; passed < MAX_PANELS; ++passed) {
        if (game::GameMenu::AwaitsSkillChoice()) return true;
        game::RunPanel* panel = game::RunPanel::Topmost();
        if (!panel) return true;
        const engine::Ref<game::RunPanel> shown = panel;
        // One still coming in (or under the curtain) offers its way after a while.
        RunUntil([&shown] {
            const game::RunPanel* p = shown.Get();
            return !p || game::RunPanel::Topmost() != p || !p->WayOn().empty() || !p->WayOut().empty();
        });
        if (shown.Get() != game::RunPanel::Topmost()) continue;
        // The way on is preferred, so a panel that offers both ways is passed rather than ending
        // the auto.
        if (const std::string way = panel->WayOn(); !way.empty()) {
            ClickButton(way);
            continue;
        }
        if (!panel->WayOut().empty()) return false;
        throw std::runtime_error("auto: the panel " + panel->Name() + " shows no button to go on");
    }
    throw std::runtime_error("auto: panel after panel, the run never came back");
}

// Run and AwaitOutcome compare these words as well as print them, so a changed word must change
// there too. A Defeat that has not lost the run is "rising", which keeps AwaitOutcome from waiting
// for a panel.
std::string PlaySession::Status() const {
    GameManager* gm = GameManager::Instance.Get();
    if (!gm) return "no game";
    switch (gm->State) {
    case GameState::Victory: return "victory";
    case GameState::Defeat: return gm->RunLost() ? "defeat" : "rising";
    case GameState::EndGame: return "endgame";
    default: return "playing";
    }
}

// Each source may be absent, for instance after a failed start, and then its numbers read 0. The
// taps and the two win and loss counts come from the session and span every level and restart.
nlohmann::ordered_json PlaySession::Outcome() const {
    const GameManager* gm = GameManager::Instance.Get();
    const MapManager* map = MapManager::Instance.Get();
    const auto& general = game::SaveSystem::CurrentGeneralSave;
    nlohmann::ordered_json taps = _taps;
    return {{"status", Status()},
            {"level", map ? map->Level : 0},
            {"kills", gm ? gm->Counters.Kills : 0},
            {"stars", gm ? gm->Counters.TotalStars : 0},
            {"gold", general ? general->GoldCoins : 0},
            {"turns", gm ? gm->Counters.TotalTurns : 0},
            {"levelsWon", _levelsWon},
            {"defeats", _defeats},
            {"taps", taps}};
}

nlohmann::ordered_json PlaySession::Snapshot() const { return BoardSnapshot(); }

// Reads the live board without changing it. The hero and the counters are left out when their
// objects do not exist.
nlohmann::ordered_json BoardSnapshot() {
    const GameManager* gm = GameManager::Instance.Get();
    const MapManager* map = MapManager::Instance.Get();
    const game::Player* hero = game::Player::Instance.Get();
    nlohmann::ordered_json cells = nlohmann::ordered_json::array();
    for (const game::Hex* h : MapManager::Hexes) {
        nlohmann::ordered_json cell{{"id", h->HexId}};
        // Set by lava, a spear or a living unit. Cells with none of these are left out, so an id
        // that is not listed means a plain empty cell.
        bool worth = false;
        if (h->HexType == game::HexType::Lava) cell["lava"] = worth = true;
        if (h->HasSpear) cell["spear"] = worth = true;
        // A dead unit still standing on its cell is not reported, though the cell is listed if it
        // has lava or a spear.
        if (const game::FieldItem* item = h->Occupant(); item && !item->Dead) {
            worth = true;
            cell["unit"] = Kind(*item);
            if (const auto* enemy = dynamic_cast<const game::BaseEnemy*>(item)) {
                cell["stunned"] = enemy->Stunned;
                if (const auto* ork = dynamic_cast<const game::Ork*>(enemy)) {
                    cell["holdingBomb"] = ork->HoldingBomb;
                    cell["turnsSinceThrow"] = ork->TurnsSinceThrow;
                }
            }
        }
        if (worth) cells.push_back(cell);
    }
    nlohmann::ordered_json bombs = nlohmann::ordered_json::array();
    // The holder may also contain bombs that are not in play, so only those with a cell and not
    // dead are taken.
    if (gm && gm->PooledObjectHolder)
        for (const game::Bomb* bomb : gm->PooledObjectHolder->GetComponentsInChildren<game::Bomb>())
            if (bomb->CurrentHex && !bomb->Dead) bombs.push_back(bomb->CurrentHex->HexId);
    // Sorted so that the order of the pool's children does not show: equal boards give equal
    // lists.
    std::sort(bombs.begin(), bombs.end());
    nlohmann::ordered_json snapshot{{"level", map ? map->Level : 0}, {"cells", cells}, {"bombs", bombs}};
    if (hero) {
        // The mode is written as its enum number, so reordering PlayerMode changes the output. A
        // hero without a cell reads as cell 0.
        snapshot["hero"] = {{"cell", hero->CurrentHex ? hero->CurrentHex->HexId : 0},
                            {"hearts", hero->Health ? hero->Health->CurrentHealth : 0},
                            {"maxHearts", hero->Health ? hero->Health->TotalHealth : 0},
                            {"beenHit", hero->Health && hero->Health->BeenHit},
                            {"mana", hero->Mana ? hero->Mana->CurrentMana : 0},
                            {"mode", static_cast<int>(hero->Mode)},
                            {"holdingTome", hero->HoldingTome},
                            {"skills", hero->AccruedSkills.size()}};
    }
    if (gm) {
        snapshot["counters"] = {{"kills", gm->Counters.Kills},
                                {"killsThisGame", map ? map->KillsThisGame : 0},
                                {"totalTurns", gm->Counters.TotalTurns},
                                {"turnsThisGame", gm->Counters.TurnsThisGame},
                                {"totalStars", gm->Counters.TotalStars},
                                {"turnsRequiredForBonus", gm->Counters.TurnsRequiredForBonus},
                                {"timesVisitedRune", gm->Counters.TimesVisitedRune},
                                {"orcsKilled", gm->Counters.OrcsKilled},
                                {"skeletonsKilled", gm->Counters.SkeletonsKilled},
                                {"enemiesKilledSinceTome", gm->Counters.EnemiesKilledSinceTome},
                                {"turnsSinceManaUse", gm->Counters.TurnsSinceManaUse},
                                {"turnsRequiredForRegen", gm->Counters.TurnsRequiredForRegen}};
    }
    return snapshot;
}

// Returns 0 when the script played through, 1 when the play failed, and 2 when the arguments, the
// script or the folder were refused. With 2 nothing is written to out; with 1 the outcome still
// is.
int RunPlayTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        Usage(out);
        return 0;
    }
    bool headless = false;
    std::optional<uint64_t> seed;
    std::string scriptPath;
    std::string dataFolder;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option given as the last word, without its value, matches no branch and is reported
        // as unexpected. When an option is repeated, the last value wins.
        const bool hasValue = i + 1 < args.size();
        if (a == "--headless") {
            headless = true;
        } else if (a == "--seed" && hasValue) {
            const std::string& s = args[++i];
            uint64_t v = 0;
            // Parsed as unsigned, so "-1" is refused, and so is 18446744073709551616, one above
            // the largest seed.
            auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
                err << ErrorLine(
                    TOOL, "the seed must be a whole number from 0 to 18446744073709551615, not '" + s + "'");
                return 2;
            }
            seed = v;
        } else if (a == "--script" && hasValue) {
            scriptPath = args[++i];
        } else if (a == "--data" && hasValue) {
            dataFolder = args[++i];
        } else {
            err << ErrorLine(TOOL, "unexpected '" + a + "' (try valkyn play --help)");
            return 2;
        }
    }
    if (!headless || !seed || scriptPath.empty()) {
        err << ErrorLine(TOOL, "expected --headless --seed S --script FILE (try valkyn play --help)");
        return 2;
    }
    std::vector<PlayCommand> script;
    // The whole script is parsed before any folder is made or engine started, so a mistake in its
    // last line is reported without playing the first.
    try {
        std::istringstream text(ReadInputFile(scriptPath, MAX_SCRIPT_BYTES));
        script = ParsePlayScript(text);
    } catch (const std::exception& e) {
        err << ErrorLine(TOOL, scriptPath + ": " + e.what());
        return 2;
    }
    // Declared outside the session's block, so the folder outlives the engine that keeps its saves
    // there.
    std::optional<ScratchFolder> scratch;
    if (dataFolder.empty()) {
        try {
            scratch.emplace("valkyn-play");
        } catch (const std::filesystem::filesystem_error& e) {
            err << ErrorLine(TOOL, ScratchFolderProblem(e));
            return 2;
        }
        dataFolder = scratch->path().string();
    } else {
        try {
            PrepareFolder(dataFolder);
        } catch (const ToolFileError& e) {
            err << ErrorLine(TOOL, "the data folder " + dataFolder + ": " + e.what());
            return 2;
        }
    }
    // The game's log would mix with the JSON on the way out.
    engine::Log::SetSink([&err](engine::LogLevel level, std::string_view line) {
        if (level == engine::LogLevel::Error) err << Escaped(line) << "\n";
    });
    // The sink holds a reference to err, which belongs to the caller, so it must be taken off on
    // every way out, exceptions included.
    struct SinkReset {
        ~SinkReset() { engine::Log::SetSink(nullptr); }
    } sinkReset;
    int status = 0;
    nlohmann::ordered_json outcome;
    {
        // The block ends the session, and the engine with it, while the log sink is still in place
        // and before the JSON is written.
        PlaySession session(*seed, dataFolder);
        try {
            session.Begin();
            session.Run(script);
        } catch (const std::exception& e) {
            err << ErrorLine(TOOL, e.what());
            status = 1;
        }
        // Outside the try, so a script that failed halfway still reports the level, kills and taps
        // it reached.
        outcome = session.Outcome();
    }
    out << outcome.dump() << "\n";
    return status;
}

// Skips the program's name and the command word, so argc must be at least 2.
int RunPlayTool(int argc, char** argv) {
    std::vector<std::string> args(argv + 2, argv + argc);
    return RunPlayTool(args, std::cout, std::cerr);
}

} // namespace tools
