#pragma once
// One headless run of the endless game played by a bot, frame by frame through the real pointer
// path: the monkey ("random") taps anything at any moment, the greedy bot plays to survive and
// progress. It can check the board's invariants after every frame, record every input and a
// snapshot of the board at every hero turn (the stuff of a replay), and play recorded inputs
// back, comparing each hero turn with the recording.
//
// A run starts at level 1 (or at a quest) in its own data folder and ends at defeat, at the
// portal, when the only way on from a panel is the main menu (a quest won), when the board
// breaks an invariant, when it stops advancing, or at the caps of SimSettings. Whatever panel
// shows is passed as a player would: the bots ask the panel on top for its way on (RunPanel).
#include <array>
#include <map>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/models/Enums.h"

namespace tools {

enum class SimPolicy { Random, Greedy };

const char* SimPolicyName(SimPolicy policy);

struct SimSettings {
    uint64_t seed = 1;
    SimPolicy policy = SimPolicy::Greedy;
    // The setting that makes every action take two taps.
    bool twoTap = false;
    float step = 1.0f / 60.0f;
    bool check = false;
    // Caps that end a run that neither dies nor wins: hero turn cycles and simulated seconds.
    int maxTurns = 600;
    double maxSeconds = 3600.0;
    // Frames after which the run stops (0: none); a replay of a frame-timed recording ends there.
    int64_t maxFrames = 0;
    // The greedy bot takes skill cards at the rune (else only the blessings).
    bool takeSkills = true;
    // Quests instead of the endless run: the catalogue of this many quests (0: the endless run).
    // A run begins at the quest its seed picks and goes on quest after quest while the won
    // quest's panel offers the next one.
    int quests = 0;
    // The endless run begins at this level (a fresh hero), so that what comes later in a run
    // (the rate prompt after level 9) is in play for a bot that seldom gets there.
    int startLevel = 1;
    // The hero class the runs are played with; with heroSelection the run starts at the main
    // menu and the bot picks the class on hero selection (as a player who bought it).
    game::GearSet gear = game::GearSet::Valkyn;
    bool heroSelection = false;
};

// One input: a pointer event or key at a frame (the monkey), or an action at a hero turn or on
// a victory panel (the greedy bot), which is played when the run next waits for one.
struct SimInput {
    enum class Kind { Down, Up, Key, Cell, Button };
    Kind kind = Kind::Down;
    int64_t frame = 0;
    int turn = 0;
    float x = 0.0f;
    float y = 0.0f;
    int cell = 0;
    // The key (Escape, Q) or the button.
    std::string name;
};

// The board and counters at the start of a hero turn.
struct TurnRecord {
    int turn = 0;
    int64_t frame = 0;
    nlohmann::ordered_json snapshot;
};

// Kinds of monster, then the bomb, then the rest.
constexpr int SOURCE_COUNT = 6;
constexpr int SOURCE_BOMB = 4;
constexpr int SOURCE_OTHER = 5;
const char* SourceName(int source);

// What the hero did, by kind, as the game showed it: a committed action of each kind, the strikes
// after his moves, his lunges that hit.
constexpr int ACTION_COUNT = 11;
enum class HeroAction { Hop, Strike, Lunge, Defend, Throw, Recall, Follow, Leap, Bash, Judgment, ClassAbility };
const char* ActionName(int action);

struct SimResult {
    uint64_t seed = 0;
    // "won" (the portal), "defeat", "cap", "boxed" (the hero has no cell to act on), "violation",
    // "stall", "diverged" (a replay), "script end" (a replay's inputs ran out) or "crash".
    std::string end;
    std::string detail;
    // The level reached; in a quest run the quest stages entered, quest after quest.
    int level = 1;
    int turnCycles = 0;
    int64_t frames = 0;
    double simSeconds = 0.0;
    double wallSeconds = 0.0;
    std::array<int, 4> kills{};
    std::array<int, SOURCE_COUNT> heartsLost{};
    // The source of the last heart lost, when the run ended in defeat.
    int deathCause = -1;
    std::array<int, ACTION_COUNT> actions{};
    // The skills taken on the rune's screens, by the type's name.
    std::map<std::string, int> skills;
    std::string replayFile;

    nlohmann::ordered_json ToJson() const;
    static SimResult FromJson(const nlohmann::json& j);
};

class SimRun {
public:
    // Saves go to dataFolder, which the run neither creates nor removes.
    SimRun(SimSettings settings, std::filesystem::path dataFolder);
    ~SimRun();
    SimRun(const SimRun&) = delete;
    SimRun& operator=(const SimRun&) = delete;

    // Keep every input and a snapshot at every hero turn.
    void SetRecording(bool on) { _recording = on; }
    // Play these inputs instead of the policy's. Frame inputs are played at their frames;
    // actions when the run waits at a hero turn or a victory panel.
    void SetScript(std::vector<SimInput> inputs);
    // Called at every hero turn with its snapshot; returning false ends the run as "diverged".
    void SetTurnCheck(std::function<bool(const TurnRecord&)> check) { _turnCheck = std::move(check); }
    // Throws the scene away after the given hero turn and resumes from the files, as a process
    // that was killed and started again.
    void SetRestartAfterTurn(int turn) { _restartAfterTurn = turn; }
    // Called with each input line as it is taken, so that a run that kills its process still
    // leaves its inputs behind.
    void SetInputSink(std::function<void(const SimInput&)> sink) { _inputSink = std::move(sink); }

    // Called after every frame of the engine (the clip tool draws and records it).
    void SetFrameHook(std::function<void()> hook) { _frameHook = std::move(hook); }

    SimResult Play();

    const SimSettings& Settings() const { return _settings; }
    const std::vector<SimInput>& Inputs() const { return _inputs; }
    const std::vector<TurnRecord>& Turns() const { return _turns; }

private:
    struct State;
    void Begin();
    void Step();
    void Observe();
    void RandomInputs();
    void GreedyInputs();
    void ScriptInputs();
    bool GreedyAtHeroTurn();
    // Presses the way on of the panel on top; true when a panel took the bot's turn.
    bool PassPanel();
    void StartQuest();
    // The class ability when it is ready and worth its kills; false when the bot goes on without.
    bool GreedyClassAbility();
    // In the main menu: Play, then the class on hero selection. False outside the menu.
    bool HeroSelectionInputs();
    void BeginAction();
    void FinishAction();
    void PlayCell(int cell);
    void PlayButton(const std::string& name);
    void Queue(const SimInput& input);
    void Take(const SimInput& input);
    void Commit(const SimInput& input);
    bool Awaiting();
    void End(const std::string& end, const std::string& detail = {});

    SimSettings _settings;
    std::filesystem::path _dataFolder;
    std::unique_ptr<State> _s;
    bool _recording = false;
    std::vector<SimInput> _script;
    size_t _scriptAt = 0;
    bool _scripted = false;
    std::function<bool(const TurnRecord&)> _turnCheck;
    std::function<void(const SimInput&)> _inputSink;
    std::function<void()> _frameHook;
    int _restartAfterTurn = -1;
    std::vector<SimInput> _inputs;
    std::vector<TurnRecord> _turns;
    SimResult _result;
};

// The board and the run's counters as they are now (the snapshot of PlaySession).
nlohmann::ordered_json BoardSnapshot();
// The cell the greedy bot hops to (or walks to freely) at a hero turn, given the cells it chose
// lately; 0 when there is none. The whole bot also weighs the abilities (GreedyPlan.h).
int ChooseGreedyCell(const std::vector<int>& recent);
// The bots' blessing at the power rune's screen: one more heart while there is room, else the
// heal; empty when neither can be taken.
std::string ChooseFortification();
// The greedy bot's card at the rune's screen: the offered skill it ranks highest among those the
// hero can pay; empty when there is none.
std::string ChooseSkillCard();
// What the greedy bot takes at the rune's screen: a card, else a blessing; empty when nothing
// can be taken.
std::string ChooseAtSkillScreen();
// The quest a quest run of this seed begins with, from the current catalogue; 0 when it is empty.
int SimQuestFor(uint64_t seed);
// The object names of everything on the open rune's screen that a tap could choose: the cards,
// then the two blessings.
std::vector<std::string> SkillScreenChoices();

} // namespace tools
