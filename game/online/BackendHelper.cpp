#include "game/online/BackendHelper.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/device/Device.h"
#include "engine/device/Preferences.h"
#include "game/models/Enums.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendClient.h"
#include "game/online/CredentialStore.h"
#include "game/online/Outbox.h"
#include "game/online/ServerRecords.h"
#include "game/ui/SelectSkill.h"

namespace game {

namespace {

using ojson = nlohmann::ordered_json;

constexpr const char* PURCHASE_FAILED = "Something went wrong.";
constexpr const char* EMAIL_PREFERENCE = "email";
// The e-mail account this device is linked to (scrambled as "email" is); none: the device's own.
constexpr const char* ACCOUNT_PREFERENCE = "account";
// Written by earlier versions; read, never written.
constexpr const char* LEGACY_PASSWORD_PREFERENCE = "password";
// The server takes at most this much in one "updateStatistic" or "addGold".
constexpr int32_t MAX_AMOUNT_PER_CALL = 1000;
// No award or level comes near this; beyond it an amount is cut, not sent as a flood of calls.
constexpr int32_t MAX_AMOUNT = 16 * MAX_AMOUNT_PER_CALL;
// And at most this many ids in one "completedLevel".
constexpr size_t MAX_LEVELS_PER_CALL = 1000;

// An empty address keeps Start from going online.
SessionState<std::string> g_url{"BackendHelper::ServerUrl"};
// Shared so that Update and Disconnect can hold the client while it is being replaced or dropped.
SessionState<std::shared_ptr<BackendClient>> g_client{"BackendHelper::Client"};
// Login happens once per game, whichever helper starts first.
SessionValue<bool> g_loginStarted{"BackendHelper::LoginStarted", false};

// The protected store's answer, read once per game off the main thread.
struct RememberedPassword {
    // Set when the read begins, while Read is set when it is over; a request arriving between the
    // two is parked in Waiting.
    bool Asked = false;
    bool Read = false;
    // The account that Password belongs to; the two are used together only while this matches the
    // email in the preferences.
    std::string Email;
    std::string Password;
    std::vector<std::function<void(std::pair<std::string, std::string>)>> Waiting;
};
SessionState<RememberedPassword> g_remembered{"BackendHelper::RememberedPassword"};

// Which store keeps the password is said once per process.
bool g_storeLogged = false;

// The client is rebuilt when none exists or when its address differs from g_url. Use the reference
// at once and do not store it: SetServerUrl and Disconnect both let go of the client behind it.
BackendClient& Client() {
    if (!g_client || g_client->Url() != g_url) g_client = std::make_shared<BackendClient>(g_url);
    return *g_client;
}

void SendScript(const std::string& name, const ojson& argument, bool once, BackendClient::Handler handler = {}) {
    BackendClient::Call call;
    call.Path = "/v1/scripts/" + name;
    // Text that is not valid UTF-8 gets replacement characters here; the default handler would
    // throw out of the caller instead.
    call.Body = argument.dump(-1, ' ', false, ojson::error_handler_t::replace);
    // The key is made once, when the call is built, so a resend of the same call carries the same
    // key and the server can recognise it.
    if (once) call.IdempotencyKey = BackendClient::NewIdempotencyKey();
    Client().Send(std::move(call), std::move(handler));
}

std::string ErrorText(const BackendAnswer& answer);

SessionState<std::shared_ptr<Outbox>> g_outbox{"BackendHelper::Outbox"};
// The login of this game succeeded: reports may go out.
SessionValue<bool> g_loggedIn{"BackendHelper::LoggedIn", false};
// The reports' current chain (a lost report stops the rest of its chain) and when the waiting
// reports are tried again.
SessionValue<uint64_t> g_chain{"BackendHelper::Chain", 1};
SessionState<std::chrono::steady_clock::time_point> g_retryAt{"BackendHelper::RetryAt"};
constexpr std::chrono::seconds RETRY_EVERY{5};

bool UsesOutbox() { return BackendHelper::KeepReports || !BackendHelper::ServerUrl().empty(); }

Outbox& Reports() {
    const std::shared_ptr<Outbox>& current = g_outbox;
    if (!current || current->File().parent_path() != engine::Device::DataFolder())
        g_outbox = std::make_shared<Outbox>(engine::Device::DataFolder());
    return *static_cast<std::shared_ptr<Outbox>&>(g_outbox);
}

bool CanSendReports() { return BackendHelper::Online && g_loggedIn && UsesOutbox(); }

// Hands every waiting report not yet under way to the client, in order, on the current chain.
void SendWaitingReports() {
    if (!CanSendReports()) return;
    Reports();
    std::shared_ptr<Outbox> outbox = g_outbox;
    for (Outbox::Entry& e : outbox->TakeUnsent()) {
        BackendClient::Call call;
        call.Path = "/v1/scripts/" + e.Script;
        call.Body = e.Argument.dump(-1, ' ', false, ojson::error_handler_t::replace);
        call.IdempotencyKey = e.Key;
        call.Chain = g_chain;
        call.OnWorker = [outbox, key = e.Key](const BackendAnswer& answer) {
            if (answer.Ok()) outbox->Acknowledged(key);
            else if (answer.WorthRetrying()) outbox->NotDelivered(key);
            else outbox->Refused(key, ErrorText(answer));
        };
        Client().Send(std::move(call));
    }
}

// A report that changes the player's record: kept until the server has it (or sent once, for
// the tools that have no server at all).
void Report(const std::string& script, const ojson& argument) {
    if (!UsesOutbox()) {
        SendScript(script, argument, true);
        return;
    }
    Reports().Add(script, argument);
    SendWaitingReports();
}

// What the player must be told, for the next notice on screen.
SessionState<std::vector<std::string>> g_notices{"BackendHelper::Notices"};
// Whom the session belongs to: an e-mail address, or empty for the device's own account.
SessionState<std::string> g_signedInAs{"BackendHelper::SignedInAs"};
// Quitting waits this long for the server to take the waiting reports.
constexpr std::chrono::milliseconds QUIT_FLUSH{1000};

void Tell(const std::string& text) {
    engine::Log::Warning(text);
    g_notices.push_back(text);
    BackendHelper::Notice.Invoke(text);
}

// The local record holds something of the player's (a device id that went missing with it is
// not a first launch).
bool HasLocalProgress() {
    const auto& g = SaveSystem::CurrentGeneralSave;
    if (!g) return false;
    return g->GoldCoins > 0 || (g->CompletedQuests && !g->CompletedQuests->empty()) ||
           (g->CompletedTutorials && !g->CompletedTutorials->empty()) || (g->Characters && !g->Characters->empty());
}

void LoggedIn() {
    g_loggedIn = true;
    g_chain = g_chain + 1;
    SendWaitingReports();
}

// Gold the player has seen is never fewer after the merge: the server's, with what is still on
// its way to it, or the local total when that is more (the server lost it: its data was reset,
// a report was lost before it was queued); the difference is then sent.
void MergeGold(GeneralSave& server, const GeneralSave& local, int64_t& goldToSend) {
    const int64_t serverWithWaiting = static_cast<int64_t>(server.GoldCoins) + (UsesOutbox() ? Reports().GoldWaiting() : 0);
    if (local.GoldCoins > serverWithWaiting) {
        goldToSend = local.GoldCoins - serverWithWaiting;
        server.GoldCoins = local.GoldCoins;
    } else {
        server.GoldCoins = static_cast<int32_t>(std::min<int64_t>(serverWithWaiting, std::numeric_limits<int32_t>::max()));
    }
}

// The server will never take this report: gold it refused is taken back, and the player told.
void TakeBackRefused(const Outbox::Refusal& r) {
    if (r.Script != "addGold") {
        engine::Log::Warning("The server refused the report \"" + r.Script + "\" for good: " + r.Message);
        return;
    }
    const int64_t amount = r.Argument.value("amount", int64_t{0});
    if (amount <= 0) return;
    SaveSystem::InitSaves();
    GeneralSave& general = *SaveSystem::CurrentGeneralSave;
    general.GoldCoins = static_cast<int32_t>(std::max<int64_t>(0, general.GoldCoins - amount));
    if (!SaveSystem::Save(general)) engine::Log::Error("Gold could not be written to the general save.");
    Tell("The server refused " + std::to_string(amount) + (amount == 1 ? " gold coin" : " gold coins") + " (" + r.Message +
         "), so they were taken back.");
    BackendHelper::GoldUpdated.Invoke(general.GoldCoins);
}

// An amount the server takes, in as few calls as it allows.
void SendAmount(const char* script, const char* statistic, int64_t amount) {
    if (amount < 0) {
        engine::Log::Warning(std::string("A negative amount is not sent to \"") + script + "\".");
        return;
    }
    // Gold is the player's: all of it goes, however many calls that takes.
    if (statistic && amount > MAX_AMOUNT) {
        engine::Log::Warning(std::string("An amount of ") + std::to_string(amount) + " for \"" + script + "\" is sent as " +
                             std::to_string(MAX_AMOUNT) + ".");
        amount = MAX_AMOUNT;
    }
    do {
        const int64_t part = std::min<int64_t>(amount, MAX_AMOUNT_PER_CALL);
        ojson argument = ojson::object();
        if (statistic) argument["name"] = statistic;
        argument["amount"] = part;
        Report(script, argument);
        amount -= part;
    } while (amount > 0);
}

// The name is appended to the URL path unescaped, so a slash, dot, question mark or space must not
// get through.
bool ValidScriptName(const std::string& name) {
    return !name.empty() && name.size() <= 64 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

ojson ToJson(const EventValue& value) {
    return std::visit(
        [](const auto& v) -> ojson {
            using V = std::decay_t<decltype(v)>;
            // JSON has no NaN or infinity, and the library would write them as null; 0 keeps the
            // field a number.
            if constexpr (std::is_same_v<V, double>) return std::isfinite(v) ? ojson(v) : ojson(0);
            else return ojson(v);
        },
        value);
}

// Sent without a handler, so nothing in the game waits for an event or learns that it failed.
void SendEvent(PlayerEvents eventType, const ojson* body) {
    const std::string name = PlayerEventsName(eventType);
    // PlayerEventsName gives an empty name for a value outside the enum, and such an event is
    // dropped.
    if (name.empty()) return;
    ojson event = ojson::object();
    event["name"] = name;
    // An event without details has no "body" field at all, rather than a null one.
    if (body) event["body"] = *body;
    BackendClient::Call call;
    call.Path = "/v1/events";
    call.Body = event.dump(-1, ' ', false, ojson::error_handler_t::replace);
    Client().Send(std::move(call));
}

ojson EventBody(const std::string& key, const EventValue& value) {
    ojson body = ojson::object();
    // Events can be raised before the settings are loaded; they then count as Valkyn.
    const GearSet gear = SaveSystem::CurrentSettingsSave ? SaveSystem::CurrentSettingsSave->GearSet : GearSet::Valkyn;
    // "class" always comes first.
    body["class"] = std::string(GearSetName(gear));
    // The ordered JSON type keeps insertion order, which is what holds "class" in front of this
    // key.
    body[key] = ToJson(value);
    return body;
}

// The general record's reports, while online.
void ReportToBackend(const std::string& kind, const std::vector<int32_t>& levels, bool reset, int32_t currentDailyId) {
    // Kept for the server when offline too; without a queue, only while online.
    if (!BackendHelper::Online && !UsesOutbox()) return;
    if (kind == "streak") BackendHelper::AddToDailyStreak(reset, currentDailyId);
    else if (kind == "quest" || kind == "tutorial") BackendHelper::CompleteLevels(kind, levels);
}

// The way out for each load that cannot use the server's record. It ends in DataLoaded just as a
// good load does, so listeners need no separate failure path.
void LoadFallback(const std::string& msg, int32_t fallbackQuestAmount) {
    BackendHelper::StatusText.Invoke(msg);
    // The splash has loaded the files; a helper used without it loads them here.
    if (!SaveSystem::Initialized()) SaveSystem::InitSaves();
    // Gives the reference below something to bind to when loading the files left no general save.
    if (!SaveSystem::CurrentGeneralSave) SaveSystem::CurrentGeneralSave = GeneralSave{};
    GeneralSave& general = *SaveSystem::CurrentGeneralSave;
    // The count is raised, not lowered: with a fallback of 100, a saved 90 becomes 100 and a saved
    // 120 stays. The change is made in memory and not written to disk here.
    if (general.QuestAmount < fallbackQuestAmount) general.QuestAmount = fallbackQuestAmount;
    BackendHelper::DataLoaded.Invoke();
}

// Ids in the local list that the server's lacks join it; the ones added are returned.
std::vector<int32_t> MergeInto(std::optional<std::vector<int32_t>>& server, const std::optional<std::vector<int32_t>>& local) {
    // With server {1, 2} and local {2, 3, 3} the server list becomes {1, 2, 3} and {3} is
    // returned; the second 3 is skipped because the first has already joined.
    std::vector<int32_t> added;
    // A missing server list counts as empty, so each distinct local id is new to it. Afterwards
    // the list exists even if nothing was added.
    if (!server) server.emplace();
    if (!local) return added;
    for (int32_t id : *local) {
        if (std::find(server->begin(), server->end(), id) != server->end()) continue;
        server->push_back(id);
        added.push_back(id);
    }
    return added;
}

// A transport failure comes first because then there is no usable body to read; next the server's
// own message, and last the general text.
std::string ErrorText(const BackendAnswer& answer) {
    if (!answer.Failure.empty()) return answer.Failure;
    if (auto message = ServerRecords::ReadMessage(answer.Body)) return *message;
    return PURCHASE_FAILED;
}

// An empty result means no account is remembered; AskForRememberedPassword then skips the store.
std::string RememberedEmail() {
    const std::string scrambled = engine::Preferences::GetString(EMAIL_PREFERENCE);
    return scrambled.empty() ? std::string() : SaveSystem::EncryptDecrypt(scrambled);
}

// Callers copy the returned store into their jobs, so the worker thread needs nothing from this
// file's shared state.
CredentialStore Store() { return CredentialStore(engine::Device::DataFolder() / CredentialStore::FILE_NAME); }

// Called from the main-thread half of the store jobs, which is why a plain bool is enough for the
// flag.
void SayWhereOnce(CredentialStore::Place place, const std::filesystem::path& file) {
    if (g_storeLogged) return;
    g_storeLogged = true;
    if (place == CredentialStore::Place::SecretService)
        engine::Log::Info("The login password is remembered in the desktop's Secret Service.");
    else
        engine::Log::Info("No Secret Service is running: the login password is remembered in " + file.string() +
                          ", readable only by this user.");
}

void FinishRememberedRead() {
    RememberedPassword& r = g_remembered;
    // Set before the callbacks run: GetCredentials hands out the stored password only once this is
    // true, and a callback that asks again is answered directly.
    r.Read = true;
    // The list is taken out first, so a callback that touches Waiting cannot disturb the loop
    // below.
    auto waiting = std::move(r.Waiting);
    r.Waiting.clear();
    for (auto& done : waiting) done(BackendHelper::GetCredentials());
}

// Reads the remembered password once per game, off the main thread.
void AskForRememberedPassword() {
    RememberedPassword& r = g_remembered;
    if (r.Asked) return;
    // Set before any work, so a second request while the read is under way does not queue another
    // one.
    r.Asked = true;
    r.Email = RememberedEmail();
    // Without an email there is nothing to look up, and the read finishes inside this call;
    // GetCredentials relies on that when it tests Read right after asking.
    if (r.Email.empty()) {
        FinishRememberedRead();
        return;
    }
    struct Result {
        CredentialStore::Place Place = CredentialStore::Place::File;
        std::optional<std::string> Password;
        std::string Error;
    };
    // The worker fills this and the main thread reads it afterwards. The second function runs
    // after the first has ended, so the two do not touch it at the same time.
    auto result = std::make_shared<Result>();
    const CredentialStore store = Store();
    const std::string email = r.Email;
    Client().Post(
        [store, email, result] {
            result->Place = store.Where();
            result->Password = store.Load(email, result->Error);
        },
        [store, email, result] {
            SayWhereOnce(result->Place, store.File());
            if (!result->Error.empty()) engine::Log::Warning("The remembered password could not be read: " + result->Error);
            RememberedPassword& r = g_remembered;
            // A login may have saved another account while this read was queued; its password must
            // not be overwritten by the old account's.
            if (r.Email == email && result->Password) r.Password = *result->Password;
            // Reached after a failed read too, so those waiting still get an answer.
            FinishRememberedRead();
        });
}

// Whole days between two civil dates (Howard Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps the month formula regular.
    y -= m <= 2;
    // Integer division rounds towards zero; the shift by 399 makes it round down for negative
    // years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The -3 becomes a huge unsigned number, but the sum wraps back to the right one: October
    // gives 10 - 3 = 7, so 1 October is (153 * 7 + 2) / 5 + 1 - 1 = 214 days after 1 March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Day 0 is 1 January 1970. For 1 October 2018 the era is 5 and doe is 6788, so the result is
    // 730485 + 6788 - 719468 = 17805.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

} // namespace

// These strings go to the server as the event names, so changing one changes what is reported. A
// new enum value needs a case here or its events are dropped.
const char* PlayerEventsName(PlayerEvents e) {
    switch (e) {
    case PlayerEvents::StartedTutorial: return "StartedTutorial";
    case PlayerEvents::FinishedTutorial: return "FinishedTutorial";
    case PlayerEvents::FailedTutorial: return "FailedTutorial";
    case PlayerEvents::StartedGameFromTutorial: return "StartedGameFromTutorial";
    case PlayerEvents::StartedGame: return "StartedGame";
    case PlayerEvents::Defeat: return "Defeat";
    case PlayerEvents::Endgame: return "Endgame";
    case PlayerEvents::StartedQuest: return "StartedQuest";
    case PlayerEvents::FailedQuest: return "FailedQuest";
    case PlayerEvents::FinishedQuest: return "FinishedQuest";
    case PlayerEvents::PurchaseCharacter: return "PurchaseCharacter";
    case PlayerEvents::SelectedSkill: return "SelectedSkill";
    }
    return "";
}

void BackendHelper::SetServerUrl(std::string url) {
    if (url == g_url) return;
    g_url = std::move(url);
    // Calls sent to the old server are dropped; the next call opens the new one. Reports under
    // way stay in the queue and go to it.
    g_client = nullptr;
    if (const std::shared_ptr<Outbox> outbox = g_outbox) outbox->ForgetInFlight();
}

const std::string& BackendHelper::ServerUrl() { return g_url; }

void BackendHelper::Disconnect() {
    std::shared_ptr<Outbox> outbox = g_outbox;
    if (std::shared_ptr<BackendClient> client = g_client) {
        // What the server can take within a second goes; the rest waits in the file for the
        // next start.
        if (outbox && CanSendReports()) {
            if (outbox->InFlight() == 0) g_chain = g_chain + 1;
            SendWaitingReports();
            outbox->WaitUntilNoneInFlight(QUIT_FLUSH);
        }
        client->Stop();
        g_client = nullptr;
    }
    if (outbox) outbox->ForgetInFlight();
}

void BackendHelper::GoOffline() {
    Online = false;
    // Every call under way is cut off now, and no answer that comes late is handled; the
    // reports stay queued for the next start.
    if (std::shared_ptr<BackendClient> client = g_client) {
        client->Stop();
        g_client = nullptr;
    }
    if (const std::shared_ptr<Outbox> outbox = g_outbox) outbox->ForgetInFlight();
}

void BackendHelper::TellPlayer(const std::string& text) { Tell(text); }

size_t BackendHelper::ReportsWaiting() { return UsesOutbox() ? Reports().Size() : 0; }

std::vector<std::string> BackendHelper::TakeNotices() { return std::exchange(static_cast<std::vector<std::string>&>(g_notices), {}); }

// Asks without going through Client(), so merely counting does not start a worker.
int BackendHelper::PendingCalls() { return g_client ? g_client->Pending() : 0; }

void BackendHelper::Awake() {
    if (BackendHelper* other = Instance.Get(); other && other != this) {
        // One helper for the whole game: a second one goes.
        _duplicate = true;
        // Until the object is gone, _duplicate keeps its Start, Update and OnDestroy from acting.
        engine::Destroy(this);
        return;
    }
    Instance = this;
    SaveSystem::ReportGeneral = &ReportToBackend;
    _skillToken = SelectSkill::ChosenEvent.Subscribe(
        [](SkillType skill) { TriggerEvent(PlayerEvents::SelectedSkill, "skill", std::string(SkillTypeName(skill))); });
}

// A duplicate must not clear the hooks that the real helper installed. The client is left running,
// so answers still outstanding wait for the next helper's Update.
void BackendHelper::OnDestroy() {
    if (_duplicate || Instance.Get() != this) return;
    Instance = nullptr;
    SelectSkill::ChosenEvent.Unsubscribe(_skillToken);
    SaveSystem::ReportGeneral = nullptr;
}

void BackendHelper::Start() {
    if (_duplicate || g_loginStarted) return;
    g_loginStarted = true;
    std::error_code ec;
    const bool hadDeviceId = std::filesystem::exists(engine::Device::DataFolder() / "device-id", ec);
    _uniqueDeviceId = engine::Device::DeviceId();
    if (!hadDeviceId && HasLocalProgress())
        // The login below makes a new account for the new id; the player must know why, and how
        // to reach the account they had.
        Tell("This computer's device id was missing, so the game made a new one and the server a new account for it. "
             "Your progress kept here goes to that account. If you had signed in with an e-mail address, sign in "
             "again from the Account panel to reach that account.");
    // The window's own server needs no network.
    Online = !ServerUrl().empty() && (engine::Device::IsReachable() || OwnServer);
    // What the last runs left for the server is read now: a damaged queue is told at once.
    if (UsesOutbox()) Reports();
    AskForRememberedPassword();
    if (!Online) {
        GetData();
        return;
    }
    // A device linked to an e-mail account reaches it by its id; one that is not (or whose link
    // went) logs in with its own id, the account made the first time.
    const std::string scrambled = engine::Preferences::GetString(ACCOUNT_PREFERENCE);
    const std::string linked = scrambled.empty() ? std::string() : SaveSystem::EncryptDecrypt(scrambled);
    if (!linked.empty()) {
        BackendClient::Call call;
        call.Path = "/v1/auth/device";
        call.Body = ojson{{"deviceId", _uniqueDeviceId}, {"createAccount", false}}.dump();
        call.Auth = BackendClient::Access::Login;
        Client().Send(std::move(call), [linked](const BackendAnswer& answer) {
            if (answer.Ok()) {
                g_signedInAs = linked;
                LoggedIn();
                if (BackendHelper* self = Instance.Get()) self->GetData();
                return;
            }
            if (answer.Refused() && answer.Status == 404) {
                Tell("This device is no longer linked to " + linked + ", so the game plays on this device's own account. "
                     "Sign in again from the Account panel to reach " + linked + ".");
                engine::Preferences::DeleteKey(ACCOUNT_PREFERENCE);
                engine::Preferences::Save();
                if (BackendHelper* self = Instance.Get()) self->LoginOwnAccount();
                return;
            }
            engine::Log::Warning("The backend login failed: " + ErrorText(answer));
            Online = false;
            if (BackendHelper* self = Instance.Get()) self->GetData();
        });
        return;
    }
    LoginOwnAccount();
}

void BackendHelper::LoginOwnAccount() {
    // What the last runs left for the server goes before the record is fetched, so the record
    // holds it.
    LoginWith("/v1/auth/custom", ojson{{"customId", _uniqueDeviceId}, {"createAccount", true}}.dump(), [](bool ok) {
        if (!ok) Online = false;
        else LoggedIn();
        if (BackendHelper* self = Instance.Get()) self->GetData();
    });
}

const std::string& BackendHelper::SignedInAs() { return g_signedInAs; }

void BackendHelper::SignOut(std::function<void(std::optional<std::string>)> done) {
    if (_uniqueDeviceId.empty()) _uniqueDeviceId = engine::Device::DeviceId();
    BackendClient::Call call;
    call.Path = "/v1/auth/custom";
    call.Body = ojson{{"customId", _uniqueDeviceId}, {"createAccount", true}}.dump();
    call.Auth = BackendClient::Access::Login;
    const std::string deviceId = _uniqueDeviceId;
    Client().Send(std::move(call), [deviceId, done = std::move(done)](const BackendAnswer& answer) {
        if (!answer.Ok()) {
            if (done) done(ErrorText(answer));
            return;
        }
        // The device's id points at its own account again, so the next start reaches it too.
        BackendClient::Call link;
        link.Path = "/v1/account/link-device";
        link.Body = ojson{{"deviceId", deviceId}, {"forceLink", true}}.dump();
        Client().Send(std::move(link));
        engine::Preferences::DeleteKey(ACCOUNT_PREFERENCE);
        engine::Preferences::Save();
        g_signedInAs = std::string();
        Online = true;
        LoggedIn();
        if (BackendHelper* self = Instance.Get()) self->GetData();
        if (done) done(std::nullopt);
    });
}

void BackendHelper::NewFrictionlessLogin() {
    if (_uniqueDeviceId.empty()) _uniqueDeviceId = engine::Device::DeviceId();
    LoginWith("/v1/auth/device", ojson{{"deviceId", _uniqueDeviceId}, {"createAccount", true}}.dump(), [](bool ok) {
        if (!ok) Online = false;
        else LoggedIn();
        if (BackendHelper* self = Instance.Get()) self->GetData();
    });
}

// The callback runs on success and on failure alike; the failure is logged here, so callers need
// not do it.
void BackendHelper::LoginWith(const std::string& path, const std::string& body, std::function<void(bool)> then) {
    BackendClient::Call call;
    call.Path = path;
    call.Body = body;
    call.Auth = BackendClient::Access::Login;
    Client().Send(std::move(call), [then = std::move(then)](const BackendAnswer& answer) {
        if (!answer.Ok()) engine::Log::Warning("The backend login failed: " + ErrorText(answer));
        then(answer.Ok());
    });
}

void BackendHelper::Update() {
    if (_duplicate) return;
    // Held while the handlers run: one of them may replace the client.
    if (std::shared_ptr<BackendClient> client = g_client) client->RunAnswers();
    if (!UsesOutbox()) return;
    Outbox& outbox = Reports();
    for (const Outbox::Refusal& r : outbox.TakeRefusals()) TakeBackRefused(r);
    // Reports that were not delivered go again, on a chain of their own, every few seconds.
    if (CanSendReports() && !outbox.Empty() && outbox.InFlight() == 0 &&
        std::chrono::steady_clock::now() >= static_cast<std::chrono::steady_clock::time_point&>(g_retryAt)) {
        g_chain = g_chain + 1;
        g_retryAt = std::chrono::steady_clock::now() + RETRY_EVERY;
        SendWaitingReports();
    }
}

int32_t BackendHelper::DaysSinceFirstQuest() {
    int64_t y = 0;
    unsigned m = 0, d = 0;
    const int32_t fixed = FixedDate;
    // A positive FixedDate stands in for today, written as year, month and day digits: 20181003
    // splits into 2018, 10 and 3 and gives 2 days.
    if (fixed > 0) {
        y = fixed / 10000;
        m = static_cast<unsigned>(fixed / 100 % 100);
        d = static_cast<unsigned>(fixed % 100);
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // The local calendar date is used, so the count moves on at the player's own midnight.
        localtime_r(&now, &local);
        y = local.tm_year + 1900;
        m = static_cast<unsigned>(local.tm_mon + 1);
        d = static_cast<unsigned>(local.tm_mday);
    }
    const int64_t days = DaysFromCivil(y, m, d) - DaysFromCivil(2018, 10, 1);
    // A clock set before 1 October 2018 gives 0 rather than a negative count.
    return static_cast<int32_t>(std::clamp<int64_t>(days, 0, std::numeric_limits<int32_t>::max()));
}

void BackendHelper::GetData() {
    StatusText.Invoke("Gathering save data");
    const int32_t fallbackQuestAmount = DaysSinceFirstQuest();
    if (!Online) {
        ExecuteLoadErrorHandler("Using local save data", fallbackQuestAmount);
        return;
    }
    SendScript("getGeneralData", ojson::object(), false, [fallbackQuestAmount](const BackendAnswer& answer) {
        constexpr const char* FAILED = "Failed Gathering save data. Fixing";
        // The player chose to start offline meanwhile: the local record is the data now.
        if (!Online) return;
        if (!answer.Ok()) {
            engine::Log::Warning("The backend's save data could not be fetched: " + ErrorText(answer));
            LoadFallback(FAILED, fallbackQuestAmount);
            return;
        }
        try {
            ServerRecords::General read = ServerRecords::ReadGeneral(answer.Body, fallbackQuestAmount);
            for (const std::string& line : read.Adjusted) engine::Log::Warning("The backend's save data: " + line);
            if (!read.Record) {
                engine::Log::Warning("The backend's save data was refused: " + read.Refused);
                LoadFallback(FAILED, fallbackQuestAmount);
                return;
            }
            GeneralSave& server = *read.Record;
            if (!SaveSystem::Initialized()) SaveSystem::InitSaves();
            // Refused reports first: the merge must not send their gold again.
            if (UsesOutbox())
                for (const Outbox::Refusal& r : Reports().TakeRefusals()) TakeBackRefused(r);
            std::vector<int32_t> tutorials, quests;
            int64_t goldToSend = 0;
            if (const auto& local = SaveSystem::CurrentGeneralSave) {
                tutorials = MergeInto(server.CompletedTutorials, local->CompletedTutorials);
                quests = MergeInto(server.CompletedQuests, local->CompletedQuests);
                MergeGold(server, *local, goldToSend);
                // A class bought here stays the player's, whatever the server lost.
                if (local->Characters)
                    for (const std::string& c : *local->Characters) {
                        if (!server.Characters) server.Characters.emplace();
                        if (std::find(server.Characters->begin(), server.Characters->end(), c) == server.Characters->end())
                            server.Characters->push_back(c);
                    }
            }
            if (!quests.empty()) CompleteLevels("quest", quests);
            if (!tutorials.empty()) CompleteLevels("tutorial", tutorials);
            if (goldToSend > 0) SendAmount("addGold", nullptr, goldToSend);
            // The streak and the quest count are the server's from here on; gold and classes are
            // never fewer than the player has seen.
            SaveSystem::CurrentGeneralSave = std::move(server);
            DataLoaded.Invoke();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("Something failed while merging the backend's save data. Error: ") + e.what());
            LoadFallback(FAILED, fallbackQuestAmount);
        }
    });
}

void BackendHelper::ExecuteLoadErrorHandler(const std::string& msg, int32_t fallbackQuestAmount) {
    LoadFallback(msg, fallbackQuestAmount);
}

void BackendHelper::TriggerEvent(PlayerEvents eventType) { SendEvent(eventType, nullptr); }

void BackendHelper::TriggerEvent(PlayerEvents eventType, const std::string& key, EventValue value) {
    const ojson body = EventBody(key, value);
    SendEvent(eventType, &body);
}

void BackendHelper::TriggerEvent(PlayerEvents eventType, const std::string& key, EventValue value, const std::string& key2,
                                 EventValue value2) {
    ojson body = EventBody(key, value);
    // Both values lie side by side in one body; a second key equal to the first replaces its
    // value.
    body[key2] = ToJson(value2);
    SendEvent(eventType, &body);
}

// Nothing local changes until the server confirms: gold and the class list are touched in the
// success branch alone. The result event carries the character's id on success and an error text
// on failure.
void BackendHelper::BuyCharacter(const std::string& characterId, int32_t price) {
    BackendClient::Call call;
    call.Path = "/v1/purchase";
    call.Body = ojson{{"itemId", characterId}, {"price", price}, {"currency", "GC"}}.dump(-1, ' ', false, ojson::error_handler_t::replace);
    // A purchase sent twice is charged once.
    call.IdempotencyKey = BackendClient::NewIdempotencyKey();
    Client().Send(std::move(call), [characterId, price](const BackendAnswer& answer) {
        // A good status is not enough; the body must also confirm this very item.
        if (!answer.Ok() || !ServerRecords::ReadPurchase(answer.Body, characterId)) {
            // Connection trouble is shown to the player as it is, while the reason for a refusal
            // goes to the log and the player sees the general text.
            if (!answer.Failure.empty()) {
                CharacterPurchaseResult.Invoke(false, answer.Failure);
            } else {
                engine::Log::Warning("The purchase of " + characterId + " was refused: " + ErrorText(answer));
                CharacterPurchaseResult.Invoke(false, PURCHASE_FAILED);
            }
            return;
        }
        SaveSystem::InitSaves();
        GeneralSave& general = *SaveSystem::CurrentGeneralSave;
        // Neither bound lets gold go wrong: 100 coins with a price of 150 leaves 0, and a negative
        // price counts as 0, so it adds nothing.
        general.GoldCoins = std::max(0, general.GoldCoins - std::max(0, price));
        if (!general.Characters) general.Characters.emplace();
        // Keeps the list free of doubles when the class is already there.
        if (std::find(general.Characters->begin(), general.Characters->end(), characterId) == general.Characters->end())
            general.Characters->push_back(characterId);
        // A failed write is logged and no more: the server has made the sale, so it is still
        // reported as a success.
        if (!SaveSystem::Save(general)) engine::Log::Error("The bought class could not be written to the general save.");
        CharacterPurchaseResult.Invoke(true, characterId);
        GoldUpdated.Invoke(general.GoldCoins);
    });
}

void BackendHelper::CompleteLevels(const std::string& questOrTutorial, const std::vector<int32_t>& levelsToAdd) {
    if (questOrTutorial != "quest" && questOrTutorial != "tutorial") return;
    for (size_t start = 0; start < levelsToAdd.size(); start += MAX_LEVELS_PER_CALL) {
        const size_t end = std::min(levelsToAdd.size(), start + MAX_LEVELS_PER_CALL);
        ojson argument = ojson::object();
        argument["name"] = questOrTutorial;
        argument["levels"] = std::vector<int32_t>(levelsToAdd.begin() + static_cast<std::ptrdiff_t>(start),
                                                  levelsToAdd.begin() + static_cast<std::ptrdiff_t>(end));
        Report("completedLevel", argument);
    }
}

void BackendHelper::AddToDailyStreak(bool resetStreak, int32_t currentDailyId) {
    ojson argument = ojson::object();
    argument["reset"] = resetStreak;
    argument["dailyId"] = currentDailyId;
    Report("addToStreak", argument);
}

void BackendHelper::AddKills(int32_t killsToAdd) { SendAmount("updateStatistic", "kills", killsToAdd); }

void BackendHelper::AddGamesPlayed() { SendAmount("updateStatistic", "gamesPlayed", 1); }

void BackendHelper::AddGold(int32_t goldAmount) {
    SaveSystem::InitSaves();
    GeneralSave& general = *SaveSystem::CurrentGeneralSave;
    // Added in 64 bits because the sum can pass the 32-bit range: 2147483000 + 1000 is cut to
    // 2147483647 instead of wrapping to a negative total.
    const int64_t total = static_cast<int64_t>(general.GoldCoins) + goldAmount;
    constexpr int64_t MAX = std::numeric_limits<int32_t>::max();
    general.GoldCoins = static_cast<int32_t>(total > MAX ? MAX : (total < 0 ? 0 : total));
    if (!SaveSystem::Save(general)) engine::Log::Error("Gold could not be written to the general save.");
    // The record first, then the report: a crash between them leaves the gold here, and the
    // next start's merge sends what the server lacks.
    SendAmount("addGold", nullptr, goldAmount);
    // Raised without waiting for the server, so the display follows the local total at once.
    GoldUpdated.Invoke(general.GoldCoins);
}

void BackendHelper::ExecuteScript(const std::string& functionName, const std::string& argumentsJson) {
    if (!ValidScriptName(functionName)) {
        engine::Log::Warning("A script name the server cannot have is not sent.");
        return;
    }
    // Parsing with exceptions off turns bad text into a discarded value, which is no object
    // either, so the one check below catches both cases. Empty text stands for an empty object.
    ojson argument = argumentsJson.empty() ? ojson::object() : ojson::parse(argumentsJson, nullptr, false);
    if (!argument.is_object()) {
        engine::Log::Warning("The argument of \"" + functionName + "\" is not a JSON object; it is not sent.");
        return;
    }
    // Goes without an idempotency key, as the reads do.
    SendScript(functionName, argument, false);
}

// Offline, nothing is sent and the callback is not called; online, a failed answer reaches it as
// an empty optional.
void BackendHelper::GetStatistics(std::function<void(std::optional<Statistics>)> done) {
    if (!Online) return;
    SendScript("getStatistics", ojson::object(), false, [done = std::move(done)](const BackendAnswer& answer) {
        if (!done) return;
        done(answer.Ok() ? ServerRecords::ReadStatistics(answer.Body) : std::nullopt);
    });
}

void BackendHelper::AccountLogin(const std::string& path, const std::string& email, const std::string& password,
                                 std::function<void(std::optional<std::string>)> done) {
    BackendClient::Call call;
    call.Path = path;
    call.Body = ojson{{"email", email}, {"password", password}}.dump(-1, ' ', false, ojson::error_handler_t::replace);
    call.Auth = BackendClient::Access::Login;
    if (_uniqueDeviceId.empty()) _uniqueDeviceId = engine::Device::DeviceId();
    const std::string deviceId = _uniqueDeviceId;
    Client().Send(std::move(call), [email, password, deviceId, done = std::move(done)](const BackendAnswer& answer) {
        if (!answer.Ok()) {
            if (done) done(ErrorText(answer));
            return;
        }
        SaveCredentials(email, password);
        // This device now reaches the account at every start (by its id, taken from whichever
        // account had it).
        BackendClient::Call link;
        link.Path = "/v1/account/link-device";
        link.Body = ojson{{"deviceId", deviceId}, {"forceLink", true}}.dump();
        Client().Send(std::move(link), [email](const BackendAnswer& linked) {
            if (!linked.Ok()) {
                engine::Log::Warning("This device could not be linked to the account: " + ErrorText(linked));
                return;
            }
            engine::Preferences::SetString(ACCOUNT_PREFERENCE, SaveSystem::EncryptDecrypt(email));
            engine::Preferences::Save();
        });
        g_signedInAs = email;
        // The account's record, merged as at the start, and the game online with it.
        Online = true;
        LoggedIn();
        if (BackendHelper* self = Instance.Get()) self->GetData();
        if (done) done(std::nullopt);
    });
}

void BackendHelper::Login(const std::string& email, const std::string& password,
                          std::function<void(std::optional<std::string>)> done) {
    AccountLogin("/v1/auth/email", email, password, std::move(done));
}

void BackendHelper::Register(const std::string& email, const std::string& password,
                             std::function<void(std::optional<std::string>)> done) {
    AccountLogin("/v1/auth/register", email, password, std::move(done));
}

std::pair<std::string, std::string> BackendHelper::GetCredentials() {
    const std::string email = RememberedEmail();
    const RememberedPassword& r = g_remembered;
    // The emails must match, or one account's password would be paired with another's address.
    // Before the read is over this falls through to the old preference, and the password may come
    // back empty.
    if (r.Read && r.Email == email && !r.Password.empty()) return {email, r.Password};
    // A password an earlier version kept in the preferences, until the store has one.
    const std::string legacy = engine::Preferences::GetString(LEGACY_PASSWORD_PREFERENCE);
    return {email, legacy.empty() ? std::string() : SaveSystem::EncryptDecrypt(legacy)};
}

void BackendHelper::GetCredentials(std::function<void(std::pair<std::string, std::string>)> done) {
    if (!done) return;
    // Asking comes before the test of Read, since without a remembered email the read completes
    // right here.
    AskForRememberedPassword();
    RememberedPassword& r = g_remembered;
    if (r.Read) {
        done(GetCredentials());
        return;
    }
    r.Waiting.push_back(std::move(done));
}

void BackendHelper::SaveCredentials(const std::string& email, const std::string& password) {
    engine::Preferences::SetString(EMAIL_PREFERENCE, SaveSystem::EncryptDecrypt(email));
    engine::Preferences::Save();
    // The copy in memory changes at once, ahead of the slow store, and the new email makes a read
    // still under way for another account drop its result.
    RememberedPassword& r = g_remembered;
    r.Email = email;
    r.Password = password;
    struct Result {
        CredentialStore::Place Place = CredentialStore::Place::File;
        bool Kept = false;
        std::string Error;
    };
    auto result = std::make_shared<Result>();
    const CredentialStore store = Store();
    Client().Post(
        [store, email, password, result] {
            result->Place = store.Where();
            result->Kept = store.Store(email, password, result->Error);
        },
        [store, result] {
            SayWhereOnce(result->Place, store.File());
            // A failed write leaves the old preference in place, so a password kept there is not
            // deleted before the store holds one.
            if (!result->Kept) {
                engine::Log::Warning("The login password could not be remembered: " + result->Error);
                return;
            }
            // Moved: the store has it now.
            if (engine::Preferences::HasKey(LEGACY_PASSWORD_PREFERENCE)) {
                engine::Preferences::DeleteKey(LEGACY_PASSWORD_PREFERENCE);
                engine::Preferences::Save();
            }
        });
}

// A fixed answer: the logins in this code go by custom id, device id or email.
bool BackendHelper::IsNativeAuthenticated() { return false; }

void BackendHelper::GameServicesCall(const std::string& method, const std::string& path, const std::string& bodyJson,
                                     std::function<void(bool, const std::string&)> done) {
    if (!Online) {
        if (done) done(false, {});
        return;
    }
    BackendClient::Call call;
    call.Method = method;
    call.Path = path;
    call.Body = bodyJson;
    Client().Send(std::move(call), [done = std::move(done)](const BackendAnswer& answer) {
        if (done) done(answer.Ok(), answer.Body);
    });
}

} // namespace game
