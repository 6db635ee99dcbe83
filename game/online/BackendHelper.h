#pragma once
// The client of the game's backend service (valkyn-server). Every call goes out on a worker
// thread of its own and answers on the main thread, in the component's Update; no call ever
// blocks a frame, and every call has a time limit. The local records change first: gold, for
// one, is kept here and nowhere else, and every award is written at once, so an award is never
// lost to a failed connection.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"
#include "game/misc/Session.h"

namespace game {

// Analytics events; the number is the event's value, the name is what the server stores.
enum class PlayerEvents : int32_t {
    StartedTutorial = 0,
    FinishedTutorial = 1,
    FailedTutorial = 2,
    StartedGameFromTutorial = 3,
    StartedGame = 4,
    Defeat = 5,
    Endgame = 6,
    StartedQuest = 7,
    FailedQuest = 8,
    FinishedQuest = 9,
    PurchaseCharacter = 13,
    SelectedSkill = 14,
};
const char* PlayerEventsName(PlayerEvents e);

// One value of an event's body: a string (enumeration values are sent by name), a whole number,
// a float or true/false.
using EventValue = std::variant<std::string, int64_t, double, bool>;

// What the main menu shows of the community's kills.
struct Statistics {
    int64_t GlobalKills = 0;
    int64_t PlayerKills = 0;
};

class BackendClient;

class BackendHelper : public engine::Component {
public:
    static inline SessionState<engine::Ref<BackendHelper>> Instance{"BackendHelper::Instance"};
    // The backend is being used; false skips SaveGeneral's reports, the main menu's statistics
    // and GetData's fetch. Once false it stays false for the process.
    static inline SessionValue<bool> Online{"BackendHelper::Online", false};

    // The meta-progress record is in place (from the server or the local fallback).
    static inline SessionState<engine::Event<>> DataLoaded{"BackendHelper::DataLoaded"};
    // The new gold total, after every award and every purchase.
    static inline SessionState<engine::Event<int32_t>> GoldUpdated{"BackendHelper::GoldUpdated"};
    // After BuyCharacter: success and the class's id, or false and a message.
    static inline SessionState<engine::Event<bool, std::string>> CharacterPurchaseResult{
        "BackendHelper::CharacterPurchaseResult"};
    // Something the player must know about their progress (gold the server refused, the game's
    // own server set aside); kept for TakeNotices as well.
    static inline SessionState<engine::Event<std::string>> Notice{"BackendHelper::Notice"};
    // The reports that change the record go through a queue in the data folder
    // (outbox.json) whenever a server is named; the window sets this so that they are kept
    // even when its own server could not start. Tools without a server send nothing.
    static inline SessionValue<bool> KeepReports{"BackendHelper::KeepReports", false};
    // The server is the window's own, in this process: reachable without a network.
    static inline SessionValue<bool> OwnServer{"BackendHelper::OwnServer", false};
    // The server is reached over plain HTTP on another machine (the player allowed it): the
    // account panel warns.
    static inline SessionValue<bool> InsecureServer{"BackendHelper::InsecureServer", false};
    // Something the player must know, from outside the helper (the window's server settings).
    static void TellPlayer(const std::string& text);
    // A progress text for the splash screen ("Gathering save data", …).
    static inline SessionState<engine::Event<std::string>> StatusText{"BackendHelper::StatusText"};

    // Where the server is: the base URL ("http://127.0.0.1:8480"). The window sets it before the
    // first scene: a configured server, or the one it runs in-process. Empty: no server at all
    // (headless tools and most tests), as if the device had no network.
    static void SetServerUrl(std::string url);
    static const std::string& ServerUrl();
    // Stops the worker thread: the waiting reports get up to a second to reach the server (the
    // rest stay queued for the next start), other calls under way are cut off and dropped, no
    // answer is handled any more. The window calls it when it closes, before it stops its own
    // server; a new session does the same by itself.
    static void Disconnect();

    // The player chose to play offline ("Start offline" on the splash): Online becomes false,
    // every call under way is cut off at once and no late answer changes anything.
    static void GoOffline();

    // The date the quest count is reckoned from, as YYYYMMDD; 0 (the default) is today's local
    // date. Tests set it to replay a given day.
    static inline SessionValue<int32_t> FixedDate{"BackendHelper::FixedDate", 0};

    // Writes one analytics event; with no key the event has no body at all (not even "class").
    static void TriggerEvent(PlayerEvents eventType);
    static void TriggerEvent(PlayerEvents eventType, const std::string& key, EventValue value);
    static void TriggerEvent(PlayerEvents eventType, const std::string& key, EventValue value, const std::string& key2,
                             EventValue value2);

    // Fetches and merges the meta-progress record, then raises DataLoaded.
    void GetData();
    // The local fallback of GetData: msg on the splash, the local record (a new one when there
    // is none) with its QuestAmount raised to the day count, DataLoaded. Writes nothing.
    void ExecuteLoadErrorHandler(const std::string& msg, int32_t fallbackQuestAmount);
    // The whole days from 1 October 2018 to today's local date (or FixedDate).
    static int32_t DaysSinceFirstQuest();
    // The phones' login by device id (create the account): GetData on success; offline, then
    // GetData, on failure. The desktop logs in by custom id at start instead.
    void NewFrictionlessLogin();

    void BuyCharacter(const std::string& characterId, int32_t price);
    static void CompleteLevels(const std::string& questOrTutorial, const std::vector<int32_t>& levelsToAdd);
    static void AddToDailyStreak(bool resetStreak, int32_t currentDailyId);
    static void AddKills(int32_t killsToAdd);
    static void AddGamesPlayed();
    // Credits gold to the player: the local total grows (it never wraps past the largest
    // count), the general record is written, "addGold" goes out and GoldUpdated is raised,
    // online or not.
    static void AddGold(int32_t goldAmount);
    // Runs a server-side script; its result and its error are ignored.
    static void ExecuteScript(const std::string& functionName, const std::string& argumentsJson);
    // "getStatistics" for the main menu: the callback runs on the main thread with the numbers,
    // or with nothing on any failure (never called when offline).
    static void GetStatistics(std::function<void(std::optional<Statistics>)> done);

    // The login panel: e-mail and password from its fields. The callback runs on the main thread
    // with nothing on success or the server's message. A success remembers the credentials,
    // links this device to the account (forced) so that every later start reaches it, goes
    // online and merges the account's record as at the start.
    void Login(const std::string& email, const std::string& password, std::function<void(std::optional<std::string>)> done);
    void Register(const std::string& email, const std::string& password,
                  std::function<void(std::optional<std::string>)> done);
    // The remembered credentials for the panel's fields (missing ones empty). The password
    // comes from the protected store, read off the main thread when the helper starts: until that
    // read is done only a password of an earlier version (the "password" preference) is there.
    static std::pair<std::string, std::string> GetCredentials();
    // The e-mail address of the account signed in to, or empty for the device's own account.
    static const std::string& SignedInAs();
    // Back to the device's own account: logged in with the device's id, the device linked to it
    // again, its record merged. The callback runs with nothing on success or the server's message.
    void SignOut(std::function<void(std::optional<std::string>)> done);
    // The same, once the protected store has been read; the callback runs on the main thread.
    static void GetCredentials(std::function<void(std::pair<std::string, std::string>)> done);
    // Remembers the credentials after a successful login or registration: the e-mail in the
    // preferences ("email", scrambled), the password in the protected store (off the main
    // thread); a "password" preference of an earlier version goes once the store has it.
    static void SaveCredentials(const std::string& email, const std::string& password);

    // Whether the platform's game services have a signed-in player (none on the desktop).
    static bool IsNativeAuthenticated();
    // The game services (achievements, leaderboards) of the backend account, which is the
    // game-services player on the desktop: one call under /v1/, its handler run on the main
    // thread with whether the server took it and the answer's body. Offline it runs at once
    // with false.
    static void GameServicesCall(const std::string& method, const std::string& path, const std::string& bodyJson,
                                 std::function<void(bool ok, const std::string& body)> done);

    // For tests and the frame benchmark: calls sent and not yet answered.
    static int PendingCalls();
    // Reports in the queue that the server has not acknowledged yet.
    static size_t ReportsWaiting();
    // The notices not yet shown; the list is emptied.
    static std::vector<std::string> TakeNotices();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void LoginWith(const std::string& path, const std::string& body, std::function<void(bool)> then);
    void LoginOwnAccount();
    void AccountLogin(const std::string& path, const std::string& email, const std::string& password,
                      std::function<void(std::optional<std::string>)> done);

    std::string _uniqueDeviceId;
    // This one found another helper in place and goes.
    bool _duplicate = false;
    uint64_t _skillToken = 0;
};

} // namespace game
