#pragma once
// game::Session: the one owner of what lives across scenes for one running game. Beginning a
// session is the one and only reset: every piece of state below takes its first value again,
// so the window, each tool, each of the sim's workers, the test harness and the tests start a
// game by beginning a session and never clear statics by hand.
//
// The state is declared where the game uses it, under the names the rules give it, as a
// SessionState (class types) or a SessionValue (numbers and flags); each registers itself with
// the session when the program starts. The inventory, as `Session::Inventory()` lists it:
//
// - save records: SaveSystem::CurrentPlayerSave, CurrentGeneralSave, CurrentSettingsSave, the
//   report hook ReportGeneral, ScrambleKey, SyncWrites, whether the saves were loaded and the
//   files set aside;
// - the quest catalogue: QuestHelper::Quests, its generator Rand, FriendlySkillTypes,
//   ComingFromQuestId;
// - the random generators: Helpers::Random (the shared one) and Helpers::SoundRandom;
// - the board's cell index: MapManager::Hexes, MapManager::Initialized and its retry count;
// - the scene controllers' Instance references (GameManager, MapManager, GameMenu, Player,
//   TurnHud, OutcomePresenter, LevelChanger, ObjectPooler, BackendHelper);
// - the game's static events (GameManager's turn and outcome events, Common's highlight
//   events, the hero's, his hearts' and mana's, the level builder's, gold);
// - the audio manager's state (its instance, the last time each effect played, the music);
// - the effect sounds' board switch (PlaySoundOnShow::BoardInitialized);
// - the backend client: the server's URL, its worker and connection (a new session stops
//   them), whether the login has begun, the remembered password, the fixed date of tests.
//
// Not in the session: the engine's own world (objects, scenes, physics), which each engine
// instance owns, and the art and sound caches, which hold only what the build ships and are the
// same for every game.
#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace game {

class Session {
public:
    // Starts a fresh game: every entry of the inventory takes its first value. Nothing of the
    // game's scenes may be alive (a game object subscribed to an event would lose its handler).
    static void Begin();
    // The names of every piece of state the session owns, in registration order.
    static std::vector<std::string> Inventory();
    // Sessions begun in this process.
    static uint64_t Count();

    // Called by SessionState and SessionValue when the program starts.
    static void Register(const char* name, std::function<void()> reset);
};

// A piece of session state of class type: it is a T (call sites use it as one) that goes back
// to its first value when a session begins. Events are cleared in place, so tokens handed out
// before stay unique.
template <class T>
class SessionState : public T {
public:
    explicit SessionState(const char* name) : T() {
        Session::Register(name, [this] { Reset([] { return T(); }); });
    }
    // The first value is made by the factory, again at every session.
    template <std::invocable F>
        requires std::same_as<std::invoke_result_t<F>, T>
    SessionState(const char* name, F first) : T(first()) {
        Session::Register(name, [this, first] { Reset(first); });
    }
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;

    using T::operator=;

private:
    template <class F>
    void Reset(const F& first) {
        if constexpr (requires(T& t) { t.Clear(); }) {
            this->Clear();
        } else {
            static_cast<T&>(*this) = first();
        }
    }
};

// A number or flag of the session.
template <class T>
class SessionValue {
public:
    SessionValue(const char* name, T first = T()) : _value(first) {
        Session::Register(name, [this, first] { _value = first; });
    }
    SessionValue(const SessionValue&) = delete;
    SessionValue& operator=(const SessionValue&) = delete;

    SessionValue& operator=(T value) {
        _value = value;
        return *this;
    }
    operator T() const { return _value; }
    T operator->() const
        requires std::is_pointer_v<T>
    {
        return _value;
    }
    T& Get() { return _value; }

private:
    T _value;
};

} // namespace game
